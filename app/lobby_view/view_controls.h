#pragma once
// The controls and text every page draws with: text at the window's sizes,
// fitted captions, buttons, toggles, choices, text fields, section boxes,
// scroll bars, wrapped and linked text. Each control records its hit region
// in the view's list and hovers from the pointer the last drawing saw; every
// text is recorded in the layout dump when it is asked for. The view owns
// one and hands it to each page.
//
// Metrics (text_metrics.cpp), drawn text (text_drawing.cpp) and the controls
// themselves (controls.cpp) each have a file.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/lobby_view/hit_regions.h"
#include "app/lobby_view/text_layout.h"
#include "app/lobby_view/view_state.h"
#include "app/lobby_window/focus_field.h"

class GLColor;

namespace palvestrine {

class LobbyActions;
struct LobbyWindowShown;
struct ViewCommands;

// A row of controls at their design places. Each control widens to the
// width its caption needs and moves right only as far as the one before it
// pushes it; a row that would then pass `limit` shares the room from the
// first control's left edge to the limit in proportion to the widths.
struct RowControl {
  double left;  // design edges
  double right;
  double needed;  // the width that holds the caption whole
};
std::vector<ViewRect> FlowControlRow(const std::vector<RowControl>& controls, double top, double bottom, double gap,
                                     double limit);

// The layout dump was asked for (MARVOLUND_VIEW_REGIONS is set).
bool RegionDumpAsked();

// One caption of controls side by side and the room it has.
struct RowCaption {
  std::string caption;
  double room;
};

// A button of a row, at its design edges.
struct RowButton {
  // Captioned with its action's label.
  RowButton(const Action& act, double l, double r) : caption(act.Label()), left(l), right(r), action(act) {}
  // A caption of the page's own, where it names the action for what it does
  // there ("Re-sync", "Download map").
  RowButton(std::string text, double l, double r, RegionAction act)
      : caption(std::move(text)), left(l), right(r), action(act) {}
  std::string caption;
  double left;
  double right;
  RegionAction action;
};

// Where the last drawing saw the pointer (hover); (999, 999) without a mouse.
struct ViewHover {
  double x = 999.0;
  double y = 999.0;
};

class ViewControls {
 public:
  // The regions and the dump are the view's, filled as the controls draw;
  // the hover, the window's state and its commands (the focused field's
  // editor) are read only.
  ViewControls(std::vector<ViewHitRegion>& regions, LayoutDumpState& dump, const ViewHover& hover,
               const LobbyWindowShown& shown, const ViewCommands& commands);

  // --- metrics (text_metrics.cpp) ---------------------------------------------------
  // The pixel size a text of that size draws at in this window: sizes below
  // 21 as 20, smaller in a window smaller than 1920x1080 (at least 12).
  static int TextPixels(int size);
  double TextWidth(const std::string& text, int size) const;
  double TextWidthAtPixels(std::string_view text, int pixels) const;
  // Width of one byte at that text size, and at that pixel size.
  double CellWidth(int size) const;
  double CellWidthAtPixels(int pixels) const;
  // The distance between two lines of that size.
  double LineStep(int size) const;
  // Half the height of a text of that size, and one pixel, in window units.
  double TextHalfHeight(int size) const;
  double PixelHeight() const;
  // The pixel size DrawFittedText draws the text at in maxWidth.
  int FittedPixels(const std::string& text, int size, double maxWidth) const;
  // One pixel size for the captions of controls side by side: the smallest
  // any of them needs to fit its room, so a row never mixes text sizes.
  int RowCaptionPixels(const std::vector<RowCaption>& captions) const;
  // The narrowest control that shows its caption whole: a button, a toggle,
  // and one segment of a choice (the widest option).
  double ButtonWidth(const std::string& caption) const;
  // (pixels 0: the caption at its asked size.)
  double ToggleWidth(const std::string& caption, int pixels = 0) const;
  double ChoiceSegmentWidth(const std::vector<std::string>& options) const;
  // The room a caption has in a button or a toggle that wide, and each
  // option's caption in a choice that wide.
  static double ButtonCaptionRoom(double width);
  static double ToggleCaptionRoom(double width);
  static double ChoiceCaptionRoom(double width, size_t options);
  std::string EllipsizeLine(const std::string& line, int size, double maxWidth) const;
  size_t FitPrefixLength(const std::string& word, int size, double maxWidth) const;
  // The text whole, or cut with "..." to the width at text size 13; "" when
  // not even "..." fits.
  std::string FitTextToWidth(const std::string& text, double maxWidth) const;
  std::vector<WrappedChatLine> WrapChatLine(const std::string& prefix, const std::string& text, double maxWidth,
                                            int size, unsigned maxLines) const;
  // How far a chat message's later rows are indented.
  double ChatContinuationIndent() const { return 2 * CellWidth(13); }
  // Where a link's underline runs: below the glyphs of a text centred at y.
  double UnderlineY(double y, int size) const;
  // The pointer (as last drawn) lies in the rectangle, edges included.
  bool Hovered(double left, double top, double right, double bottom) const;

  // --- drawn text (text_drawing.cpp) ------------------------------------------------
  void DrawText(const std::string& text, double x, double y, int size, const GLColor* colour);
  // Every text of the pages goes through here: it is drawn at that pixel
  // size and, with the layout dump asked for, recorded for it.
  void DrawTextPixels(const std::string& text, double x, double y, int pixels, const GLColor* colour);
  // A control's caption: drawn as DrawText when it fits maxWidth, else a few
  // sizes smaller and, when even that is too wide, cut with "...".
  void DrawFittedText(const std::string& text, double x, double y, int size, const GLColor* colour, double maxWidth);
  // The same at a pixel size chosen for a whole row (see FittedPixels), cut
  // with "..." when even that is too wide.
  void DrawFittedTextAtPixels(const std::string& text, double x, double y, int size, int pixels, const GLColor* colour,
                              double maxWidth);
  // A caption of the program's own (a control's, a column's, a value's
  // name) drawn as DrawFittedText and recorded as a caption for the dump.
  void DrawCaption(const std::string& text, double x, double y, int size, const GLColor* colour, double maxWidth);
  // The last text drawn, when it is `text` drawn smaller or cut, is such a
  // caption.
  void MarkCaption(const std::string& text);
  // The text wrapped to maxWidth, at most maxLines lines from y down; the y
  // below the last.
  double WrapText(const std::string& text, double x, double y, double maxWidth, int size, const GLColor* colour,
                  int maxLines);
  // A link at size `size`: coloured, underlined and clickable (opening url).
  void DrawLink(double x, double y, const std::string& text, int size, const std::string& url);
  // The text with its URLs as links and `highlight` marked.
  void DrawLinkedText(double x, double y, const std::string& text, int size, const GLColor* colour,
                      const std::string& highlight);
  // A chat row's text after its first prefixBytes bytes, at size 13 from x:
  // the piece of a cut URL (its first linkBytes bytes, all when 0) as one
  // link to the whole URL, URLs inside it as links, the rest in the colour
  // with `highlight` marked. The x it ended at.
  double DrawChatRowPart(double x, double y, const std::string& text, size_t prefixBytes, const std::string& link,
                         size_t linkBytes, const GLColor* colour, const std::string& highlight);
  // A named part of the frame for the layout dump.
  void MarkDumpArea(const char* name, double left, double top, double right, double bottom);
  // Toasts keep right of x (window coordinates) in this frame: the tabs and
  // toolbars stay in sight.
  void KeepToastsRightOf(double x) { toastsRightOf_ = std::max(toastsRightOf_, x); }
  // The frame's x that toasts keep right of (-1 when none was asked for);
  // the next frame starts without one.
  double TakeToastsRightOf() { return std::exchange(toastsRightOf_, -1.0); }

  // --- controls (controls.cpp) ------------------------------------------------------
  // The player's actions the controls are drawn for.
  const LobbyActions& Actions() const;
  // A clickable area drawn by the caller.
  void AddRegion(const ViewHitRegion& region) { regions_.push_back(region); }
  // A control holding a player action that may not be used now is drawn
  // dimmed, without a hover; its press runs nothing (the action refuses). A
  // view action's always may be used.
  static bool Usable(RegionAction action);
  // captionPixels 0: the caption fitted alone (DrawFittedText).
  ViewHitRegion AddButton(const std::string& caption, double left, double top, double right, double bottom,
                          RegionAction action, int arg, int captionPixels = 0);
  // Captioned with its action's label.
  ViewHitRegion AddButton(const Action& action, double left, double top, double right, double bottom, int arg = 0) {
    return AddButton(action.Label(), left, top, right, bottom, action, arg);
  }
  // A row of buttons at their design edges, widened by FlowControlRow to
  // hold their captions within `limit`. Returns the pixel size of the row's
  // captions, shared with the captions `alongside` (other controls on the row).
  int AddButtonRow(const std::vector<RowButton>& buttons, double top, double bottom, double gap, double limit,
                   const std::vector<RowCaption>& alongside = {});
  void AddToggle(const std::string& caption, bool on, double left, double top, double right, double bottom,
                 RegionAction action, int captionPixels = 0);
  void AddChoice(const std::vector<std::string>& options, int selected, double left, double top, double right,
                 double bottom, RegionAction action, int captionPixels = 0);
  // A text field, its caption in the room before its box (0: the caption's
  // own, FieldCaptionRoom).
  void AddTextField(const std::string& caption, const std::string& value, bool masked, FocusField field, double x,
                    double y, double right, double captionRoom = 0.0);
  // The room text fields' captions take before their boxes: the design's,
  // or the widest of these captions where that is wider.
  double FieldCaptionRoom(const std::vector<std::string>& captions) const;
  // The least width of a text field after its caption's room: what shows
  // the hint of an empty field whole.
  double HintedBoxWidth() const;
  void DrawSectionBox(double left, double top, double right, double bottom, const std::string& title);
  // A download's track with its red bar filled to `percent` (capped at 100)
  // and accent lines along its top and bottom.
  static void DrawDownloadTrack(double left, double top, double right, double bottom, int percent);
  // A list's scroll bar: the track (stored in the list with the thumb),
  // filled whole while everything fits, else a thumb of at least minThumb;
  // a bottom-anchored list (offset 0 its newest end) has it at the bottom.
  void DrawListScrollBar(ViewScrollList& list, double left, double top, double right, double bottom, int shown,
                         int count, double minThumb, bool bottomAnchored);

 private:
  std::vector<ViewHitRegion>& regions_;
  LayoutDumpState& dump_;
  const ViewHover& hover_;
  const LobbyWindowShown& shown_;
  const ViewCommands& commands_;
  double toastsRightOf_ = -1.0;
};

}  // namespace palvestrine
