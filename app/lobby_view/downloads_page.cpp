// The Downloads page: the map mirror index with its search and Missing
// filter, the selection, and the newest download job.
#include <algorithm>
#include <string>
#include <vector>

#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/palvestrine_view.h"
#include "lobby/client/lobby_client.h"

namespace draw = palvestrine::view_draw;
using palvestrine::ViewAction;

namespace {

// Horizontal pixels in window units (a 1280 wide screen without a window).
double Px(double pixels) {
  // The window is 2 units wide, so on a 1920 pixel screen 150 pixels are 0.15625; the fallback is
  // 2 / 1280.
  const int w = draw::ScreenWidth();
  return pixels * (w > 0 ? 2.0 / w : 0.0015625);
}

}  // namespace

// Draws the row of controls and the status line under it, and returns the bottom of the row, from
// which the page places its table. The status line lies below the returned value, so the table has
// to leave room for it.
double PalvestrineView::DrawDownloadsControls(double left, double top, double right) {
  const auto& pal = palvestrine::Palette();
  const double s = LineStep(20);
  // Buttons, the Missing toggle and, where it fits, the search field.
  const double rowTop = top - s - 0.02;
  const double rowBottom = rowTop - std::max(s + 0.016, 0.046);
  const size_t selected = client.mirrorSelection.size();
  // Each control at its design place, widened to its caption while the row
  // has room; the search field moves right of them.
  const std::string download = selected >= 2 ? "Download " + std::to_string(selected) : "Download";
  double x = left;
  // Gives a control its design width at x and moves x on by that width and 10 pixels, so each call
  // depends on the ones before it.
  auto design = [&](double width, double needed) {
    const palvestrine::RowControl control{x, x + Px(width), needed};
    x += Px(width) + Px(10);
    return control;
  };
  // The order matters: a braced list is evaluated from left to right, so the calls to design lay
  // the controls out in this order, and placed is indexed by it below.
  const std::vector<palvestrine::RowControl> controls = {
      design(150, ButtonWidth("Refresh index")), design(122, ButtonWidth(download)),
      design(128, ButtonWidth("Battle map")), design(118, ToggleWidth("Missing"))};
  const std::vector<palvestrine::ViewRect> placed =
      palvestrine::FlowControlRow(controls, rowTop, rowBottom, Px(10), right);
  // The rooms are taken from the placed widths, after any widening or shrinking, and the toggle's
  // is measured separately because its box takes part of the width.
  const int pixels = RowCaptionPixels({{"Refresh index", ButtonCaptionRoom(placed[0].right - placed[0].left)},
                                       {download, ButtonCaptionRoom(placed[1].right - placed[1].left)},
                                       {"Battle map", ButtonCaptionRoom(placed[2].right - placed[2].left)},
                                       {"Missing", ToggleCaptionRoom(placed[3].right - placed[3].left)}});
  AddButton("Refresh index", placed[0].left, rowTop, placed[0].right, rowBottom, +ViewAction::RefreshMirrorIndex, 0,
            pixels);
  AddButton(download, placed[1].left, rowTop, placed[1].right, rowBottom, +ViewAction::DownloadSelected, 0, pixels);
  AddButton("Battle map", placed[2].left, rowTop, placed[2].right, rowBottom, +ViewAction::DownloadBattleMap, 0,
            pixels);
  AddToggle("Missing", downloads.missingOnly, placed[3].left, rowTop, placed[3].right, rowBottom,
            +ViewAction::ToggleMissing, pixels);
  // The search field stays at its design place of 568 pixels until widened controls reach it, and
  // is left out when no more than 160 pixels remain for it.
  const double searchLeft = std::max(left + Px(568), placed[3].right + Px(10));
  if (right > searchLeft + Px(160))
    AddTextField("Search", windowShown.mapSearch, false, palvestrine::FocusField::MapSearch, searchLeft, rowTop, right);

  const double statusY = rowBottom - 0.028;
  // The selection count at the right end; the status line ends before it.
  const std::string selectedText = selected > 0 ? std::to_string(selected) + " selected" : std::string();
  const double selectedX = right - TextWidth(selectedText, 13) - 0.006;
  if (!client.mirrorStatusText.empty())
    WrapText(client.mirrorStatusText, left, statusY, std::max(selectedX - 0.02 - left, 0.08), 13, pal.text, 1);
  if (selected > 0) DrawText(selectedText, selectedX, statusY, 13, pal.highlight);
  return rowBottom;
}

void PalvestrineView::DrawDownloadJob(double left, double listBottom, double right, double bottom) {
  const auto& pal = palvestrine::Palette();
  const double logStep = LineStep(12);
  // The newest job and the tail of its log.
  draw::Line(left, listBottom - 0.02, right, listBottom - 0.02, pal.accent, 1.0);
  // One line step between its lines; the job's title right of the heading.
  const double headY = listBottom - 0.05;
  DrawText("Sync log", left, headY, 14, pal.text);
  const palvestrine::DownloadJob* job = downloads.data.NewestJob();
  if (!job) {
    DrawText("No download jobs yet.", left + 0.012, headY - logStep, 12, pal.text);
    return;
  }
  // The title starts 0.1 right of the heading, or further when large text makes the heading itself
  // wider.
  const double titleX = left + std::max(0.1, TextWidth("Sync log", 14) + 0.02);
  DrawFittedText("#" + std::to_string(job->id) + " " + job->title + ": " + job->label.substr(0, 48), titleX, headY, 12,
                 pal.highlight, right - titleX);
  const double textWidth = right - left - 0.012;
  DrawFittedText("Status: " + job->status.substr(0, 90), left + 0.012, headY - logStep, 12,
                 job->state == palvestrine::Failed ? pal.alert : pal.brightText, textWidth);
  const size_t lines = std::min<size_t>(job->log.size(), 4);
  for (size_t i = 0; i < lines; ++i) {
    // The log is read from its end, newest line first: of ten lines, entries 9, 8, 7 and 6 are
    // shown.
    const std::string& line = job->log[job->log.size() - 1 - i];
    // The heading is step 0 and the status step 1, so the log starts at step 2.
    const double y = headY - logStep * static_cast<double>(i + 2);
    if (y - 0.5 * logStep < bottom) break;
    DrawFittedText(line.substr(0, 120), left + 0.012, y, 11, i == 0 ? pal.highlight : pal.text, textWidth);
  }
}

// The controls come first because the table hangs from the row bottom they return, then the data
// is updated, then the rows and the job log are drawn. Scroll limits are settled before the rows
// and the scroll bar use them.
void PalvestrineView::DrawDownloadsPage(double left, double top, double right, double bottom) {
  const auto& pal = palvestrine::Palette();
  const double s = LineStep(20);
  DrawText("Pellum map downloads", left, top, 18, pal.highlight);
  const double rowBottom = DrawDownloadsControls(left, top, right);

  // Has to run before Index, Local and Rows are read below, so that the table shows this frame's
  // search and Missing filter.
  downloads.data.Update(client.downloads, client.localContent.Revision(), client.localContent.Database(),
                        windowShown.mapSearch, downloads.missingOnly);
  const std::vector<palvestrine::MapIndexEntry>& index = downloads.data.Index();
  const std::vector<char>& local = downloads.data.Local();
  const std::vector<int>& rows = downloads.data.Rows();

  // Table header.
  const double h = s + 0.012;
  const double tableTop = rowBottom - 0.064;
  const double tableRight = right - Px(22);
  // The Source and Local columns as wide as their captions need.
  const double sourceX = right - std::max(Px(117), TextWidth("Source", 13) + Px(34));
  const double localX = std::min(right - Px(192), sourceX - TextWidth("Local", 13) - Px(20));
  draw::FillRect(left, tableTop, tableRight, tableTop - h, pal.tables.headerBand);
  DrawText("Map archive", left + Px(12), tableTop - 0.016, 13, pal.alert);
  DrawText("Local", localX, tableTop - 0.016, 13, pal.alert);
  DrawText("Source", sourceX, tableTop - 0.016, 13, pal.alert);

  // The rows that fit, from the scroll offset.
  const double listTop = tableTop - h;
  // The sync log below keeps room for its heading, the status and four lines.
  const double logStep = LineStep(12);
  // This must agree with DrawDownloadJob: its heading lies 0.05 below the list, the fourth log
  // line five steps lower, and that line needs another half step above the bottom. That makes 0.05
  // + 5.5 steps, and 0.06 leaves a little spare. At a step of 0.03 the log gets 0.225.
  const double listBottom = bottom + std::max(0.178, 0.06 + 5.5 * logStep);
  const int count = static_cast<int>(rows.size());
  const int n = static_cast<int>((listTop - listBottom) / h);
  // Only rows whose band ends above the list's bottom: the sync log follows.
  const int fitting = std::max(n, 0);
  downloads.list.wheelX1 = left;
  downloads.list.wheelY1 = listTop;
  downloads.list.wheelX2 = tableRight;
  downloads.list.wheelY2 = listBottom;
  // The limit comes first, then the offset is clamped to it. With 40 rows of which 12 fit the
  // limit is 28; when a search leaves 5 rows it drops to 0, and an old offset of 20 goes back to 0
  // instead of showing an empty list.
  downloads.list.maxOffset = std::max(count - fitting, 0);
  downloads.list.offset = std::clamp(downloads.list.offset, 0, downloads.list.maxOffset);
  const int offset = downloads.list.offset;
  const double nameWidth = std::max(localX - left - Px(20), 0.06);
  for (int p = offset; p < std::min(offset + fitting, count); ++p) {
    // p is the position among the filtered rows and k the place in the full index; the stripes
    // follow p, while the local flag and the hit region use k.
    const int k = rows[static_cast<size_t>(p)];
    const palvestrine::MapIndexEntry& entry = index[static_cast<size_t>(k)];
    // An entry beyond the end of the local flags counts as not installed.
    const bool installed = static_cast<size_t>(k) < local.size() && local[static_cast<size_t>(k)];
    const double bandTop = listTop - (p - offset) * h;
    const double bandBottom = bandTop - h;
    // The selection is looked up by name, so it does not depend on where the map stands in the
    // index or the filtered rows.
    draw::TableRowBand(left, bandTop, tableRight, bandBottom, p, client.mirrorSelection.count(entry.name) > 0,
                       pal.tables.selectedMap);
    WrapText(entry.name, left + Px(12), bandTop - 0.016, nameWidth, 13, installed ? pal.highlight : pal.brightText, 1);
    DrawText(installed ? "yes" : "no", localX, bandTop - 0.016, 13, installed ? pal.brightText : pal.highlight);
    DrawText("Pellum", sourceX, bandTop - 0.016, 13, pal.text);
    hitRegions.push_back({left, bandTop, tableRight, bandBottom, +ViewAction::SelectMirrorRow, k, entry.name});
  }

  // Scroll bar.
  DrawListScrollBar(downloads.list, right - Px(14), listTop, right, listBottom, fitting, count, 0.04, false);

  // An empty index is told apart from a filter that matches nothing, since only the first is
  // helped by a refresh.
  if (index.empty()) {
    DrawText("Press Refresh index to list maps from " + client.settings.map_mirror_url, left + 0.012, tableTop - 0.07,
             14, pal.text);
  } else if (rows.empty()) {
    DrawText(downloads.missingOnly ? "No missing maps match the filter." : "No maps match the search.", left + 0.012,
             tableTop - 0.07, 14, pal.text);
  }
  DrawDownloadJob(left, listBottom, right, bottom);
}
