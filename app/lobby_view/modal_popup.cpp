// The modal popup over the view: a message with OK, or a confirmation with
// No and Yes (Cancel and Install anyway for an engine that could not be
// verified). A link's confirmation shows the whole address and offers Yes
// only when all of it could be shown.
#include <algorithm>
#include <string>

#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/palvestrine_view.h"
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

}  // namespace

void PalvestrineView::DrawModalPopup(double left, double top, double right, double bottom) {
  const auto& pal = palvestrine::Palette();
  popup.firstRegion = hitRegions.size();
  draw::FillRect(left, top, right, bottom, pal.overlays.shade);
  const bool link = !windowShown.popupLink.empty();
  // A link's popup takes nearly the whole view so that long addresses show whole.
  const double height = link ? 0.96 * (top - bottom) : std::min(0.82 * (top - bottom), 0.78);
  const double width = link ? 0.96 * (right - left) : std::min(0.88 * (right - left), 1.12);
  const double l = (left + right - width) / 2;
  const double r = l + width;
  const double t = (top + bottom + height) / 2;
  const double b = t - height;
  controls.MarkDumpArea("popup", l, t, r, b);
  popup.box = {l, t, r, b};
  draw::FillRect(l, t, r, b, pal.overlays.popupFill);
  draw::Line(l, t, r, t, pal.alert, 2.0);
  draw::Line(l, b, r, b, pal.accent, 1.2);
  draw::Line(l, t, l, b, pal.accent, 1.2);
  draw::Line(r, t, r, b, pal.accent, 1.2);

  const bool confirmation = windowShown.popupConfirm;
  std::string title = windowShown.popupTitle;
  if (title.empty()) title = confirmation ? "Confirm" : "Sync failed";
  // A success is not an alarm.
  controls.DrawText(title, l + 0.026, t - 0.045, 18, windowShown.popupSucceeded ? pal.brightText : pal.alert);
  const bool engine = windowShown.popupUnverifiedEngine;
  const char* subtitle = link                    ? "The address below opens in your web browser."
                         : engine                ? "Only install an engine you trust: it could not be verified."
                         : confirmation          ? "This action modifies local Spring RTS data files."
                         : windowShown.popupSync ? "Engine, game/mod, and map downloads are processed in one queue."
                         : windowShown.popupSyncEnd == palvestrine::Complete ? "Every required content item is here."
                         : windowShown.popupSyncEnd == palvestrine::Cancelled
                             ? "The sync was cancelled; what had arrived before stays."
                         // Another success (a cleanup) needs no word on syncing.
                         : windowShown.popupSucceeded ? ""
                                                      : "The lobby could not sync one or more required content items.";
  const double textWidth = std::max(r - l - 0.052, 0.12);
  // The subtitle wraps in a narrow popup; the text starts below it.
  double textTop = t - 0.13;
  if (*subtitle)
    textTop = std::min(textTop, controls.WrapText(subtitle, l + 0.026, t - 0.086, textWidth, 13, pal.text, 2) - 0.004);

  if (link) {
    // The address in as many rows as it needs, cut at character boundaries.
    const std::vector<palvestrine::WrappedChatLine> rows =
        palvestrine::WrapChatLines("", windowShown.popupLink, controls.CellWidth(13), textWidth, 0);
    const double step = controls.LineStep(13);
    double y = textTop;
    size_t drawn = 0;
    for (const auto& row : rows) {
      if (y <= b + 0.105) break;
      controls.DrawText(row.text, l + 0.026, y, 13, pal.highlight);
      y -= step;
      ++drawn;
    }
    popup.linkShownWhole = drawn == rows.size();
    if (!popup.linkShownWhole) {
      controls.DrawText("The address is too long to show whole here; it will not be opened.", l + 0.026, b + 0.09, 13,
                        pal.alert);
    }
  } else {
    if (DrawParagraphs(controls, windowShown.popupText, l + 0.026, textTop, b + 0.105, textWidth) == 0)
      controls.DrawText("Unable to find a working download source.", l + 0.026, textTop, 13, pal.brightText);
  }

  if (confirmation && engine) {
    controls.AddButton("Cancel", r - 0.43, b + 0.07, r - 0.3, b + 0.026, ViewAction::ClosePopup, 0);
    controls.AddButton("Install anyway", r - 0.28, b + 0.07, r - 0.026, b + 0.026, ViewAction::ConfirmPopup, 0);
  } else if (confirmation) {
    controls.AddButton("No", r - 0.26, b + 0.07, r - 0.15, b + 0.026, ViewAction::ClosePopup, 0);
    if (!link || popup.linkShownWhole)
      controls.AddButton("Yes", r - 0.13, b + 0.07, r - 0.026, b + 0.026, ViewAction::ConfirmPopup, 0);
  } else {
    controls.AddButton("OK", r - 0.13, b + 0.07, r - 0.026, b + 0.026, ViewAction::ClosePopup, 0);
    // The sync it follows can be ended here.
    if (windowShown.popupSync && client.contentDownloads.DownloadRunning()) {
      const double cancelWidth = std::max(0.2, controls.ButtonWidth("Cancel download"));
      controls.AddButton("Cancel download", r - 0.15 - cancelWidth, b + 0.07, r - 0.15, b + 0.026,
                         ViewAction::CancelDownload, 0);
    }
  }
}
