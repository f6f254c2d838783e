// The view's colours, one role each.

#include "app/lobby_view/view_palette.h"

#include "framework/render/gl_color.h"

namespace palvestrine {

namespace {

// Builds the view's one set of colours and hands it out by reference. Palette() makes everything
// on its first call: twelve general colours of its own, then one group from each of the helper
// functions. Each colour is a function-local static, so the pointers stay valid after the helper
// returns, and later calls reuse the same objects. The returned braces fill the header's structs
// by position, not by name, so both lists must keep the same order. Since the entries share one
// pointer type, two swapped ones would still compile and merely exchange their roles.
ViewPalette::Controls ControlColours() {
  static GLColor toggleOn(0.2f, 0.95f, 0.35f, 1.0f);
  static GLColor toggleOff(0.85f, 0.3f, 0.3f, 1.0f);
  static GLColor choiceChosen(0.1f, 0.55f, 0.25f, 1.0f);
  static GLColor fieldFocused(0.025f, 0.055f, 0.06f, 1.0f);
  static GLColor fieldSelection(0.15f, 0.26f, 0.34f, 0.9f);
  static GLColor sectionFill(0.012f, 0.02f, 0.03f, 0.98f);
  static GLColor sectionEdge(0.05f, 0.16f, 0.22f, 1.0f);
  static GLColor tabFlashHover(1.0f, 0.26f, 0.18f, 1.0f);
  static GLColor tabHover(0.08f, 0.78f, 0.08f, 1.0f);
  static GLColor tabCurrent(0.8f, 0.1f, 0.1f, 1.0f);
  static GLColor tabIdle(0.5f, 0.02f, 0.02f, 1.0f);
  static GLColor tabEdge(1.0f, 1.0f, 0.0f, 1.0f);
  static GLColor fieldFill(0.012f, 0.02f, 0.028f, 1.0f);
  static GLColor progressBar(1.0f, 0.02f, 0.02f, 1.0f);
  static GLColor disabledFill(0.03f, 0.04f, 0.05f, 1.0f);
  static GLColor disabledText(0.3f, 0.38f, 0.32f, 1.0f);
  return {&toggleOn,    &toggleOff,     &choiceChosen, &fieldFocused, &fieldSelection, &sectionFill,
          &sectionEdge, &tabFlashHover, &tabHover,     &tabCurrent,   &tabIdle,        &tabEdge,
          &fieldFill,   &progressBar,   &disabledFill, &disabledText};
}

// Table rows take colours from two groups: oddRow is here, while even rows use menuFill from
// MenuColours, so a change to either alters the contrast between neighbouring rows.
ViewPalette::Tables TableColours() {
  static GLColor tableFill(0.012f, 0.02f, 0.03f, 0.92f);
  static GLColor tableHeader(0.035f, 0.052f, 0.066f, 1.0f);
  static GLColor tableEdge(0.06f, 0.18f, 0.22f, 1.0f);
  static GLColor columnLine(0.045f, 0.095f, 0.12f, 1.0f);
  // Both divider colours repeat the first three values of Palette()'s highlight and differ only in
  // the fourth, 0.11 under the pointer and 0.18 while dragged. A new highlight does not reach them
  // by itself.
  static GLColor dividerHover(1.0f, 0.95f, 0.05f, 0.11f);
  static GLColor dividerDrag(1.0f, 0.95f, 0.05f, 0.18f);
  static GLColor headerBand(0.035f, 0.048f, 0.06f, 1.0f);
  static GLColor rowLine(0.03f, 0.065f, 0.085f, 1.0f);
  static GLColor oddRow(0.012f, 0.022f, 0.032f, 1.0f);
  static GLColor track(0.018f, 0.032f, 0.042f, 1.0f);
  static GLColor selectedBattle(0.075f, 0.155f, 0.105f, 1.0f);
  static GLColor selectedMap(0.06f, 0.15f, 0.12f, 1.0f);
  static GLColor defaultEngineRow(0.06f, 0.13f, 0.08f, 1.0f);
  return {&tableFill, &tableHeader, &tableEdge, &columnLine,     &dividerHover, &dividerDrag,     &headerBand,
          &rowLine,   &oddRow,      &track,     &selectedBattle, &selectedMap,  &defaultEngineRow};
}

// Two entries here serve outside menus as well: menuFill also fills even table rows and ownRow
// also marks the player's own member row, so adjusting a menu changes those too.
ViewPalette::Menus MenuColours() {
  static GLColor menuFill(0.018f, 0.03f, 0.04f, 1.0f);
  static GLColor menuEntry(0.024f, 0.044f, 0.056f, 1.0f);
  static GLColor menuSeparator(0.045f, 0.085f, 0.105f, 1.0f);
  static GLColor ownRow(0.06f, 0.18f, 0.2f, 1.0f);
  static GLColor menuShadow(0.006f, 0.012f, 0.016f, 0.98f);
  static GLColor menuShadowDark(0.004f, 0.01f, 0.014f, 1.0f);
  static GLColor copyMenuFill(0.02f, 0.03f, 0.04f, 0.98f);
  static GLColor tooltipFill(0.006f, 0.012f, 0.018f, 1.0f);
  return {&menuFill, &menuEntry, &menuSeparator, &ownRow, &menuShadow, &menuShadowDark, &copyMenuFill, &tooltipFill};
}

ViewPalette::Chat ChatColours() {
  static GLColor panelLine(0.045f, 0.12f, 0.145f, 1.0f);
  static GLColor currentRow(0.08f, 0.15f, 0.08f, 1.0f);
  // The two chat fills are the same colour with a different fourth value, 0.54 for the chat page's
  // lists and 0.72 for the room chat.
  static GLColor chatListFill(0.01f, 0.018f, 0.026f, 0.54f);
  static GLColor roomChatFill(0.01f, 0.018f, 0.026f, 0.72f);
  // Matches fieldSelection in its first three values, but with 0.62 instead of 0.9, so selected
  // chat text and selected field text share a hue. Change both to keep them alike.
  static GLColor textSelection(0.15f, 0.26f, 0.34f, 0.62f);
  return {&panelLine, &currentRow, &chatListFill, &roomChatFill, &textSelection};
}

ViewPalette::Room RoomColours() {
  static GLColor roomHeader(0.018f, 0.036f, 0.046f, 0.96f);
  static GLColor statusBar(0.018f, 0.035f, 0.046f, 1.0f);
  static GLColor rejoinBand(0.17f, 0.03f, 0.025f, 0.94f);
  static GLColor memberRow(0.02f, 0.03f, 0.038f, 1.0f);
  static GLColor inGameBox(0.01f, 0.018f, 0.024f, 1.0f);
  static GLColor noColour(0.03f, 0.04f, 0.048f, 1.0f);
  static GLColor waitingBox(0.035f, 0.045f, 0.055f, 1.0f);
  static GLColor sideBox(0.018f, 0.03f, 0.038f, 1.0f);
  static GLColor mapBoxFill(0.025f, 0.03f, 0.034f, 1.0f);
  static GLColor previewNote(0.045f, 0.032f, 0.026f, 0.92f);
  // The three chips are told apart by their strongest component: green leads in chipOk (0.1), red
  // in chipMissing (0.13), and chipUnknown stays nearly grey.
  static GLColor chipOk(0.02f, 0.1f, 0.05f, 1.0f);
  static GLColor chipUnknown(0.045f, 0.052f, 0.06f, 1.0f);
  static GLColor chipMissing(0.13f, 0.026f, 0.022f, 1.0f);
  static GLColor badgeLetter(1.0f, 1.0f, 0.8f, 1.0f);
  static GLColor badgeEdge(0.025f, 0.035f, 0.04f, 1.0f);
  return {&roomHeader, &statusBar,   &rejoinBand, &memberRow,   &inGameBox,   &noColour,    &waitingBox, &sideBox,
          &mapBoxFill, &previewNote, &chipOk,     &chipUnknown, &chipMissing, &badgeLetter, &badgeEdge};
}

ViewPalette::Overlays OverlayColours() {
  static GLColor rateFill(0.018f, 0.036f, 0.046f, 0.94f);
  static GLColor rateLine(0.82f, 0.78f, 0.24f, 1.0f);
  static GLColor rateText(0.92f, 0.95f, 0.99f, 1.0f);
  // Black at 0.62: with ordinary alpha blending the page beneath a popup keeps 38 percent of its
  // brightness.
  static GLColor shade(0.0f, 0.0f, 0.0f, 0.62f);
  static GLColor popupFill(0.04f, 0.052f, 0.066f, 0.98f);
  static GLColor warningEdge(0.008f, 0.01f, 0.012f, 1.0f);
  static GLColor warningFill(0.075f, 0.018f, 0.012f, 1.0f);
  return {&rateFill, &rateLine, &rateText, &shade, &popupFill, &warningEdge, &warningFill};
}

}  // namespace

// The reference is const, but the struct's members are plain GLColor pointers: a caller that
// writes through one recolours that role for all the view code.
const ViewPalette& Palette() {
  static GLColor background(0.01f, 0.016f, 0.024f, 1.0f);
  static GLColor panel(0.025f, 0.035f, 0.048f, 0.96f);
  static GLColor accent(0.12f, 0.42f, 0.56f, 1.0f);
  static GLColor brightText(0.1f, 1.0f, 0.24f, 1.0f);
  static GLColor text(0.06f, 0.68f, 0.16f, 1.0f);
  static GLColor highlight(1.0f, 0.95f, 0.05f, 1.0f);
  static GLColor alert(1.0f, 0.2f, 0.12f, 1.0f);
  static GLColor blue(0.25f, 0.65f, 1.0f, 1.0f);
  static GLColor link(0.78f, 0.38f, 1.0f, 1.0f);
  static GLColor button(0.055f, 0.09f, 0.13f, 1.0f);
  static GLColor buttonHover(0.09f, 0.16f, 0.21f, 1.0f);
  static GLColor black(0.0f, 0.0f, 0.0f, 1.0f);
  // The helpers run only during this one initialisation. Their results must follow the struct's
  // member order, with controls last although its helper is defined first. The groups are distinct
  // types, so swapping two of them fails to compile, unlike swapping two colours.
  static const ViewPalette palette{&background,   &panel,           &accent,         &brightText,   &text,
                                   &highlight,    &alert,           &blue,           &link,         &button,
                                   &buttonHover,  &black,           TableColours(),  MenuColours(), ChatColours(),
                                   RoomColours(), OverlayColours(), ControlColours()};
  return palette;
}

}  // namespace palvestrine
