#pragma once

class GLColor;

namespace palvestrine {

// The view's palette (created once, shared by all view code): every colour
// the view draws with is a role here, grouped by the part that draws it.
struct ViewPalette {
  // Text, panels and buttons everywhere.
  GLColor* background;
  GLColor* panel;
  GLColor* accent;
  GLColor* brightText;
  GLColor* text;
  GLColor* highlight;
  GLColor* alert;
  GLColor* blue;
  GLColor* link;
  GLColor* button;
  GLColor* buttonHover;
  GLColor* black;  // badge borders and toggle marks
  // Tables and lists: fills, bands, lines and chosen rows.
  struct Tables {
    GLColor* tableFill;         // the battle table
    GLColor* tableHeader;       // the battle table's header band
    GLColor* tableEdge;         // the battle table's bottom edge
    GLColor* columnLine;        // lines between table columns
    GLColor* dividerHover;      // a column divider under the pointer
    GLColor* dividerDrag;       // a column divider being dragged
    GLColor* headerBand;        // table header bands
    GLColor* rowLine;           // lines under table rows
    GLColor* oddRow;            // odd table rows
    GLColor* track;             // scroll bar tracks
    GLColor* selectedBattle;    // the selected battle row
    GLColor* selectedMap;       // selected mirror rows
    GLColor* defaultEngineRow;  // the default engine's row
  } tables;
  // Dropdown and copy menus and tooltips.
  struct Menus {
    GLColor* menuFill;        // dropdown lists and even table rows
    GLColor* menuEntry;       // menu entries
    GLColor* menuSeparator;   // lines between menu entries
    GLColor* ownRow;          // the chosen menu entry and the own member row
    GLColor* menuShadow;      // the shadow of long menus
    GLColor* menuShadowDark;  // the shadow of short menus
    GLColor* copyMenuFill;    // the copy menu
    GLColor* tooltipFill;     // tooltips
  } menus;
  // The chat page's lists and the room chat.
  struct Chat {
    GLColor* panelLine;      // lines along chat panels
    GLColor* currentRow;     // the current chat target's row
    GLColor* chatListFill;   // the chat page's lists
    GLColor* roomChatFill;   // the room chat
    GLColor* textSelection;  // selected text
  } chat;
  // The battle room: its bands, members, boxes, content chips and side badges.
  struct Room {
    GLColor* roomHeader;   // the room's header band
    GLColor* statusBar;    // the room's button bar
    GLColor* rejoinBand;   // the member header while a rejoin waits
    GLColor* memberRow;    // even member rows
    GLColor* inGameBox;    // the in-game box
    GLColor* noColour;     // a member without a colour
    GLColor* waitingBox;   // a number box while an edit waits for the host
    GLColor* sideBox;      // the side panel's battle box
    GLColor* mapBoxFill;   // the map box
    GLColor* previewNote;  // why a map preview is missing
    GLColor* chipOk;       // a content chip: present
    GLColor* chipUnknown;  // a content chip: not known yet
    GLColor* chipMissing;  // a content chip: missing
    GLColor* badgeLetter;  // a side badge's letter
    GLColor* badgeEdge;    // a side badge's outline
  } room;
  // The rate overlay, the popup and its shade, warning boxes.
  struct Overlays {
    GLColor* rateFill;     // the rate overlay
    GLColor* rateLine;     // the rate overlay's lines
    GLColor* rateText;     // the rate overlay's numbers
    GLColor* shade;        // the shade behind a popup
    GLColor* popupFill;    // the popup
    GLColor* warningEdge;  // the edge of a warning box
    GLColor* warningFill;  // a warning box
  } overlays;
  // Buttons, toggles, choices, fields, section boxes, tabs and progress bars.
  struct Controls {
    GLColor* toggleOn;        // a toggle that is on
    GLColor* toggleOff;       // a toggle that is off
    GLColor* choiceChosen;    // a choice's chosen segment
    GLColor* fieldFocused;    // the focused field
    GLColor* fieldSelection;  // selected text in a field
    GLColor* sectionFill;     // a section box
    GLColor* sectionEdge;     // a section box's bottom edge
    GLColor* tabFlashHover;   // the flashing Chat tab under the pointer
    GLColor* tabHover;        // a tab under the pointer
    GLColor* tabCurrent;      // the current tab
    GLColor* tabIdle;         // the other tabs
    GLColor* tabEdge;         // tab borders, captions and underline
    GLColor* fieldFill;       // unfocused fields and download tracks
    GLColor* progressBar;     // a download's progress
    GLColor* disabledFill;    // a control whose action may not be used now
    GLColor* disabledText;    // its caption
  } controls;
};
const ViewPalette& Palette();

}  // namespace palvestrine
