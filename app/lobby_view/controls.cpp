// The view's immediate-mode controls: buttons, toggles, choices, text
// fields, section boxes and scroll bars, each recording its hit region.
#include <algorithm>
#include <cmath>

#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/view_controls.h"
#include "app/lobby_view/view_palette.h"
#include "app/lobby_window/view_commands.h"
#include "app/lobby_window/window_view.h"
#include "framework/core/utf8_text.h"
#include "framework/render/gl_color.h"
#include "framework/render/ttf.h"
#include "framework/render/ui_scale.h"
#include "framework/widgets/gl_text_input.h"
#include "lobby/client/lobby_client.h"
#include "lobby/session/chat_rules.h"

namespace palvestrine {

namespace draw = view_draw;

std::vector<ViewRect> FlowControlRow(const std::vector<RowControl>& controls, double top, double bottom, double gap,
                                     double limit) {
  std::vector<ViewRect> placed;
  if (controls.empty()) return placed;
  double end = controls.front().left - gap;
  for (const RowControl& c : controls) {
    const double left = std::max(c.left, end + gap);
    end = left + std::max(c.right - c.left, c.needed);
    placed.push_back({left, top, end, bottom});
  }
  if (end <= limit) return placed;
  // Too long: the controls follow one another a gap apart and give up first
  // what they have beyond their captions, then all alike, so that one
  // control is not cut while its neighbour keeps room to spare.
  const double start = placed.front().left;
  // The width left for the controls once the gaps between them are taken off. The floor at 0
  // covers a row whose gaps alone pass the limit: its controls then get no width rather than a
  // negative one.
  const double room = std::max(limit - start - gap * static_cast<double>(placed.size() - 1), 0.0);
  double widths = 0.0, needed = 0.0;
  for (size_t i = 0; i < placed.size(); ++i) {
    widths += placed[i].right - placed[i].left;
    needed += std::min(std::max(controls[i].needed, 0.0), placed[i].right - placed[i].left);
  }
  // The first control keeps its place; the others are packed after it, so wider spaces the design
  // left between controls are closed to one gap here.
  double left = start;
  for (size_t i = 0; i < placed.size(); ++i) {
    const double width = placed[i].right - placed[i].left;
    const double own = std::min(std::max(controls[i].needed, 0.0), width);
    double fitted = 0.0;
    if (room >= needed) {
      // Spare width shrinks by one common share. With the row above and limit 0.22, room is 0.21,
      // needed 0.20 and widths 0.25, so the share is 0.01 / 0.05 = 0.2: the first keeps 0.15 and
      // the second gets 0.05 + 0.05 * 0.2 = 0.06, ending exactly at 0.22. The cap at 1 keeps a
      // control from growing when closing wide spaces frees more room than the widths need.
      fitted = own + (width - own) * (widths > needed ? std::min((room - needed) / (widths - needed), 1.0) : 0.0);
    } else {
      // Not even the captions fit, so they are scaled alike: with room 0.15 for needs of 0.15 and
      // 0.05, the controls get 0.1125 and 0.0375.
      fitted = needed > 0.0 ? own * room / needed : room / static_cast<double>(placed.size());
    }
    placed[i].left = left;
    placed[i].right = left + fitted;
    left = placed[i].right + gap;
  }
  return placed;
}

// The row is placed before its captions are sized, because the room for a caption depends on the
// width its button ended up with. The buttons and the captions in alongside share one text size,
// which is returned so that the caller can draw the alongside captions with it.
int ViewControls::AddButtonRow(const std::vector<RowButton>& buttons, double top, double bottom, double gap,
                               double limit, const std::vector<RowCaption>& alongside) {
  std::vector<RowControl> controls;
  controls.reserve(buttons.size());
  for (const RowButton& b : buttons) controls.push_back({b.left, b.right, ButtonWidth(b.caption)});
  const std::vector<ViewRect> placed = FlowControlRow(controls, top, bottom, gap, limit);
  std::vector<RowCaption> captions = alongside;
  for (size_t i = 0; i < buttons.size(); ++i)
    captions.push_back({buttons[i].caption, ButtonCaptionRoom(placed[i].right - placed[i].left)});
  const int pixels = RowCaptionPixels(captions);
  for (size_t i = 0; i < buttons.size(); ++i)
    AddButton(buttons[i].caption, placed[i].left, top, placed[i].right, bottom, buttons[i].action, 0, pixels);
  return pixels;
}

const LobbyActions& ViewControls::Actions() const { return commands_.actions; }

// An action without a player counts as usable; only a player that reports itself as not enabled
// turns the control off.
bool ViewControls::Usable(RegionAction action) { return !action.player || action.player->Enabled(); }

// A captionPixels of 0 or less makes the button fit its own caption; AddButtonRow passes the size
// shared by its row instead. The returned region is a copy, so changing it does not change the
// recorded one. A greyed button is tested first and so gets no hover colour.
ViewHitRegion ViewControls::AddButton(const std::string& caption, double left, double top, double right, double bottom,
                                      RegionAction action, int arg, int captionPixels) {
  const auto& pal = Palette();
  const bool usable = Usable(action);
  draw::FillRect(
      left, top, right, bottom,
      !usable ? pal.controls.disabledFill : (Hovered(left, top, right, bottom) ? pal.buttonHover : pal.button));
  draw::Line(left, top, right, top, pal.accent, 1.2);
  draw::Line(left, bottom, right, bottom, pal.accent, 1.0);
  const double captionRoom = ButtonCaptionRoom(right - left);
  DrawFittedTextAtPixels(caption, left + 0.006, (top + bottom) / 2 + 0.006, 14,
                         captionPixels > 0 ? captionPixels : FittedPixels(caption, 14, captionRoom),
                         usable ? pal.brightText : pal.controls.disabledText, captionRoom);
  MarkCaption(caption);
  // A control whose action may not be used keeps its region: a press on it
  // reaches nothing below it, and its action refuses to run.
  regions_.push_back({left, top, right, bottom, action, arg, {}});
  return regions_.back();
}

// Besides drawing, this stores the track and thumb edges in the list. It reads maxOffset and
// offset, so the caller must bring both up to date before the call. y grows upwards, which makes
// top the larger value.
void ViewControls::DrawListScrollBar(ViewScrollList& list, double left, double top, double right, double bottom,
                                     int shown, int count, double minThumb, bool bottomAnchored) {
  const auto& pal = Palette();
  draw::FillRect(left, top, right, bottom, pal.tables.track);
  list.track = {left, top, right, bottom};
  // Nothing to scroll: the thumb fills the track, and the division by maxOffset below is not
  // reached.
  if (list.maxOffset < 1) {
    draw::FillRect(left + 0.002, top, right - 0.002, bottom, pal.text);
    list.thumbTop = top;
    list.thumbBottom = bottom;
    return;
  }
  const double height = top - bottom;
  // The thumb takes the shown share of the track: 10 of 40 rows on a track 0.8 high give 0.2. It
  // does not go below minThumb, so a very long list still has a thumb that can be seen.
  const double thumb = std::max(shown * height / std::max(count, shown), minThumb);
  double fraction = std::clamp(static_cast<double>(list.offset) / list.maxOffset, 0.0, 1.0);
  // Offset 0 of a bottom-anchored list is its newest end, at the bottom.
  if (bottomAnchored) fraction = 1.0 - fraction;
  // The thumb travels only the part of the track it does not cover. With height 0.8, thumb 0.2 and
  // offset 15 of 30, its top lies 0.6 * 0.5 = 0.3 below the track's top. The small floor keeps the
  // travel above zero when the minimum thumb is as tall as the track.
  list.thumbTop = top - std::max(height - thumb, 0.001) * fraction;
  list.thumbBottom = list.thumbTop - thumb;
  draw::FillRect(left + 0.002, list.thumbTop, right - 0.002, list.thumbBottom, pal.highlight);
}

// Draws the state it is given and changes nothing itself: the region carries only the action, with
// argument 0. A toggle that is not usable loses its on or off fill colour but keeps the tick or
// cross, so its state can still be read.
void ViewControls::AddToggle(const std::string& caption, bool on, double left, double top, double right, double bottom,
                             RegionAction action, int captionPixels) {
  const auto& pal = Palette();
  const bool usable = Usable(action);
  const bool hover = usable && Hovered(left, top, right, bottom);
  if (!usable) {
    draw::FillRect(left, top, right, bottom, pal.controls.disabledFill);
  } else if (on) {
    draw::FillRect(left, top, right, bottom, hover ? 0.16f : 0.1f, hover ? 0.68f : 0.55f, hover ? 0.32f : 0.25f, 1.0f);
  } else {
    draw::FillRect(left, top, right, bottom, hover ? 0.58f : 0.45f, hover ? 0.28f : 0.2f, hover ? 0.28f : 0.2f, 1.0f);
  }
  draw::Line(left, top, right, top, pal.accent, 1.2);
  draw::Line(left, bottom, right, bottom, pal.accent, 1.0);
  const double boxLeft = left + 0.006;
  // The box takes 22% of the toggle's width up to 0.034, so a toggle 0.1 wide gets a box of 0.022
  // and leaves the rest to the caption.
  const double boxRight = boxLeft + std::min((right - left) * 0.22, 0.034);
  const double boxTop = top - 0.007;
  const double boxBottom = bottom + 0.007;
  if (on) {
    draw::FillRect(boxLeft, boxTop, boxRight, boxBottom, pal.controls.toggleOn);
    const double middle = (top + bottom) / 2;
    // Two strokes form a tick: down from the box's left middle to its foot, then up to its right
    // top.
    draw::Line(boxLeft + 0.006, middle, boxLeft + 0.013, bottom + 0.012, pal.black, 1.4);
    draw::Line(boxLeft + 0.013, bottom + 0.012, boxRight - 0.006, top - 0.01, pal.black, 1.4);
  } else {
    draw::FillRect(boxLeft, boxTop, boxRight, boxBottom, pal.controls.toggleOff);
    draw::Line(boxLeft + 0.006, top - 0.01, boxRight - 0.006, bottom + 0.01, pal.black, 1.2);
    draw::Line(boxRight - 0.006, top - 0.01, boxLeft + 0.006, bottom + 0.01, pal.black, 1.2);
  }
  const double captionRoom = ToggleCaptionRoom(right - left);
  DrawFittedTextAtPixels(caption, boxRight + 0.008, (top + bottom) / 2 + 0.006, 13,
                         captionPixels > 0 ? captionPixels : FittedPixels(caption, 13, captionRoom),
                         usable ? pal.brightText : pal.controls.disabledText, captionRoom);
  MarkCaption(caption);
  regions_.push_back({left, top, right, bottom, action, 0, {}});
}

// Splits the area into equal segments, each with its own region whose argument is the option's
// index. A selected value outside the options highlights none of them, and the chosen segment
// keeps its region too, so pressing it runs the action again.
void ViewControls::AddChoice(const std::vector<std::string>& options, int selected, double left, double top,
                             double right, double bottom, RegionAction action, int captionPixels) {
  if (options.empty()) return;
  const auto& pal = Palette();
  const bool usable = Usable(action);
  draw::FillRect(left, top, right, bottom, usable ? pal.button : pal.controls.disabledFill);
  draw::Line(left, top, right, top, pal.accent, 1.2);
  draw::Line(left, bottom, right, bottom, pal.accent, 1.0);
  const size_t n = options.size();
  const double step = (right - left) / static_cast<double>(n);
  const double middle = (top + bottom) / 2;
  // All options share the size of the one that fits worst; a given captionPixels is only an upper
  // bound here, unlike in the buttons and toggles.
  int pixels = captionPixels > 0 ? captionPixels : TextPixels(13);
  for (const std::string& option : options)
    pixels = std::min(pixels, FittedPixels(option, 13, ChoiceCaptionRoom(right - left, n)));
  for (size_t i = 0; i < n; ++i) {
    const double segLeft = left + step * static_cast<double>(i);
    // The last segment ends at right itself, so rounding in the steps leaves no sliver that
    // belongs to no option.
    const double segRight = i + 1 == n ? right : left + step * static_cast<double>(i + 1);
    const bool chosen = static_cast<int>(i) == selected;
    if (chosen) {
      draw::FillRect(segLeft + 0.002, top - 0.004, segRight - 0.002, bottom + 0.004, pal.controls.choiceChosen);
    } else if (usable && Hovered(segLeft, top, segRight, bottom)) {
      draw::FillRect(segLeft + 0.002, top - 0.004, segRight - 0.002, bottom + 0.004, pal.buttonHover);
    }
    if (i > 0) draw::Line(segLeft, top - 0.004, segLeft, bottom + 0.004, pal.accent, 1.0);
    DrawFittedTextAtPixels(options[i], segLeft + 0.008, middle + 0.006, 13, pixels,
                           !usable ? pal.controls.disabledText : (chosen ? pal.highlight : pal.brightText),
                           segRight - segLeft - 0.012);
    MarkCaption(options[i]);
    regions_.push_back({segLeft, top, segRight, bottom, action, static_cast<int>(i), {}});
  }
}

// Fields given the same result as their captionRoom have their boxes start at the same distance
// from x. The room is that of the widest caption, but at least 0.126.
double ViewControls::FieldCaptionRoom(const std::vector<std::string>& captions) const {
  double room = 0.126;
  for (const std::string& caption : captions) room = std::max(room, TextWidth(caption, 15) + 0.004);
  return room;
}

// What an empty field shows in its box.
constexpr const char* kEmptyFieldHint = "(click to edit)";

// The text in a box starts 0.008 from its left edge and ends 0.014 before its right one; the
// remaining 0.004 is slack, so the hint is not cut.
double ViewControls::HintedBoxWidth() const { return 0.026 + TextWidth(kEmptyFieldHint, 15); }

// y is the top of the box, which is 0.042 high. The text is first chosen, then masked, then cut to
// the span that fits, and the caret and selection are mapped through the same steps so that they
// stay on their characters.
void ViewControls::AddTextField(const std::string& caption, const std::string& value, bool masked, FocusField field,
                                double x, double y, double right, double captionRoom) {
  const auto& pal = Palette();
  if (captionRoom <= 0.0) captionRoom = FieldCaptionRoom({caption});
  DrawCaption(caption, x, y - 0.014, 15, pal.text, captionRoom);
  const bool isFocused = shown_.focus == field;
  const double boxLeft = x + captionRoom + 0.004;
  const double boxBottom = y - 0.042;
  if (isFocused) {
    draw::FillRect(boxLeft, y, right, boxBottom, pal.controls.fieldFocused);
    draw::Line(boxLeft, y, right, y, pal.highlight, 1.8);
    draw::Line(boxLeft, boxBottom, right, boxBottom, pal.highlight, 1.4);
  } else {
    draw::FillRect(boxLeft, y, right, boxBottom, pal.controls.fieldFill);
    draw::Line(boxLeft, y, right, y, pal.accent, 1.0);
    draw::Line(boxLeft, boxBottom, right, boxBottom, pal.accent, 1.0);
  }
  const bool isChat = field == FocusField::ChatInput;
  // A focused field shows its editor's text, caret and selection.
  const GLTextInput* editor = commands_.window.EditorOf(field);
  const std::string& text = editor ? editor->text : value;
  // A masked text shows one star per character: offsets into the text map to offsets into the stars.
  const std::string shown = masked ? std::string(utf8::CharCount(text), '*') : text;
  // Turns a byte offset in the text into one in the shown string. In a masked text of one ASCII
  // letter and one two-byte character, offset 3 becomes 2, the end of the two stars. The clamp
  // keeps an offset outside the text from reaching substr.
  const auto inShown = [&](int at) {
    const size_t bytes = static_cast<size_t>(std::clamp(at, 0, static_cast<int>(text.size())));
    return masked ? utf8::CharCount(std::string_view(text).substr(0, bytes)) : bytes;
  };
  const double c = CellWidth(15);
  const double tx = boxLeft + 0.008;
  const size_t fit = std::max<size_t>(static_cast<size_t>(std::floor((right - 0.014 - tx) / std::max(c, 0.001))), 1);
  const size_t len = shown.size();
  // The later source wins: the end of the text, then the chat caret, then the cursor of a live
  // editor.
  int caretAt = static_cast<int>(text.size());
  if (isChat) caretAt = shown_.chatCaret;
  if (editor) caretAt = editor->cursorPos;
  const size_t caret = std::min(inShown(caretAt), len);
  // Cells from the first shown character to a shown offset.
  const auto cells = [&](size_t at, size_t start, size_t length) {
    // Offsets outside the shown span stick to its edges. With ten ASCII characters shown from
    // offset 5, a selection from 2 to 8 is drawn from cell 0 to cell 3.
    const size_t to = std::clamp(at, start, start + length);
    return static_cast<double>(utf8::CharCount(std::string_view(shown).substr(start, to - start)));
  };
  const ShownSpan span = FieldShownSpan(shown, fit, caret, isChat || editor);
  const size_t start = span.start;
  const std::string part = shown.substr(span.start, span.length);
  if (editor && editor->HasSelection()) {
    int from = 0, to = 0;
    editor->GetSelectionRange(from, to);
    const double a = cells(inShown(from), start, span.length);
    const double b = cells(inShown(to), start, span.length);
    // A selection wholly outside the shown span has both ends on the same edge and draws nothing.
    // The fill comes before the text, which would otherwise be covered.
    if (b > a) draw::FillRect(tx + c * a, y - 0.006, tx + c * b, y - 0.036, pal.controls.fieldSelection);
  }
  if (!shown.empty()) {
    DrawText(part, tx, y - 0.015, 15, pal.brightText);
  } else if (!isChat) {
    DrawCaption(kEmptyFieldHint, tx, y - 0.015, 15, pal.text, right - 0.014 - tx);
  }
  // Focus is tested first, so an unfocused field does not ask for a blink.
  if (isFocused && draw::BlinkOn(500)) {
    const double chars = shown.empty() ? 0.0 : std::min(cells(caret, start, span.length), static_cast<double>(fit));
    const double cx = std::min(tx + c * chars, right - 0.014);
    draw::Line(cx, y - 0.008, cx, y - 0.034, pal.highlight, 1.5);
  }
  // Only the box takes the press, not the caption, and the argument tells which field is to get
  // the focus.
  regions_.push_back({boxLeft, y, right, boxBottom, ViewAction::FocusField, static_cast<int>(field), {}});
}

// The fill covers what was drawn there before, so a section's controls have to be drawn after its
// box.
void ViewControls::DrawSectionBox(double left, double top, double right, double bottom, const std::string& title) {
  const auto& pal = Palette();
  draw::FillRect(left, top, right, bottom, pal.controls.sectionFill);
  draw::Line(left, top, right, top, pal.accent, 1.2);
  draw::Line(left, bottom, right, bottom, pal.controls.sectionEdge, 1.0);
  DrawText(title, left + 0.01, top - 0.02, 14, pal.highlight);
}

// A percent outside 0 to 100 is clamped, so the bar stays inside its track; 25 on a track 0.4 wide
// fills 0.1.
void ViewControls::DrawDownloadTrack(double left, double top, double right, double bottom, int percent) {
  const auto& pal = Palette();
  draw::FillRect(left, top, right, bottom, pal.controls.fieldFill);
  draw::FillRect(left, top, left + (right - left) * std::clamp(percent, 0, 100) / 100.0, bottom,
                 pal.controls.progressBar);
  draw::Line(left, top, right, top, pal.accent, 1.0);
  draw::Line(left, bottom, right, bottom, pal.accent, 1.0);
}

}  // namespace palvestrine
