// The Downloads page: the map mirror index with its search and Missing
// filter, the selection, and the newest download job.
#include <algorithm>
#include <string>
#include <vector>

#include "app/lobby_view/pages/downloads_page.h"

#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/view_controls.h"
#include "app/lobby_view/view_palette.h"
#include "app/lobby_view/view_pointer.h"
#include "app/lobby_window/lobby_actions.h"
#include "app/lobby_window/view_commands.h"
#include "lobby/client/lobby_client.h"
#include "lobby/downloads/mirror_url.h"
#include "lobby/session/field_bounds.h"

namespace palvestrine {

namespace draw = view_draw;

namespace {

// Horizontal pixels in window units (a 1280 wide screen without a window).
double Px(double pixels) {
  const int w = draw::ScreenWidth();
  return pixels * (w > 0 ? 2.0 / w : 0.0015625);
}

}  // namespace

DownloadsPage::DownloadsPage(ViewControls& controls, const LobbyClient& client, const LobbyWindowShown& shown,
                             const ViewCommands& commands)
    : controls_(controls), client_(client), shown_(shown), commands_(commands) {}

double DownloadsPage::DrawControls(double left, double top, double right) {
  const auto& pal = Palette();
  const double s = controls_.LineStep(20);
  // Buttons, the Missing toggle and, where it fits, the search field.
  const double rowTop = top - s - 0.02;
  const double rowBottom = rowTop - std::max(s + 0.016, 0.046);
  const size_t selected = client_.contentDownloads.MirrorSelection().size();
  // Each control at its design place, widened to its caption while the row
  // has room; the search field moves right of them.
  const std::string download = selected >= 2 ? "Download " + std::to_string(selected) : "Download";
  double x = left;
  auto design = [&](double width, double needed) {
    const RowControl control{x, x + Px(width), needed};
    x += Px(width) + Px(10);
    return control;
  };
  const std::vector<RowControl> controls = {
      design(150, controls_.ButtonWidth("Refresh index")), design(122, controls_.ButtonWidth(download)),
      design(128, controls_.ButtonWidth("Battle map")), design(118, controls_.ToggleWidth("Missing"))};
  const std::vector<ViewRect> placed = FlowControlRow(controls, rowTop, rowBottom, Px(10), right);
  const int pixels =
      controls_.RowCaptionPixels({{"Refresh index", ViewControls::ButtonCaptionRoom(placed[0].right - placed[0].left)},
                                  {download, ViewControls::ButtonCaptionRoom(placed[1].right - placed[1].left)},
                                  {"Battle map", ViewControls::ButtonCaptionRoom(placed[2].right - placed[2].left)},
                                  {"Missing", ViewControls::ToggleCaptionRoom(placed[3].right - placed[3].left)}});
  controls_.AddButton("Refresh index", placed[0].left, rowTop, placed[0].right, rowBottom,
                      controls_.Actions().refreshMirrorIndex, 0, pixels);
  controls_.AddButton(download, placed[1].left, rowTop, placed[1].right, rowBottom,
                      controls_.Actions().downloadSelected, 0, pixels);
  controls_.AddButton("Battle map", placed[2].left, rowTop, placed[2].right, rowBottom, controls_.Actions().downloadMap,
                      0, pixels);
  controls_.AddToggle("Missing", state_.missingOnly, placed[3].left, rowTop, placed[3].right, rowBottom,
                      ViewAction::ToggleMissing, pixels);
  // The search field beside them where its caption and hint show whole,
  // else on a row of its own below them.
  const double searchLeft = std::max(left + Px(568), placed[3].right + Px(10));
  double controlsBottom = rowBottom;
  if (right - searchLeft >= controls_.FieldCaptionRoom({"Search"}) + controls_.HintedBoxWidth()) {
    controls_.AddTextField("Search", shown_.mapSearch, false, FocusField::MapSearch, searchLeft, rowTop, right);
  } else {
    const double fieldTop = rowBottom - 0.012;
    controls_.AddTextField("Search", shown_.mapSearch, false, FocusField::MapSearch, left, fieldTop, right);
    controlsBottom = fieldTop - 0.042;
  }

  const double statusY = controlsBottom - 0.028;
  // The selection count at the right end; the status line ends before it.
  const std::string selectedText = selected > 0 ? std::to_string(selected) + " selected" : std::string();
  const double selectedX = right - controls_.TextWidth(selectedText, 13) - 0.006;
  if (!client_.contentDownloads.StatusText().empty())
    controls_.WrapText(client_.contentDownloads.StatusText(), left, statusY, std::max(selectedX - 0.02 - left, 0.08),
                       13, pal.text, 1);
  if (selected > 0) controls_.DrawText(selectedText, selectedX, statusY, 13, pal.highlight);
  return controlsBottom;
}

void DownloadsPage::DrawJob(double left, double listBottom, double right, double bottom) {
  const auto& pal = Palette();
  const double logStep = controls_.LineStep(12);
  // The newest job and the tail of its log.
  draw::Line(left, listBottom - 0.02, right, listBottom - 0.02, pal.accent, 1.0);
  // One line step between its lines; the job's title right of the heading.
  const double headY = listBottom - 0.05;
  controls_.DrawText("Sync log", left, headY, 14, pal.text);
  const DownloadJob* job = state_.data.NewestJob();
  if (!job) {
    controls_.DrawText("No download jobs yet.", left + 0.012, headY - logStep, 12, pal.text);
    return;
  }
  // While the job runs, its cancel at the right of its heading and status;
  // the lines beside it end before it.
  double textRight = right;
  double cancelBottom = headY;
  if (client_.contentDownloads.DownloadRunning()) {
    const double top = listBottom - 0.026;
    cancelBottom = top - std::max(controls_.LineStep(20) + 0.016, 0.046);
    textRight = right - std::max(Px(150), controls_.ButtonWidth("Cancel download"));
    controls_.AddButton("Cancel download", textRight, top, right, cancelBottom, controls_.Actions().cancelDownload, 0);
    textRight -= 0.01;
  }
  auto widthFrom = [&](double x, double y) { return (y + 0.5 * logStep > cancelBottom ? textRight : right) - x; };
  const double titleX = left + std::max(0.1, controls_.TextWidth("Sync log", 14) + 0.02);
  controls_.DrawFittedText(
      "#" + std::to_string(job->id) + " " + job->title + ": " + std::string(CutField(job->label, 48)), titleX, headY,
      12, pal.highlight, widthFrom(titleX, headY));
  const double textX = left + 0.012;
  controls_.DrawFittedText("Status: " + std::string(CutField(job->status, 90)), textX, headY - logStep, 12,
                           job->state == Failed ? pal.alert : pal.brightText, widthFrom(textX, headY - logStep));
  const size_t lines = std::min<size_t>(job->log.size(), 4);
  for (size_t i = 0; i < lines; ++i) {
    const std::string& line = job->log[job->log.size() - 1 - i];
    const double y = headY - logStep * static_cast<double>(i + 2);
    if (y - 0.5 * logStep < bottom) break;
    controls_.DrawFittedText(std::string(CutField(line, 120)), textX, y, 11, i == 0 ? pal.highlight : pal.text,
                             widthFrom(textX, y));
  }
}

void DownloadsPage::Draw(double left, double top, double right, double bottom) {
  const auto& pal = Palette();
  const double s = controls_.LineStep(20);
  controls_.DrawText("Pellum map downloads", left, top, 18, pal.highlight);
  const double rowBottom = DrawControls(left, top, right);

  state_.data.Update(client_.contentDownloads.Manager(), client_.localContent.Revision(),
                     client_.localContent.Database(), shown_.mapSearch, state_.missingOnly);
  const std::vector<MapIndexEntry>& index = state_.data.Index();
  const std::vector<char>& local = state_.data.Local();
  const std::vector<int>& rows = state_.data.Rows();

  // Table header.
  const double h = s + 0.012;
  const double tableTop = rowBottom - 0.064;
  const double tableRight = right - Px(22);
  // The Source and Local columns as wide as their captions need.
  const double sourceX = right - std::max(Px(117), controls_.TextWidth("Source", 13) + Px(34));
  const double localX = std::min(right - Px(192), sourceX - controls_.TextWidth("Local", 13) - Px(20));
  draw::FillRect(left, tableTop, tableRight, tableTop - h, pal.tables.headerBand);
  controls_.DrawText("Map archive", left + Px(12), tableTop - 0.016, 13, pal.alert);
  controls_.DrawText("Local", localX, tableTop - 0.016, 13, pal.alert);
  controls_.DrawText("Source", sourceX, tableTop - 0.016, 13, pal.alert);

  // The rows that fit, from the scroll offset.
  const double listTop = tableTop - h;
  // The sync log below keeps room for its heading, the status and four lines.
  const double logStep = controls_.LineStep(12);
  const double listBottom = bottom + std::max(0.178, 0.06 + 5.5 * logStep);
  const int count = static_cast<int>(rows.size());
  const int n = static_cast<int>((listTop - listBottom) / h);
  // Only rows whose band ends above the list's bottom: the sync log follows.
  const int fitting = std::max(n, 0);
  state_.list.wheelArea = {left, listTop, tableRight, listBottom};
  state_.list.maxOffset = std::max(count - fitting, 0);
  state_.list.offset = std::clamp(state_.list.offset, 0, state_.list.maxOffset);
  const int offset = state_.list.offset;
  const double nameWidth = std::max(localX - left - Px(20), 0.06);
  for (int p = offset; p < std::min(offset + fitting, count); ++p) {
    const int k = rows[static_cast<size_t>(p)];
    const MapIndexEntry& entry = index[static_cast<size_t>(k)];
    const bool installed = static_cast<size_t>(k) < local.size() && local[static_cast<size_t>(k)];
    const double bandTop = listTop - (p - offset) * h;
    const double bandBottom = bandTop - h;
    draw::TableRowBand(left, bandTop, tableRight, bandBottom, p,
                       client_.contentDownloads.MirrorSelection().count(entry.name) > 0, pal.tables.selectedMap);
    controls_.WrapText(entry.name, left + Px(12), bandTop - 0.016, nameWidth, 13,
                       installed ? pal.highlight : pal.brightText, 1);
    controls_.DrawText(installed ? "yes" : "no", localX, bandTop - 0.016, 13,
                       installed ? pal.brightText : pal.highlight);
    controls_.DrawText("Pellum", sourceX, bandTop - 0.016, 13, pal.text);
    controls_.AddRegion({left, bandTop, tableRight, bandBottom, controls_.Actions().selectMirrorMap, k, entry.name});
  }

  // Scroll bar.
  controls_.DrawListScrollBar(state_.list, right - Px(14), listTop, right, listBottom, fitting, count, 0.04, false);

  if (index.empty()) {
    // A long address wraps inside the table rather than off the window.
    const MirrorAddress mirror(client_.settings.map_mirror_url);
    std::string text = "Press Refresh index to list maps from " + mirror.url;
    if (!mirror.problem.empty()) {
      text = mirror.UnusableText("map mirror");
      text[0] = 'T';
    }
    controls_.WrapText(text, left + 0.012, tableTop - 0.07, std::max(tableRight - left - 0.024, 0.06), 14, pal.text, 3);
  } else if (rows.empty()) {
    controls_.DrawText(state_.missingOnly ? "No missing maps match the filter." : "No maps match the search.",
                       left + 0.012, tableTop - 0.07, 14, pal.text);
  }
  DrawJob(left, listBottom, right, bottom);
}

bool DownloadsPage::PressRow(const ViewHitRegion& region, const ViewPointer& p) {
  const LobbyActions& actions = commands_.actions;
  if (!(region.action == actions.selectMirrorMap)) return false;
  // The row's archive name (region text) decides, not its position.
  const bool second = IsSecondClick(state_.lastRowClick, state_.lastRowClickTime, region.text, p.now);
  actions.selectMirrorMap.Activate((p.ctrl ? 1 : 0) | (p.shift ? 2 : 0), region.text);
  state_.lastRowClick = region.text;
  state_.lastRowClickTime = p.now;
  if (second && !p.ctrl && !p.shift) actions.downloadSelected.Activate();
  return true;
}

bool DownloadsPage::Press(const ViewHitRegion& region, const ViewPointer&) {
  if (region.action.view != ViewAction::ToggleMissing) return false;
  state_.missingOnly = !state_.missingOnly;
  state_.list.offset = 0;
  return true;
}

}  // namespace palvestrine
