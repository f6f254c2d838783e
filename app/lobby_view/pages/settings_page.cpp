// The Settings page: the settings that matter for connecting and for content,
// the engine and pr-downloader in use, the rapid repository choice and the
// "Unready on game end" toggle.
#include <algorithm>
#include <string>

#include "app/lobby_view/pages/settings_page.h"

#include "app/lobby_view/display_texts.h"
#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/view_controls.h"
#include "app/lobby_view/view_palette.h"
#include "app/lobby_window/lobby_actions.h"
#include "lobby/client/lobby_client.h"
#include "lobby/downloads/mirror_url.h"
#include "lobby/downloads/rapid_master.h"

namespace palvestrine {

namespace draw = view_draw;

// Draws the settings as one column of captions and values from the top down, followed by the
// repository choice, the game-end toggle and a line about saving. Draw sets up state_.rows first,
// and DrawRow then reads its area and lowers its running y, so the order of calls is the order on
// screen. Values come from the client by const reference, and changes go out through the actions
// attached to the controls. Both constructor references are kept, so their objects must outlive
// the page.
SettingsPage::SettingsPage(ViewControls& controls, const LobbyClient& client) : controls_(controls), client_(client) {}

void SettingsPage::DrawRow(const std::string& caption, const std::string& value, int maxLines, bool stacked) {
  const auto& pal = Palette();
  SettingsPageState::Rows& r = state_.rows;
  // y falls towards the bottom, so this is the room left. A skipped row leaves y alone, which
  // makes the following rows skip as well, while later blocks that need less room can still
  // appear.
  if (r.y < r.area.bottom + 0.12) return;
  const std::string shown = value.empty() ? "(empty)" : value;
  const double width = r.area.right - r.area.left;
  if (stacked) {
    controls_.DrawText(caption, r.area.left, r.y, 15, pal.highlight);
    r.y -= controls_.LineStep(20) + 0.004;
    // The caption is already drawn and y already lowered here, so a value without room is dropped
    // but its caption stays.
    if (r.y >= r.area.bottom + 0.1)
      r.y = controls_.WrapText(shown, r.area.left + 0.022, r.y, std::max(width - 0.047, 0.07), 15, pal.brightText,
                               maxLines) -
            0.03;
    return;
  }
  // The value column starts at 30% of the width within limits: a width of 0.8 gives 0.24, 0.6
  // gives 0.18 raised to 0.205, and 1.0 gives 0.3 cut to 0.27.
  const double valueX = r.area.left + std::clamp(0.3 * width, 0.205, 0.27);
  const double labelY =
      controls_.WrapText(caption, r.area.left, r.y, std::max(valueX - r.area.left - 0.024, 0.07), 15, pal.highlight, 1);
  const double valueY = controls_.WrapText(shown, valueX, r.y, std::max(r.area.right - valueX - 0.025, 0.08), 15,
                                           pal.brightText, maxLines);
  // The next row starts below the lower of the two texts, so a wrapped value isn't overwritten.
  r.y = std::min(labelY, valueY) - 0.026;
}

void SettingsPage::Draw(double left, double top, double right, double bottom) {
  const Settings& s = client_.settings;
  const auto& pal = Palette();
  controls_.DrawText("Settings", left, top, 18, pal.alert);
  state_.rows = {{left, top, right, bottom}, top - 0.06};
  // A reference, not a copy: the blocks below that move y directly and the DrawRow calls share one
  // position.
  double& y = state_.rows.y;

  const std::string engine = DefaultEngineDisplayText(s, client_.localContent.Database());
  // The search walks engine folders: found again only when what it depends
  // on changes, a scan finished, or the page is opened again.
  const std::string key =
      s.pr_downloader_executable + '\n' + s.engine_executable + '\n' + std::to_string(client_.localContent.Revision());
  const std::string& prDownloader = state_.prDownloaderText.Get(key, static_cast<double>(draw::ClockMs()) / 1000.0,
                                                                [&s] { return PrDownloaderDisplayText(s); });

  DrawRow("Server:", s.server_host + ":" + std::to_string(s.server_port), 1, false);
  DrawRow("Username:", s.username, 1, false);
  DrawRow("Spring binary:", engine, 3, true);
  DrawRow("pr-downloader binary:", prDownloader, 3, true);
  DrawRow("Script directory:", DisplayPath(s.script_directory), 3, true);
  // Addresses are shown without the credentials they may carry.
  DrawRow("Map mirror:", MirrorAddressDisplayText(s.map_mirror_url, "map mirror"), 4, true);
  DrawRow("Engine mirror:", MirrorAddressDisplayText(s.engine_mirror_url, "engine mirror"), 4, true);

  // Any stored source other than exactly "dovrak" shows the first choice as selected.
  const bool dovrak = s.rapid_repo_source == "dovrak";
  if (y >= bottom + 0.13) {
    controls_.DrawText("Rapid repo:", left, y, 15, pal.highlight);
    y -= controls_.LineStep(20) + 0.006;
    controls_.AddChoice({"SpringRTS", "Dovrak"}, dovrak ? 1 : 0, left + 0.022, y + 0.012,
                        std::min(right - 0.025, left + 0.492), y - 0.04, controls_.Actions().rapidRepo);
    y -= 0.096;
  }
  // What the sync worker hands pr-downloader.
  const RapidMaster master = RapidMasterForTool(s);
  // An address that cannot be used is handed to no one.
  const std::string rapid =
      !master.problem.empty() ? master.url + " (" + master.problem + ")"
      : master.url.empty()    ? "(default pr-downloader repo)"
                              : "PRD_RAPID_REPO_MASTER=" + master.url +
                                 (master.credentialKept ? std::string(" (") + kRapidMasterCredentialKept + ")" : "");
  // The problem is tested before the empty address, so a refused address appears with its reason
  // and never as the environment assignment.
  DrawRow("Rapid env:", rapid, 3, true);

  // With y at bottom + 0.1, the rows (0.12) and the repository choice (0.13) are skipped, but the
  // toggle (0.07) is drawn. It leaves 0.032, just enough for the saving line's 0.03.
  if (y >= bottom + 0.07) {
    const std::string unready = "Unready on game end";
    controls_.AddToggle(unready, s.unready_on_game_end, left, y + 0.01,
                        std::min(right, left + std::max(0.26, controls_.ToggleWidth(unready))), y - 0.034,
                        controls_.Actions().unreadyOnGameEnd);
    y -= 0.068;
  }
  // A save problem replaces the usual note and turns it to the alert colour; the settings file's
  // path is shown in both cases.
  const std::string& unsaved = client_.settingsSaveProblem;
  if (y >= bottom + 0.03)
    controls_.WrapText(unsaved.empty() ? "Settings are saved in " + SettingsFilePath().string()
                                       : unsaved + " (" + SettingsFilePath().string() + ")",
                       left, y, std::max(right - left - 0.018, 0.06), 13, unsaved.empty() ? pal.text : pal.alert, 2);
}

}  // namespace palvestrine
