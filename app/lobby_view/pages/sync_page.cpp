// The Sync page: what the local scan found, Rescan / Sync / Clean, the
// selected battle's sync state and missing content, the engine manager and
// the warning that the cleanup deletes rapid data.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/lobby_view/pages/sync_page.h"

#include "app/lobby_view/display_texts.h"
#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/text_layout.h"
#include "app/lobby_view/view_controls.h"
#include "app/lobby_view/view_palette.h"
#include "app/lobby_window/lobby_actions.h"
#include "framework/core/ascii_text.h"
#include "lobby/client/lobby_client.h"
#include "lobby/content/engine_data_folder.h"
#include "lobby/content/engine_files.h"
#include "lobby/content/rapid_cleanup.h"
#include "lobby/session/sync_state.h"

namespace palvestrine {

namespace draw = view_draw;
namespace fs = std::filesystem;

// Lays out the content page from the top down: scan counts, a button row, download progress, the
// selected battle's sync state and the engine table. SyncPage::Draw passes a falling y from block
// to block, so each starts where the one before it ended, and optional blocks take no room when
// absent. The engine rows get their usable and default flags from SyncEngineRowState, worked out
// anew at each drawing. Nothing is changed here directly; buttons carry actions. An empty engine
// setting makes no row the default, even one with an empty path.
SyncEngineRow SyncEngineRowState(const EngineRecord& engine, const Settings& settings) {
  SyncEngineRow row;
  row.usable = EnginePlatformFitsBuild(engine.platform);
  // Compared as paths (element by element), not as files on disk.
  row.isDefault = !settings.engine_executable.empty() && fs::path(settings.engine_executable) == engine.executable;
  return row;
}

// Only references are kept, so the controls and the client must outlive the page.
SyncPage::SyncPage(ViewControls& controls, const LobbyClient& client) : controls_(controls), client_(client) {}

// Takes whatever height is left between y and bottom. The default line may wrap to two lines, so
// the table's position follows from the y that WrapText returns.
void SyncPage::DrawEngineManager(double left, double right, double bottom, double y) {
  const auto& pal = Palette();
  const auto& db = client_.localContent.Database();
  const double s = controls_.LineStep(20);
  const double width = std::max(right - left - 0.024, 0.08);
  y -= 0.018;
  controls_.DrawText("Engine manager", left, y, 16, pal.highlight);
  std::string defaultText = DefaultEngineDisplayText(client_.settings, db);
  if (defaultText.empty()) defaultText = "(auto)";
  y = controls_.WrapText("Default: " + defaultText, left, y - s - 0.01, width, 13, pal.text, 2) - 0.014;

  // Without engines a hint takes the place of the whole table, header included.
  if (db.engines.empty()) {
    controls_.WrapText("No local Spring/Recoil engines detected. Rescan content or sync a selected battle engine.",
                       left + 0.012, y, std::max(width - 0.012, 0.06), 13, pal.alert, 2);
  } else {
    // The row height follows the text's line step but is at least 0.05. A step of 0.04 gives rows
    // of 0.06 and a text drop of 0.02, and the header and the rows share both numbers.
    const double h = std::max(s + 0.02, 0.05);
    const double textDrop = (h - s) / 2 + 0.01;
    draw::FillRect(left, y, right, y - h, pal.tables.headerBand);
    controls_.DrawText("Version", left + 0.012, y - textDrop, 13, pal.alert);
    controls_.DrawText("Executable", left + 0.23, y - textDrop, 13, pal.alert);
    const double headerBottom = y - h;
    // Only whole rows count: with 0.35 left below the header and rows of 0.06, 5.83 becomes 5.
    const double rowsRoom = std::floor((headerBottom - bottom) / h);
    // The sign is checked before the cast, because converting a negative double to size_t is
    // undefined. Engines beyond the room are not drawn, and there is no scrolling here.
    const size_t rows = rowsRoom > 0 ? std::min(db.engines.size(), static_cast<size_t>(rowsRoom)) : 0;
    // The index does three jobs: it places the row, alternates the band colour and goes with the
    // Use button as its argument. It therefore has to stay the engine's position in db.engines;
    // sorting or filtering the rows would need a separate index.
    for (size_t i = 0; i < rows; ++i) {
      const EngineRecord& engine = db.engines[i];
      const SyncEngineRow row = SyncEngineRowState(engine, client_.settings);
      const double bandTop = headerBottom - static_cast<double>(i) * h;
      const double bandBottom = bandTop - h;
      // The default row's fill takes precedence over the alternating bands.
      if (row.isDefault) {
        draw::FillRect(left, bandTop, right, bandBottom, pal.tables.defaultEngineRow);
      } else if (i % 2 == 0) {
        draw::FillRect(left, bandTop, right, bandBottom, pal.menus.menuFill);
      } else {
        draw::FillRect(left, bandTop, right, bandBottom, pal.tables.oddRow);
      }
      // Unusable wins over default here, so a default engine for another platform keeps the
      // default band but has its version in the alert colour.
      const GLColor* versionColour = !row.usable ? pal.alert : row.isDefault ? pal.highlight : pal.brightText;
      // A long version is cut before the path's column.
      controls_.DrawText(controls_.FitTextToWidth(engine.version, 0.23 - 0.012 - 0.01), left + 0.012,
                         bandTop - textDrop, 13, versionColour);
      // A long path keeps its end: the version folder and the executable.
      const std::string platform = std::string(EnginePlatformName(engine.platform)) + "  ";
      // The text starts at left + 0.23 and the button at right - 0.096. Taking off 0.346 ends the
      // text at right - 0.116, a gap of 0.02 before the button. The platform prefix is drawn in
      // the same string, so its width comes off the path's share.
      const double pathWidth = std::max(right - left - 0.346, 0.06) - controls_.TextWidth(platform, 12);
      controls_.DrawText(platform + FitTextEndToWidth(engine.executable.string(), controls_.CellWidth(12), pathWidth),
                         left + 0.23, bandTop - textDrop, 12, row.usable ? pal.text : pal.alert);
      // Rows of the other platform get the button too: the window refuses them.
      controls_.AddButton(row.isDefault ? "Default" : "Use", right - 0.096, bandTop - 0.006, right - 0.01,
                          bandBottom + 0.006, controls_.Actions().useEngine, static_cast<int>(i));
    }
  }
}

// Needs the cleanup button's placed rectangle, since the box hangs 0.012 below it and starts at
// its left edge when there is room.
void SyncPage::DrawCleanupWarning(const ViewRect& button, double left, double right) {
  const auto& pal = Palette();
  const double cleanLeft = button.left;
  const double rowBottom = button.bottom;
  const double boxWidth = std::clamp(right - left - 0.03, 0.46, 0.76);
  double boxLeft = cleanLeft;
  // Shifts the box left when it would pass the page's right edge. On a page 1.0 wide the box is
  // 0.76; from left + 0.258 it would end at 1.018, so it starts at left + 0.24 instead. The left
  // edge wins if the page is narrower than the box.
  if (boxLeft + boxWidth > right) boxLeft = std::max(right - boxWidth, left);
  const double boxRight = boxLeft + boxWidth;
  const double boxTop = rowBottom - 0.012;
  // The height is fixed and doesn't follow the text, which is why the warning below is limited to
  // five lines.
  const double boxBottom = boxTop - 0.178;
  // The edge colour fills the whole box first, and the second fill, inset by 0.004, leaves it
  // visible as a border. The lines and text must come after both.
  draw::FillRect(boxLeft, boxTop, boxRight, boxBottom, pal.overlays.warningEdge);
  draw::FillRect(boxLeft + 0.004, boxTop - 0.004, boxRight - 0.004, boxBottom + 0.004, pal.overlays.warningFill);
  draw::Line(boxLeft, boxTop, boxRight, boxTop, pal.alert, 2.0);
  draw::Line(boxLeft, boxBottom, boxRight, boxBottom, pal.accent, 1.2);
  draw::Line(boxLeft, boxTop, boxLeft, boxBottom, pal.accent, 1.2);
  draw::Line(boxRight, boxTop, boxRight, boxBottom, pal.accent, 1.2);
  controls_.DrawText("Delete rapid/pool/cache", boxLeft + 0.014, boxTop - 0.022, 16, pal.alert);
  controls_.WrapText(RapidCleanupWarningText(EngineUserDataDirectory(client_.settings)), boxLeft + 0.014,
                     boxTop - 0.058, boxWidth - 0.028, 15, pal.highlight, 5);
}

// The selected battle's sync state with its engine's download beside it, and
// each missing item with why it is missing; returns the y below them.
double SyncPage::DrawSelectedBattle(const BattleInfo& battle, const ViewRect& area, double sideButton,
                                    double buttonHeight) {
  const auto& pal = Palette();
  const double left = area.left, right = area.right, bottom = area.bottom;
  const double width = std::max(right - left - 0.024, 0.08);
  double y = area.top;
  const bool ready = battle.syncState == SyncStateReady;
  controls_.WrapText(std::string("Selected battle sync: ") + SyncStateName(battle.syncState), left, y,
                     std::max(width - sideButton - 0.02, 0.08), 15, ready ? pal.brightText : pal.highlight, 1);
  // Offered only when the engine isn't local and its version is known. The sync line above keeps
  // sideButton free at the right whether or not the button appears.
  if (!battle.engineLocal && !battle.engineVersion.empty()) {
    controls_.AddButton("Download engine", right - sideButton, y + 0.016, right, y + 0.016 - buttonHeight,
                        controls_.Actions().downloadEngine, 0);
  }
  // Steps past the taller of the text line and the button, even without a button, so the list
  // below doesn't jump when the button goes away.
  y -= std::max(buttonHeight, controls_.LineStep(20)) + 0.01;
  // Items that no longer fit are left out without a note. The prefix of each item selects the
  // reason shown under it; items with neither prefix get none.
  for (const std::string& missing : battle.missingContent) {
    if (y < bottom + 0.02) break;
    y = controls_.WrapText(missing, left + 0.02, y, std::max(width - 0.02, 0.06), 14, pal.alert, 2) - 0.008;
    // Why a map or game that seems to be here is not (it may name two
    // archives by their paths).
    const std::string* why = StartsWith(missing, "map:")        ? &battle.mapMissingReason
                             : StartsWith(missing, "game/mod:") ? &battle.gameMissingReason
                                                                : nullptr;
    // The room is checked again because the item above may have wrapped to a second line and used
    // it up.
    if (why && !why->empty() && y >= bottom + 0.02)
      y = controls_.WrapText(*why, left + 0.04, y, std::max(width - 0.04, 0.06), 13, pal.text, 6) - 0.008;
  }
  return y;
}

// Works out the line step and button height once, so that the button row and the blocks under it
// use the same measures.
void SyncPage::Draw(double left, double top, double right, double bottom) {
  const auto& pal = Palette();
  const double s = controls_.LineStep(20);
  const double width = std::max(right - left - 0.024, 0.08);
  const double b = std::max(s + 0.016, 0.046);

  controls_.DrawText("Local content", left, top, 18, pal.highlight);
  const auto& db = client_.localContent.Database();
  controls_.DrawText("Scanned paths: " + std::to_string(db.data_dirs.size()), left, top - s - 0.004, 15,
                     pal.brightText);
  controls_.DrawText("Engines: " + std::to_string(db.engines.size()) + "  Maps: " + std::to_string(db.maps.size()) +
                         "  Games/mods: " + std::to_string(db.games.size()),
                     left, top - 2 * s - 0.004, 15, pal.brightText);

  // Leaves room for the heading and the two count lines: with a line step of 0.04 the buttons
  // start 0.146 below the top.
  const double rowTop = top - 3 * s - 0.026;
  const double rowBottom = rowTop - b;
  // At their design places, widened to their captions while the page has room.
  const std::vector<ViewRect> placed =
      FlowControlRow({{left, left + 0.12, controls_.ButtonWidth("Rescan")},
                      {left + 0.134, left + 0.244, controls_.ButtonWidth("Sync")},
                      {left + 0.258, std::min(left + 0.258 + std::clamp(width - 0.258, 0.205, 0.28), right),
                       controls_.ButtonWidth("Clean rapid cache")}},
                     rowTop, rowBottom, 0.014, right);
  // One caption size is chosen for all three buttons, so it has to be worked out from the
  // rectangles as placed, after FlowControlRow may have widened them.
  const int pixels = controls_.RowCaptionPixels(
      {{"Rescan", ViewControls::ButtonCaptionRoom(placed[0].right - placed[0].left)},
       {"Sync", ViewControls::ButtonCaptionRoom(placed[1].right - placed[1].left)},
       {"Clean rapid cache", ViewControls::ButtonCaptionRoom(placed[2].right - placed[2].left)}});
  controls_.AddButton("Rescan", placed[0].left, rowTop, placed[0].right, rowBottom, controls_.Actions().scanLocal, 0,
                      pixels);
  controls_.AddButton("Sync", placed[1].left, rowTop, placed[1].right, rowBottom, controls_.Actions().sync, 0, pixels);
  // These edges serve the button, the hover test and the warning box alike, so the warning answers
  // to exactly the area drawn.
  const double cleanLeft = placed[2].left;
  const double cleanRight = placed[2].right;
  controls_.AddButton("Clean rapid cache", cleanLeft, rowTop, cleanRight, rowBottom, controls_.Actions().rapidCleanup,
                      0, pixels);

  double y = rowBottom - 0.026;
  // The running job's cancel beside its progress, placed as the battle's
  // "Download engine" below, both wide enough for their captions.
  const double sideButton =
      std::max({0.185, controls_.ButtonWidth("Cancel download"), controls_.ButtonWidth("Download engine")});
  // While a job runs, the progress text wraps before the cancel button; otherwise it gets the full
  // width.
  const double besideButton = std::max(width - sideButton - 0.02, 0.08);
  const bool running = client_.contentDownloads.DownloadRunning();
  // Starts at y, so with no status text and no running job this block takes no height.
  double below = y;
  if (!client_.contentDownloads.StatusText().empty()) {
    below = controls_.WrapText("Progress: " + client_.contentDownloads.StatusText(), left, y,
                               running ? besideButton : width, 14, pal.highlight, 2) -
            0.016;
  }
  if (running) {
    controls_.AddButton("Cancel download", right - sideButton, y + 0.016, right, y + 0.016 - b,
                        controls_.Actions().cancelDownload, 0);
    // The smaller y is the lower one, so the next block clears both text and button. From y = 0.5
    // with a button height of 0.056 the button's limit is 0.434; text ending at 0.45 gives way to
    // it.
    below = std::min(below, y - std::max(b, s) - 0.01);
  }
  y = below;

  // With no battle selected the pointer is null, y stays put and the engine manager moves up.
  if (const BattleInfo* battle = client_.battleList.At(client_.battleList.selected))
    y = DrawSelectedBattle(*battle, {left, y, right, bottom}, sideButton, b);

  // Must come before the warning, whose box opens downwards from the button row and may cover
  // these rows.
  DrawEngineManager(left, right, bottom, y);
  // The warning over the page while the pointer rests on the cleanup button.
  if (controls_.Hovered(cleanLeft, rowTop, cleanRight, rowBottom))
    DrawCleanupWarning({cleanLeft, rowTop, cleanRight, rowBottom}, left, right);
}

}  // namespace palvestrine
