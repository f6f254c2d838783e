// The side panel "Map / Battle Options": the selected battle, its map box,
// its content state, the map download bar, the room commands and the users
// of the room the user is in.
#include <algorithm>
#include <string>

#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/pages/room_page.h"
#include "app/lobby_view/side_panel.h"
#include "app/lobby_view/view_controls.h"
#include "app/lobby_view/view_map_box.h"
#include "app/lobby_view/view_palette.h"
#include "app/lobby_window/lobby_actions.h"
#include "framework/core/utf8_text.h"
#include "lobby/client/lobby_client.h"
#include "lobby/session/field_bounds.h"
#include "lobby/session/sync_state.h"

namespace palvestrine {

namespace draw = view_draw;

SidePanel::SidePanel(ViewControls& controls, ViewMapBox& mapBox, const LobbyClient& client)
    : controls_(controls), mapBox_(mapBox), client_(client) {}

void SidePanel::DrawRoomUsers(double left, double right, double bottom, double y) {
  const auto& pal = Palette();
  const double x = left + 0.012;
  controls_.DrawText("Room users", x, y, 13, pal.text);
  // Rows keep at least the view's line step, so a tall font never overlaps them.
  y -= std::max(0.03, controls_.LineStep(13));
  const double memberStep = std::max(0.026, controls_.LineStep(12));
  for (const BattleMember& member : client_.lobbyState.battleMembers) {
    if (y - 0.5 * memberStep < bottom + 0.004) break;
    std::string row(CutField(member.name, 18));
    row += member.spectator ? " spec" : " team " + std::to_string(member.team + 1);
    if (member.ready) row += " ready";
    controls_.DrawFittedText(row, left + 0.018, y, 12, member.ready ? pal.brightText : pal.highlight,
                             right - 0.004 - left - 0.018);
    y -= memberStep;
  }
}

void SidePanel::Draw(double left, double top, double right, double bottom) {
  const auto& pal = Palette();
  controls_.DrawSectionBox(left, top, right, bottom, "Map / Battle Options");
  const double x = left + 0.012;
  // Below the heading by at least a line.
  double y = std::min(top - 0.055, top - 0.02 - controls_.LineStep(14));
  const double t = std::max(right - left - 0.024, 0.05);
  const BattleListModel& list = client_.battleList;
  const BattleInfo* battle = list.At(list.selected);
  if (!battle) {
    mapBox_.Hide();
    // Wrapped to the panel: a narrow window's panel is narrower than a line.
    const double below = controls_.WrapText("No battle selected.", x, y, t, 14, pal.text, 2);
    const double end =
        controls_.WrapText("Select a row in Battles.", x, std::min(y - std::max(0.032, controls_.LineStep(13)), below),
                           t, 13, pal.text, 2);
    const double hostTop = std::min(y - 0.09, end - 0.012);
    controls_.AddButton(controls_.Actions().host, x, hostTop, left + 0.105, hostTop - 0.042);
    return;
  }
  const BattleInfo& b = *battle;
  y = controls_.WrapText(b.title.empty() ? "(untitled battle)" : b.title, x, y, t, 14, pal.highlight, 2);
  y = controls_.WrapText("Host: " + b.founder, x, y - 0.01, t, 13, pal.brightText, 2);
  y -= 0.006;
  if (b.id == client_.room.JoinedBattleId()) {
    y = controls_.WrapText("Allies: " + TeamSizeText(client_.lobbyState.battleMembers), x, y, t, 13, pal.highlight, 1);
    y -= 0.006;
  }
  controls_.DrawText("Map", x, y, 13, pal.text);
  const double boxTop = y - 0.022;
  const double boxLeft = x;
  const double boxRight = right - 0.012;
  const double boxBottom = boxTop - 0.75 * (boxTop - (bottom + 0.3));
  draw::FillRect(boxLeft, boxTop, boxRight, boxBottom, pal.room.sideBox);
  mapBox_.Draw(b, boxLeft, boxTop, boxRight, boxBottom, left, right);

  y = controls_.WrapText("Game: " + b.gameName, x, boxBottom - 0.034, t, 13, b.gameLocal ? pal.brightText : pal.alert,
                         2);
  y = controls_.WrapText("Engine: " + b.engineVersion, x, y - 0.004, t, 13, b.engineLocal ? pal.brightText : pal.alert,
                         2);
  y = controls_.WrapText(std::string("Sync: ") + SyncStateName(b.syncState), x, y - 0.004, t, 13,
                         b.syncState == 1 ? pal.brightText : pal.highlight, 2);
  y -= 0.018;
  // Only the download of this battle's map: another map's bar would pass
  // for this one.
  if (const int p = client_.contentDownloads.Progress().mapPercent;
      p >= 0 && client_.contentDownloads.MapPercentIsFor(b.mapName)) {
    // A failed download shows a full red bar until it starts again.
    const bool failed = client_.contentDownloads.Progress().mapFailed;
    controls_.DrawText("Map download", x + 0.006, y + 0.01, 12, pal.text);
    controls_.DrawText(failed ? std::string("failed") : std::to_string(p) + "%", right - 0.072, y + 0.01, 12,
                       pal.highlight);
    controls_.DrawDownloadTrack(x, y - 0.016, right - 0.012, y - 0.042, failed ? 100 : p);
    y -= 0.086;
  }

  DrawRoomUsers(left, right, bottom, DrawCommands(b.id, left, right, y) - 0.064);
}

double SidePanel::DrawCommands(int battleId, double left, double right, double y) {
  // Buttons widen to hold their captions, within the panel. They act on the
  // battle shown: the room's actions (Leave, Launch, Ready, Spectate) only
  // while it is the room the player is in or joining, Join only while it
  // is another.
  const double x = left + 0.012;
  const double limit = right - 0.012;
  const LobbyActions& actions = controls_.Actions();
  if (client_.room.IsRoomBattle(battleId)) {
    controls_.AddButtonRow({{actions.leave, x, left + 0.09}, {actions.launch, left + 0.1, left + 0.205}}, y, y - 0.04,
                           0.01, limit);
    y -= 0.052;
    controls_.AddButtonRow({{actions.ready, x, left + 0.1},
                            {actions.spectate, left + 0.11, left + 0.22},
                            {actions.sync, left + 0.23, left + 0.3}},
                           y, y - 0.04, 0.01, limit);
  } else {
    controls_.AddButtonRow({{actions.join, x, left + 0.09}, {actions.sync, left + 0.1, left + 0.185}}, y, y - 0.04,
                           0.01, limit);
  }
  // A listed battle is always selected, so hosting needs its button here
  // too, not only in the panel of an empty list.
  y -= 0.052;
  controls_.AddButtonRow({{actions.host, x, left + 0.105}}, y, y - 0.04, 0.01, limit);
  return y;
}

}  // namespace palvestrine
