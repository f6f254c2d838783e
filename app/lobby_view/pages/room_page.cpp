// The Room page: the shown battle's header band, the member table, the split
// handle, the own status bar, the battle chat, the right column and, on top,
// the open dropdown list; plus the content chip and the faction badge.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/pages/room_page.h"
#include "app/lobby_view/view_controls.h"
#include "app/lobby_view/view_icons.h"
#include "app/lobby_view/view_map_box.h"
#include "app/lobby_view/view_palette.h"
#include "app/lobby_view/view_selection.h"
#include "app/lobby_window/lobby_actions.h"
#include "app/lobby_window/view_commands.h"
#include "app/lobby_window/window_view.h"
#include "framework/core/ascii_text.h"
#include "framework/core/utf8_text.h"
#include "framework/render/gl_color.h"
#include "lobby/client/lobby_client.h"
#include "lobby/client/room/colour_palette.h"
#include "lobby/session/field_bounds.h"
#include "lobby/session/name_keys.h"

namespace draw = palvestrine::view_draw;
using palvestrine::BattleInfo;
using palvestrine::ViewAction;

namespace {

// The first `bytes` bytes of a text, never cutting a character.
std::string Cut(const std::string& text, size_t bytes) { return std::string(palvestrine::CutField(text, bytes)); }

// The colour is packed as 0xRRGGBB and drawn fully opaque. Each byte is shifted down, masked and
// divided by 255, so 0xFF8000 becomes 1.0, about 0.502 and 0.0.
void FillRgb(double x1, double y1, double x2, double y2, int rgb) {
  draw::FillRect(x1, y1, x2, y2, static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
                 static_cast<float>((rgb >> 8) & 0xFF) / 255.0f, static_cast<float>(rgb & 0xFF) / 255.0f, 1.0f);
}

// The frame of a dropdown list: shadow, body and borders.
void DropdownFrame(double left, double top, double right, double bottom, const GLColor* shadow) {
  const auto& pal = palvestrine::Palette();
  // The shadow goes first and reaches 0.004 past the body on every side, so only its rim stays
  // visible once the body covers it. Y grows upwards here, which is why the top edge adds and the
  // bottom edge subtracts.
  draw::FillRect(left - 0.004, top + 0.004, right + 0.004, bottom - 0.004, shadow);
  draw::FillRect(left, top, right, bottom, pal.menus.menuFill);
  draw::Line(left, top, right, top, pal.accent, 1.3);
  draw::Line(left, bottom, right, bottom, pal.accent, 1.3);
  draw::Line(left, top, left, bottom, pal.accent, 1.0);
  draw::Line(right, top, right, bottom, pal.accent, 1.0);
}

// One dropdown entry's fill and its separator along the bottom.
void DropdownEntry(double left, double top, double right, double bottom, bool selected) {
  if (selected) {
    draw::FillRect(left, top, right, bottom, palvestrine::Palette().menus.ownRow);
  } else {
    draw::FillRect(left, top, right, bottom, palvestrine::Palette().menus.menuEntry);
  }
  // The separator follows the fill, which would otherwise cover its upper half.
  draw::Line(left, bottom, right, bottom, palvestrine::Palette().menus.menuSeparator, 1.0);
}

}  // namespace

namespace palvestrine {

// A passing check wins whatever the detail says. Otherwise a detail that is empty or only blanks
// gives "?", as there is no name to judge, and any other detail gives "NO". DrawSyncChip picks its
// colours by the first character of this text, so a new status word must not begin with '?' by
// accident.
const char* SyncChipStatus(const std::string& detail, bool ok) {
  if (ok) return "OK";
  return AsciiTrim(detail).empty() ? "?" : "NO";
}

// A lost connection hides the receive time altogether. The text rounds down while the stale test
// uses the exact value: 35.0 seconds is still fresh, but 35.4 shows "Net RX 35s" and is already
// stale.
RoomNetworkLine RoomNetworkText(bool connected, double secondsSinceReceive) {
  if (!connected) return {"Net down", RoomNetworkLine::kDown};
  // Infinity and NaN must be caught before the cast below, because converting them to an integer
  // is undefined.
  if (std::isinf(secondsSinceReceive) || std::isnan(secondsSinceReceive)) return {"Net RX ?", RoomNetworkLine::kFresh};
  // A negative age counts as zero seconds.
  const auto whole = static_cast<long long>(std::max(std::floor(secondsSinceReceive), 0.0));
  return {"Net RX " + std::to_string(whole) + "s",
          secondsSinceReceive > 35.0 ? RoomNetworkLine::kStale : RoomNetworkLine::kFresh};
}

// The result is never empty, so the side menu has at least one row, and index 0 can be chosen even
// before any side names are there.
std::vector<std::string> SideMenuEntries(const std::vector<std::string>& sides) {
  if (sides.empty()) return {"Side 0"};
  return sides;
}

// Counts the players of each ally and joins the counts in ascending ally order, because the map is
// sorted. Three players in ally 0 and one in ally 2 give "3v1": empty allies leave no gap and the
// ally numbers are not shown. Spectators and members with a negative ally are left out, and with
// nobody left the text is "0".
std::string TeamSizeText(const IndexedList<BattleMember, true>& members) {
  std::map<int, int> players;
  for (const BattleMember& member : members) {
    if (!member.spectator && member.ally >= 0) ++players[member.ally];
  }
  if (players.empty()) return "0";
  std::string text;
  for (const auto& [ally, count] : players) {
    if (!text.empty()) text += "v";
    text += std::to_string(count);
  }
  return text;
}

RoomPage::RoomPage(ViewControls& controls, ViewSelection& selection, ViewMapBox& mapBox, ViewIcons& icons,
                   const LobbyClient& client, const LobbyWindowShown& shown, const ViewCommands& commands)
    : controls_(controls),
      selection_(selection),
      mapBox_(mapBox),
      icons_(icons),
      client_(client),
      shown_(shown),
      commands_(commands) {}

// A battle is identified by its id, founder, chat room serial and whether it is the joined one, so
// joining the battle that was merely selected also counts as a change. Without a battle the
// default value is stored, and on the first call there is nothing to compare with, so nothing is
// reset.
void RoomPage::FollowShownBattle(const BattleInfo* battle) {
  RoomPageState::ShownBattle now;
  if (battle)
    now = {battle->id, battle->founder, client_.room.ChatRoomSerial(), client_.room.JoinedBattleId() == battle->id};
  // The comparison has to come before the next line overwrites the remembered battle.
  const bool another = state_.shownBattle && *state_.shownBattle != now;
  state_.shownBattle = now;
  if (!another) return;
  // A menu opened for the last battle would change the own status in this
  // one; its lists start over at their newest rows.
  state_.dropdownOpen = false;
  state_.dropdownMenu = ViewAction::None;
  state_.chatScroll = {};
  state_.membersScroll = {};
}

// Lays out the page from the top edge down and draws its parts in order. The dropdown comes last
// because it lies over the other parts.
void RoomPage::Draw(double left, double top, double right, double bottom, double columnBottom) {
  selection_.ClearLines();
  // The joined battle while it is listed, else the selected row.
  const BattleInfo* shown = client_.listing.CurrentBattle();
  // This runs before the early return below, so that losing the shown battle also closes an open
  // menu, and before any drawing, so that no part uses the last battle's scroll positions.
  FollowShownBattle(shown);
  if (!shown) {
    mapBox_.Hide();
    controls_.DrawText("Join or select a battle in the Battles tab.", left, top, 16, palvestrine::Palette().text);
    return;
  }
  // A copy: the page's commands may change the battle list under it.
  const BattleInfo battle = *shown;
  // The right column gives the member table room in a window narrower than
  // 1280 pixels, where the table's captions and names would not fit.
  const double narrow = std::min(1.0, draw::ScreenWidth() / 1280.0);
  // The column takes 34% of the page width within fixed limits. A page 1.9 wide gives 0.646, held
  // to 0.62, in a window of 1280 pixels or more; at 960 pixels the factor 0.75 makes it about
  // 0.485. A window width of zero leaves the share unscaled.
  const double c = std::clamp(0.34 * (right - left) * (draw::ScreenWidth() > 0 ? narrow : 1.0), 0.46, 0.62);
  Geometry g{};
  g.left = left;
  g.top = top;
  g.right = right;
  g.bottom = bottom;
  // The right edge of everything left of the column, with a gap of 0.014 between them.
  g.r1 = right - c - 0.014;
  g.width = g.r1 - 0.022 - left;
  const double lowest = bottom + 0.284;
  // The split fraction counts from the bottom edge upwards. With top 0.8 and bottom -0.8, a
  // fraction of 0.5 puts the split at 0.0, within the limits -0.516 and 0.615. On a page lower
  // than 0.469 the upper limit would fall below the lower one, which std::clamp does not allow, so
  // it is raised to meet it.
  g.split =
      std::clamp(bottom + std::max(top - bottom, 0.001) * state_.splitFraction, lowest, std::max(top - 0.185, lowest));
  DrawHeader(battle, g);
  DrawMembers(g);
  DrawSplitHandle(g);
  DrawStatusBar(g);
  DrawChat(battle, g);
  // The column ends at the higher of the two bottom edges.
  DrawColumn(battle, c, top, right, std::max(bottom, columnBottom));
  DrawDropdown();
}

// The left half of the band holds the title above the host. From xc on, the upper line holds the
// player count, spectator count and network text, and the lower one the running state and the sync
// chips. Texts on the upper line are measured so that a long one pushes the next to the right.
void RoomPage::DrawHeader(const BattleInfo& battle, const Geometry& g) {
  const auto& pal = palvestrine::Palette();
  const double left = g.left;
  const double top = g.top;
  draw::FillRect(left, top - 0.004, g.r1, top - 0.088, pal.room.roomHeader);
  draw::Line(left, top - 0.004, g.r1, top - 0.004, pal.accent, 1.0);
  draw::Line(left, top - 0.088, g.r1, top - 0.088, pal.accent, 1.0);
  const double textLeft = left + 0.01;
  // Two lines in the band, at least a line step apart.
  const double upperY = top - 0.026;
  // The host line normally sits 0.065 below the top; it moves further down only when a line of
  // size 12 needs more than 0.039.
  const double lowerY = std::min(top - 0.065, upperY - controls_.LineStep(12));
  const double xc = left + 0.485 * g.width;
  // The title and the host share the band's left half with nothing else.
  const double leftRoom = std::max(xc - controls_.CellWidth(14) / 2 - textLeft, 0.0);
  // The limit is in bytes, so a title in a multi-byte script keeps fewer than 36 characters.
  const std::string title = Cut(battle.title.empty() ? "(untitled battle)" : battle.title, 36);
  controls_.DrawFittedText(title, textLeft, upperY, 14, pal.highlight, leftRoom);
  // The prefix takes 5 of the 28 bytes, which leaves 23 for the founder's name.
  const std::string host = Cut("Host " + battle.founder, 28);
  controls_.DrawFittedText(host, textLeft, lowerY, 12, pal.brightText, leftRoom);

  int players = 0;
  int specs = 0;
  for (const palvestrine::BattleMember& member : client_.lobbyState.battleMembers) {
    if (member.spectator) {
      ++specs;
    } else {
      ++players;
    }
  }
  const std::string playerText =
      "Players " + std::to_string(players) + "/" + std::to_string(std::max(battle.maxPlayers, 0));
  controls_.DrawText(playerText, xc, upperY, 12, pal.brightText);
  // The counts follow one another when their texts are wider than the slots.
  const double specX = std::max(xc + 0.27, xc + controls_.TextWidth(playerText, 12) + 0.012);
  const std::string specText = "Specs " + std::to_string(specs);
  controls_.DrawText(specText, specX, upperY, 12, pal.text);
  const bool running = client_.listing.CurrentBattleRunning();
  controls_.DrawText(running ? "Running" : "Idle", xc, lowerY, 12, running ? pal.brightText : pal.text);

  const double netX = std::max(xc + 0.392, specX + controls_.TextWidth(specText, 12) + 0.012);
  // The room may shrink to zero after wide counts, but must not turn negative.
  const double netRoom = std::max(g.r1 - 0.006 - netX, 0.0);
  const palvestrine::RoomNetworkLine netLine =
      palvestrine::RoomNetworkText(client_.lobbyState.connected, client_.connection.SecondsSinceReceive());
  const std::string& net = netLine.text;
  const GLColor* netColour = netLine.tone == palvestrine::RoomNetworkLine::kDown    ? pal.alert
                             : netLine.tone == palvestrine::RoomNetworkLine::kStale ? pal.highlight
                                                                                    : pal.brightText;
  controls_.DrawFittedText(net, netX, upperY, 12, netColour, netRoom);

  // The chips widen to hold their texts, within the band.
  const double chipY = lowerY;
  // This has to build the same text as DrawSyncChip, since the chip widths are measured from it.
  auto chipText = [](const char* name, const std::string& detail, bool ok) {
    return std::string(name) + " " + palvestrine::SyncChipStatus(detail, ok);
  };
  // Each entry gives a chip's usual left and right edge and the width its text needs, with 0.01
  // for the insets. The row must end 0.006 before the band's right edge.
  const std::vector<palvestrine::ViewRect> chips = palvestrine::FlowControlRow(
      {{xc + 0.11, xc + 0.196,
        controls_.TextWidth(chipText("Eng", battle.engineVersion, battle.engineLocal), 10) + 0.01},
       {xc + 0.204, xc + 0.29, controls_.TextWidth(chipText("Mod", battle.gameName, battle.gameLocal), 10) + 0.01},
       {xc + 0.298, xc + 0.384, controls_.TextWidth(chipText("Map", battle.mapName, battle.mapLocal), 10) + 0.01}},
      0.0, 0.0, 0.008, g.r1 - 0.006);
  DrawSyncChip("Eng", battle.engineVersion, battle.engineLocal, chips[0].left, chipY, chips[0].right);
  DrawSyncChip("Mod", battle.gameName, battle.gameLocal, chips[1].left, chipY, chips[1].right);
  DrawSyncChip("Map", battle.mapName, battle.mapLocal, chips[2].left, chipY, chips[2].right);
  // The caption begins at the usual place of the network text above it, or just after the Map chip
  // when the chips have spread beyond that.
  if (client_.room.RejoinPending()) {
    controls_.DrawCaption("Restoring", std::max(xc + 0.392, chips[2].right + 0.008), lowerY, 12, pal.alert,
                          g.r1 - 0.006 - std::max(xc + 0.392, chips[2].right + 0.008));
  }
}

void RoomPage::DrawSyncChip(const std::string& name, const std::string& detail, bool ok, double x, double y,
                            double right) {
  const auto& pal = palvestrine::Palette();
  const std::string status = palvestrine::SyncChipStatus(detail, ok);
  const std::string text = name + " " + status;
  // The alert colour is the one a missing item keeps; the other two cases replace it.
  const GLColor* colour = pal.alert;
  if (ok) {
    draw::FillRect(x, y + 0.011, right, y - 0.011, pal.room.chipOk);
    colour = pal.brightText;
  } else if (status[0] == '?') {
    draw::FillRect(x, y + 0.011, right, y - 0.011, pal.room.chipUnknown);
    colour = pal.text;
  } else {
    draw::FillRect(x, y + 0.011, right, y - 0.011, pal.room.chipMissing);
  }
  // The text starts 0.006 inside the chip and must end 0.002 before its right edge.
  controls_.DrawFittedText(text, x + 0.006, y, 10, colour, right - x - 0.008);
}

// The handle and track rectangles are stored on every draw, so they follow the split, while the
// visible grip appears only in transform edit mode.
void RoomPage::DrawSplitHandle(const Geometry& g) {
  const double s = g.split;
  state_.splitterHandle = {g.left, s + 0.022, g.r1, s - 0.01};
  state_.splitterTrack = {g.left, g.top, g.r1, g.bottom};
  if (!draw::Frame().transformEdit) return;
  const auto& pal = palvestrine::Palette();
  draw::Line(g.left, s + 0.006, g.r1, s + 0.006, pal.highlight, 1.4);
  const double mid = (g.left + g.r1) / 2;
  draw::Line(mid - 0.04, s + 0.015, mid + 0.04, s + 0.015, pal.highlight, 1.2);
  draw::Line(mid - 0.04, s - 0.003, mid + 0.04, s - 0.003, pal.highlight, 1.2);
}

// Shows the player's own number as a button that opens a menu. While the host still has an edit to
// confirm, the same number stands in a plain box without an action, so no further change can be
// started from here. The text size and position apply to that plain box only.
void RoomPage::DrawOwnNumberBox(int number, double left, double top, double right, double bottom, ViewAction action,
                                int textSize, double textX) {
  const std::string text = std::to_string(number);
  if (!client_.room.EditAwaitingHost()) {
    controls_.AddButton(text, left, top, right, bottom, action, 0);
    return;
  }
  const auto& pal = palvestrine::Palette();
  draw::FillRect(left, top, right, bottom, pal.room.waitingBox);
  draw::Line(left, top, right, top, pal.accent, 1.0);
  draw::Line(left, bottom, right, bottom, pal.accent, 1.0);
  controls_.DrawText(text, textX, (top + bottom) / 2 + 0.006, textSize, pal.text);
}

void RoomPage::DrawStatusBar(const Geometry& g) {
  const auto& pal = palvestrine::Palette();
  const double left = g.left;
  // The bar is 0.04 high and sits just above the split, so it moves with the handle.
  const double tb = g.split + 0.058;
  const double bb = g.split + 0.018;
  const double ym = (tb + bb) / 2 + 0.006;
  // Every control keeps its place and width, and moves right only when the
  // label or control before it needs the room (a wide font).
  auto after = [](double place, double previousEnd) { return std::max(place, previousEnd + 0.006); };
  // Labels centred on the bar.
  const double labelY = (tb + bb) / 2;
  controls_.DrawText("Team", left, labelY, 13, pal.text);
  // With a label 0.06 wide the box moves from left + 0.05 to left + 0.066; a label of 0.04 leaves
  // it in place.
  const double team = after(left + 0.05, left + controls_.TextWidth("Team", 13));
  // Team and ally are counted from zero internally and shown from one, as in the dropdown list.
  DrawOwnNumberBox(client_.room.LocalTeam() + 1, team, tb, team + 0.045, bb, ViewAction::TeamMenu, 14, team + 0.008);
  const double allyText = after(left + 0.108, team + 0.052);
  controls_.DrawText("Ally", allyText, labelY, 13, pal.text);
  const double ally = after(left + 0.15, allyText + controls_.TextWidth("Ally", 13));
  DrawOwnNumberBox(client_.room.LocalAlly() + 1, ally, tb, ally + 0.045, bb, ViewAction::AllyMenu, 14, ally + 0.008);

  const double sideText = after(left + 0.21, ally + 0.054);
  controls_.DrawText("Side", sideText, labelY, 13, pal.text);
  const double side = after(left + 0.255, sideText + controls_.TextWidth("Side", 13));
  // The button has no caption of its own. The badge and the side name are drawn over it, so it
  // must come first.
  controls_.AddButton("", side, tb, side + 0.11, bb, ViewAction::SideMenu, 0);
  const std::string sideLabel = client_.room.LocalSideLabel();
  icons_.DrawFactionBadge(sideLabel, side + 0.005, tb - 0.006, side + 0.029, bb + 0.006);
  controls_.DrawFittedText(Cut(sideLabel, 8), side + 0.037, ym, 12, pal.brightText, 0.069);

  // Controls widen to hold their captions whole.
  const double choice = after(left + 0.385, side + 0.124);
  // The two segments are equally wide, so the control needs twice the width of the wider caption's
  // segment.
  const double choiceWidth = std::max(0.18, 2 * controls_.ChoiceSegmentWidth({"Player", "Spec"}));
  controls_.AddChoice({"Player", "Spec"}, client_.room.LocalSpectator() ? 1 : 0, choice, tb, choice + choiceWidth, bb,
                      controls_.Actions().playOrSpec);
  const double ready = after(left + 0.58, choice + choiceWidth + 0.009);
  const double readyWidth = std::max(0.14, controls_.ToggleWidth("Ready"));
  controls_.AddToggle("Ready", client_.room.LocalReady(), ready, tb, ready + readyWidth, bb,
                      controls_.Actions().toggleReady);
  const double autoLaunch = after(left + 0.735, ready + readyWidth + 0.009);
  const double autoWidth = std::max(0.09, controls_.ToggleWidth("Auto"));
  controls_.AddToggle("Auto", client_.autohost.AutoLaunchOnStart(), autoLaunch, tb, autoLaunch + autoWidth, bb,
                      controls_.Actions().autoLaunch);
  const double start = after(left + 0.835, autoLaunch + autoWidth + 0.004);
  // At most its design width beyond what its caption needs, and no wider
  // than leaves the team sizes their room after it.
  const std::string allies = "Allies " + palvestrine::TeamSizeText(client_.lobbyState.battleMembers);
  const double alliesWidth = controls_.TextWidth(allies, 13);
  const double startWidth = std::max(0.07, controls_.ButtonWidth("Start"));
  // The button would like to end at start + 0.1, gives way to the team sizes, but never gets
  // narrower than its caption. With start 0.40, right edge 0.55, team sizes 0.09 wide and a
  // caption width of 0.07, the room rule gives 0.422 and the caption raises it to 0.47. The team
  // sizes would then end at 0.578, past 0.546, so they go above the bar.
  const double e = std::max(std::min(g.r1 - std::max(0.128, alliesWidth + 0.022), start + 0.1), start + startWidth);
  controls_.AddButton(controls_.Actions().start, start, tb, e, bb);

  // The strip behind the team sizes is left out when the button already reaches the right end.
  if (e + 0.01 < g.r1) {
    draw::FillRect(e + 0.01, tb, g.r1, bb, pal.room.statusBar);
    draw::Line(e + 0.01, tb, g.r1, tb, pal.accent, 1.0);
    draw::Line(e + 0.01, bb, g.r1, bb, pal.accent, 1.0);
  }
  // Where the bar has no room left for them, the team sizes stand above its
  // right end, between the member table and the bar.
  if (e + 0.018 + alliesWidth <= g.r1 - 0.004)
    controls_.DrawCaption(allies, e + 0.018, ym, 13, pal.highlight, g.r1 - 0.004 - (e + 0.018));
  else
    controls_.DrawCaption(allies, g.r1 - 0.004 - alliesWidth, g.split + 0.084, 13, pal.highlight, alliesWidth + 0.002);
}

// Draws the open menu at the stored position and adds a click region for each entry. The regions
// share the menu's action and differ only in the index they carry.
void RoomPage::DrawDropdown() {
  if (!state_.dropdownOpen) return;
  const auto& pal = palvestrine::Palette();
  const double left = state_.dropdown.left;
  const double top = state_.dropdown.top;
  const ViewAction menu = state_.dropdownMenu;
  // The entries hold the choice's action; it closes the menu (pointer.cpp).
  const Action* choose = MenuAction();
  // A menu without an action draws nothing, as its entries could not do anything.
  if (!choose) return;
  if (menu == ViewAction::TeamMenu || menu == ViewAction::AllyMenu) {
    // Hidden (and not clickable) while the host has an edit to confirm.
    if (client_.room.EditAwaitingHost()) return;
    const bool team = menu == ViewAction::TeamMenu;
    const int own = team ? client_.room.LocalTeam() : client_.room.LocalAlly();
    // The list may be wider than the box that opened it, which is only 0.045 wide.
    const double right = left + std::max(state_.dropdown.right - left, 0.072);
    // Entries at least a line apart, the list kept inside the window.
    const double entryStep = std::max(0.03, controls_.LineStep(13));
    const double listTop = std::min(top, -1.0 + 0.01 + 16 * entryStep);
    DropdownFrame(left, listTop, right, listTop - 16 * entryStep, pal.menus.menuShadow);
    controls_.MarkDumpArea("menu", left, listTop, right, listTop - 16 * entryStep);
    for (int i = 0; i < 16; ++i) {
      const double entryTop = listTop - entryStep * i;
      const double entryBottom = listTop - entryStep * (i + 1);
      DropdownEntry(left, entryTop, right, entryBottom, i == own);
      controls_.DrawText(std::to_string(i + 1), left + 0.014, (entryTop + entryBottom) / 2, 13,
                         i == own ? pal.highlight : pal.brightText);
      // The region carries the zero-based index while the label shows one more, so clicking "3"
      // passes 2.
      controls_.AddRegion({left, entryTop, right, entryBottom, *choose, i, {}});
    }
  } else if (menu == ViewAction::SideMenu) {
    const std::vector<std::string> entries = palvestrine::SideMenuEntries(client_.room.SideList());
    const double right = left + std::max(state_.dropdown.right - left, 0.17);
    // The list grows with the number of sides: five entries make it 0.2 high.
    const double bottom = top - 0.04 * static_cast<double>(entries.size());
    DropdownFrame(left, top, right, bottom, pal.menus.menuShadowDark);
    controls_.MarkDumpArea("menu", left, top, right, bottom);
    for (size_t i = 0; i < entries.size(); ++i) {
      const double entryTop = top - 0.04 * static_cast<double>(i);
      const double entryBottom = entryTop - 0.04;
      // An own side beyond the end of the list leaves every entry unmarked.
      const bool selected = static_cast<int>(i) == client_.room.LocalSide();
      DropdownEntry(left, entryTop, right, entryBottom, selected);
      icons_.DrawFactionBadge(entries[i], left + 0.007, entryTop - 0.005, left + 0.039, entryBottom + 0.005);
      const std::string name = Cut(entries[i], 18);
      controls_.DrawFittedText(name, left + 0.05, entryTop - 0.014, 13, selected ? pal.highlight : pal.brightText,
                               right - 0.004 - (left + 0.05));
      controls_.AddRegion({left, entryTop, right, entryBottom, *choose, static_cast<int>(i), {}});
    }
  } else if (menu == ViewAction::ColourMenu) {
    DropdownFrame(left, top, left + 0.16, top - 0.16, pal.menus.menuShadowDark);
    for (int i = 0; i < 16; ++i) {
      // The sixteen colours fill a grid of four by four, row by row. Index 6 falls in column 2 of
      // row 1, so its cell starts at left + 0.08 and top - 0.04.
      const double cellLeft = left + 0.04 * (i % 4);
      const double cellTop = top - 0.04 * (i / 4);
      const double cellRight = cellLeft + 0.04;
      const double cellBottom = cellTop - 0.04;
      // The palette must hold at least sixteen colours, as the index is not checked here.
      const int rgb = palvestrine::LobbyColourPalette[static_cast<size_t>(i)];
      FillRgb(cellLeft + 0.006, cellTop - 0.006, cellRight - 0.006, cellBottom + 0.006, rgb);
      // The mark needs an exact match, so an own colour outside the palette marks no cell.
      if (rgb == client_.room.LocalColour()) {
        draw::Line(cellLeft + 0.004, cellTop - 0.004, cellRight - 0.004, cellTop - 0.004, pal.highlight, 1.5);
      }
      // The whole cell is clickable, including the margin around the swatch, and it passes the
      // palette index rather than the colour value.
      controls_.AddRegion({cellLeft, cellTop, cellRight, cellBottom, *choose, i, {}});
    }
  }
}

}  // namespace palvestrine
