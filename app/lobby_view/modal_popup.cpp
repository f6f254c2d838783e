// The modal popup over the view: a message with OK, or a confirmation with
// No and Yes (Cancel and Install anyway for an engine that could not be
// verified). A link's confirmation shows the whole address and offers Yes
// only when all of it could be shown.
#include <algorithm>
#include <string>
#include <vector>

#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/palvestrine_view.h"
#include "app/lobby_window/lobby_actions.h"
#include "lobby/client/lobby_client.h"

namespace draw = palvestrine::view_draw;
using palvestrine::ViewAction;

namespace {

// The popup's text from y down, each non-empty line of it a paragraph
// wrapped to at most three rows, the first in the highlight colour; at most
// 12 paragraphs and none starting at or below `bottom`. How many were drawn.
int DrawParagraphs(palvestrine::ViewControls& controls, const std::string& text, double x, double y, double bottom,
                   double width) {
  const auto& pal = palvestrine::Palette();
  int drawn = 0;
  size_t start = 0;
  while (start <= text.size() && drawn < 12 && y > bottom) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty()) {
      y = controls.WrapText(line, x, y, width, 13, drawn == 0 ? pal.highlight : pal.brightText, 3) - 0.006;
      ++drawn;
    }
    if (end == text.size()) break;
  }
  return drawn;
}

// The popup's box, centred in the view: a link's takes nearly all of it so
// that long addresses show whole.
palvestrine::ViewRect PlacePopup(bool link, double left, double top, double right, double bottom) {
  const double height = link ? 0.96 * (top - bottom) : std::min(0.82 * (top - bottom), 0.78);
  const double width = link ? 0.96 * (right - left) : std::min(0.88 * (right - left), 1.12);
  const double l = (left + right - width) / 2;
  const double t = (top + bottom + height) / 2;
  return {l, t, l + width, t - height};
}

void DrawPopupFrame(const palvestrine::ViewRect& box) {
  const auto& pal = palvestrine::Palette();
  const auto [l, t, r, b] = box;
  draw::FillRect(l, t, r, b, pal.overlays.popupFill);
  draw::Line(l, t, r, t, pal.alert, 2.0);
  draw::Line(l, b, r, b, pal.accent, 1.2);
  draw::Line(l, t, l, b, pal.accent, 1.2);
  draw::Line(r, t, r, b, pal.accent, 1.2);
}

// The line under the title: what the popup is about.
const char* PopupSubtitle(const palvestrine::LobbyWindowShown& shown, bool link) {
  if (link) return "The address below opens in your web browser.";
  if (shown.popupUnverifiedEngine) return "Only install an engine you trust: it could not be verified.";
  if (shown.popupConfirm) return "This action modifies local Spring RTS data files.";
  if (shown.popupSync) return "Engine, game/mod, and map downloads are processed in one queue.";
  if (shown.popupSyncEnd == palvestrine::Complete) return "Every required content item is here.";
  if (shown.popupSyncEnd == palvestrine::Cancelled) return "The sync was cancelled; what had arrived before stays.";
  // Another success (a cleanup) needs no word on syncing.
  return shown.popupSucceeded ? "" : "The lobby could not sync one or more required content items.";
}

// The title and the subtitle; where the popup's text starts.
double DrawPopupHeading(palvestrine::ViewControls& controls, const palvestrine::LobbyWindowShown& shown, bool link,
                        const palvestrine::ViewRect& box, double textWidth) {
  const auto& pal = palvestrine::Palette();
  std::string title = shown.popupTitle;
  if (title.empty()) title = shown.popupConfirm ? "Confirm" : "Sync failed";
  // A success is not an alarm.
  controls.DrawText(title, box.left + 0.026, box.top - 0.045, 18, shown.popupSucceeded ? pal.brightText : pal.alert);
  const char* subtitle = PopupSubtitle(shown, link);
  // The subtitle wraps in a narrow popup; the text starts below it.
  const double textTop = box.top - 0.13;
  if (!*subtitle) return textTop;
  return std::min(textTop,
                  controls.WrapText(subtitle, box.left + 0.026, box.top - 0.086, textWidth, 13, pal.text, 2) - 0.004);
}

// The address in as many rows as it needs, cut at character boundaries;
// whether it showed whole.
bool DrawPopupLink(palvestrine::ViewControls& controls, const std::string& link, const palvestrine::ViewRect& box,
                   double textTop, double textWidth) {
  const auto& pal = palvestrine::Palette();
  const std::vector<palvestrine::WrappedChatLine> rows =
      palvestrine::WrapChatLines("", link, controls.CellWidth(13), textWidth, 0);
  const double step = controls.LineStep(13);
  double y = textTop;
  size_t drawn = 0;
  for (const auto& row : rows) {
    if (y <= box.bottom + 0.105) break;
    controls.DrawText(row.text, box.left + 0.026, y, 13, pal.highlight);
    y -= step;
    ++drawn;
  }
  if (drawn == rows.size()) return true;
  controls.DrawText("The address is too long to show whole here; it will not be opened.", box.left + 0.026,
                    box.bottom + 0.09, 13, pal.alert);
  return false;
}

// Buttons at the popup's bottom right, the last rightmost, each as wide as
// its design or its caption needs.
struct PopupButton {
  const char* caption;
  double width;
  palvestrine::RegionAction action;
};
void AddButtonsFromRight(palvestrine::ViewControls& controls, const std::vector<PopupButton>& buttons,
                         const palvestrine::ViewRect& box) {
  double right = box.right - 0.026;
  for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
    const double width = std::max(it->width, controls.ButtonWidth(it->caption));
    controls.AddButton(it->caption, right - width, box.bottom + 0.07, right, box.bottom + 0.026, it->action, 0);
    right -= width + 0.02;
  }
}

// OK (with "Cancel download" while the sync it follows runs), No and Yes
// (Yes only for a link shown whole), or Cancel and Install anyway.
void AddPopupButtons(palvestrine::ViewControls& controls, const palvestrine::LobbyWindowShown& shown, bool linkRefused,
                     bool downloadRunning, const palvestrine::ViewRect& box) {
  if (shown.popupConfirm && shown.popupUnverifiedEngine) {
    AddButtonsFromRight(
        controls,
        {{"Cancel", 0.13, ViewAction::ClosePopup}, {"Install anyway", 0.254, controls.Actions().confirmPopup}}, box);
  } else if (shown.popupConfirm) {
    std::vector<PopupButton> buttons = {{"No", 0.11, ViewAction::ClosePopup}};
    if (!linkRefused) buttons.push_back({"Yes", 0.104, controls.Actions().confirmPopup});
    AddButtonsFromRight(controls, buttons, box);
  } else {
    std::vector<PopupButton> buttons = {{"OK", 0.104, ViewAction::ClosePopup}};
    if (shown.popupSync && downloadRunning)
      buttons.insert(buttons.begin(), {"Cancel download", 0.2, controls.Actions().cancelDownload});
    AddButtonsFromRight(controls, buttons, box);
  }
}

}  // namespace

void PalvestrineView::DrawModalPopup(double left, double top, double right, double bottom) {
  popup.firstRegion = hitRegions.size();
  draw::FillRect(left, top, right, bottom, palvestrine::Palette().overlays.shade);
  const bool link = !windowShown.popupLink.empty();
  popup.box = PlacePopup(link, left, top, right, bottom);
  const palvestrine::ViewRect& box = popup.box;
  controls.MarkDumpArea("popup", box.left, box.top, box.right, box.bottom);
  DrawPopupFrame(box);

  const double textWidth = std::max(box.right - box.left - 0.052, 0.12);
  const double textTop = DrawPopupHeading(controls, windowShown, link, box, textWidth);
  if (link) {
    popup.linkShownWhole = DrawPopupLink(controls, windowShown.popupLink, box, textTop, textWidth);
  } else if (DrawParagraphs(controls, windowShown.popupText, box.left + 0.026, textTop, box.bottom + 0.105,
                            textWidth) == 0) {
    controls.DrawText("Unable to find a working download source.", box.left + 0.026, textTop, 13,
                      palvestrine::Palette().brightText);
  }
  AddPopupButtons(controls, windowShown, link && !popup.linkShownWhole, client.contentDownloads.DownloadRunning(), box);
}
