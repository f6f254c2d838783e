// The room page's right column headless: the regions it records (missing
// content, votes, room buttons), where the map box goes, and the battle
// options it lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/palvestrine_view.h"
#include "app/lobby_view/room_column.h"
#include "tests/app/lobby_view/view_fixture.h"
#include "tests/support/room_lines.h"

using palvestrine::BattleOptionRow;
using palvestrine::ViewHitRegion;

namespace {

class RoomColumnTest : public LobbyViewTest {
 protected:
  RoomColumnTest() {
    battle.id = 7;
    battle.mapName = "Dune Crossing";
    battle.gameName = "Velmarch 1.0";
    battle.engineVersion = "106.0";
  }
  // The column alone, as the room page draws it: width c ending at `right`.
  void Draw(double top = 1.0, double bottom = -1.0) {
    view->hitRegions.clear();
    view->roomPage.DrawColumn(battle, c, top, right, bottom);
  }
  std::vector<std::string> Actions() const {
    std::vector<std::string> names;
    for (const ViewHitRegion& r : view->hitRegions) names.push_back(r.action.Name());
    return names;
  }
  palvestrine::BattleInfo battle;
  const double c = 0.8;
  const double right = 0.95;
};

std::vector<std::string> Labels(const std::vector<BattleOptionRow>& rows) {
  std::vector<std::string> labels;
  for (const BattleOptionRow& row : rows) labels.push_back(row.label + "=" + row.value);
  return labels;
}

}  // namespace

TEST_F(RoomColumnTest, MissingContentButtonsThenRoomButtonsInOrder) {
  battle.missingContent = {"engine: 105.1", "map: Dune Crossing", "game/mod: Velmarch 1.0", "Map: no button",
                           "something else"};
  Draw();
  EXPECT_EQ(Actions(),
            (std::vector<std::string>{"DownloadBattleEngine", "DownloadBattleMap", "FindBattleMap", "SyncBattle",
                                      "SyncBattle", "LeaveBattle", "StartBattle", "PlayOrSpec", "PlayOrSpec"}));
  const double r0 = right - c;
  const ViewHitRegion engine = Regions("DownloadBattleEngine").at(0);
  EXPECT_DOUBLE_EQ(engine.x1, r0 + 0.52 * c);
  EXPECT_DOUBLE_EQ(engine.x2, right);
  const ViewHitRegion map = Regions("DownloadBattleMap").at(0);
  const ViewHitRegion find = Regions("FindBattleMap").at(0);
  EXPECT_DOUBLE_EQ(map.x2, r0 + 0.76 * c);
  EXPECT_DOUBLE_EQ(find.x1, r0 + 0.78 * c);
  EXPECT_DOUBLE_EQ(map.y1, find.y1);
  EXPECT_NEAR(engine.y1 - map.y1, 0.048, 1e-9) << "one entry per 0.048";
  // Re-sync, Leave, Start and the choice between playing and spectating share the bottom row.
  const ViewHitRegion resync = Regions("SyncBattle").back();
  EXPECT_DOUBLE_EQ(resync.x1, r0);
  EXPECT_DOUBLE_EQ(resync.y1, -1.0 + 0.074);
  EXPECT_DOUBLE_EQ(resync.y2, -1.0 + 0.03);
  const std::vector<ViewHitRegion> choice = Regions("PlayOrSpec");
  EXPECT_EQ(choice[0].arg, 0);
  EXPECT_EQ(choice[1].arg, 1);
  EXPECT_DOUBLE_EQ(choice[0].x1, right - 0.22);
  EXPECT_DOUBLE_EQ(choice[1].x2, right);
}

// The list shows what fits above bottom + 0.274 (the first entry always);
// running downloads push it down.
TEST_F(RoomColumnTest, MissingEntriesStopAboveTheOptionsAndDownloadsPushThemDown) {
  battle.missingContent.assign(10, "engine: 105.1");
  Draw();
  EXPECT_EQ(Regions("DownloadBattleEngine").size(), 10u) << "a tall column";
  window.client.contentDownloads.ShowProgress(palvestrine::DownloadItem::Engine, 0);
  window.client.contentDownloads.ShowProgress(palvestrine::DownloadItem::Game, 140);
  window.client.contentDownloads.ShowProgress(palvestrine::DownloadItem::Map, 3);
  Draw();
  EXPECT_EQ(Regions("DownloadBattleEngine").size(), 7u) << "three download bars above";
  window.client.contentDownloads.ShowProgress(palvestrine::DownloadItem::Game, -1);
  Draw();
  // Content lines a whole text line apart: two bars still push one entry out.
  EXPECT_EQ(Regions("DownloadBattleEngine").size(), 9u) << "-1 draws no bar: two bars leave room for nine";
  Draw(0.2, -0.2);
  EXPECT_EQ(Regions("DownloadBattleEngine").size(), 1u) << "a short column: the first entry only";
}

TEST_F(RoomColumnTest, VoteButtonsWhileInTheRoomAndTheVoteIsOpenAndNotExpired) {
  window.client.room.Enter(7);
  const struct {
    bool open;
    double expiry;
    bool shown;
  } cases[] = {{false, 0.0, false},      {true, 0.0, true},  {true, now + 5.0, true},
               {true, now - 1.0, false}, {true, now, false}, {true, -3.0, true}};
  for (const auto& v : cases) {
    window.client.autohost.CloseVotePrompt();
    if (v.open) window.client.autohost.OpenVotePrompt(v.expiry);
    Draw();
    const std::vector<ViewHitRegion> yes = Regions("VoteYes");
    const std::vector<ViewHitRegion> no = Regions("VoteNo");
    ASSERT_EQ(yes.size(), v.shown ? 1u : 0u) << v.open << " " << v.expiry;
    ASSERT_EQ(no.size(), yes.size());
    if (!v.shown) continue;
    EXPECT_DOUBLE_EQ(yes[0].x2, right - c + 0.48 * c);
    EXPECT_DOUBLE_EQ(no[0].x1, right - c + 0.52 * c);
    EXPECT_DOUBLE_EQ(yes[0].y1, -1.0 + 0.126);
    EXPECT_DOUBLE_EQ(no[0].y2, -1.0 + 0.086);
  }
  // A room lost with the connection takes no vote until it is joined again.
  window.client.autohost.OpenVotePrompt(now + 5.0);
  window.client.room.MarkLost(nullptr);
  Draw();
  EXPECT_TRUE(Regions("VoteYes").empty());
}

TEST_F(RoomColumnTest, AVoteButtonDrawnBeforeTheVoteRanOutSendsNothingAfter) {
  window.client.lobbyState.loggedIn = true;
  window.client.lobbyState.connected = true;
  window.client.room.Enter(7);
  auto votesSent = [&] {
    const std::vector<std::string> sent = Sent();
    return std::count(sent.begin(), sent.end(), "SAYBATTLE !vote y");
  };
  DrawFrame();  // the view's rectangle, which the pointer pass reads
  window.client.autohost.OpenVotePrompt(now + 5.0);
  Draw();
  const ViewHitRegion yes = Regions("VoteYes").at(0);
  now += 6.0;  // the vote ran out; the regions are still the last drawing's
  Click(yes);
  EXPECT_EQ(votesSent(), 0);
  window.client.autohost.OpenVotePrompt(now + 5.0);
  Click(yes);
  EXPECT_EQ(votesSent(), 1);
}

TEST_F(RoomColumnTest, TheMapBoxIsThePreviewRectangleAndSaysWhyThereIsNoPreview) {
  Draw(0.9, -0.7);
  EXPECT_DOUBLE_EQ(view->mapBox.State().rect.left, right - c);
  EXPECT_DOUBLE_EQ(view->mapBox.State().rect.top, 0.9 - 0.006);
  EXPECT_DOUBLE_EQ(view->mapBox.State().rect.right, right);
  EXPECT_DOUBLE_EQ(view->mapBox.State().rect.bottom, 0.9 - 0.006 - 0.8);
  EXPECT_FALSE(view->mapBox.State().hovered) << "no pointer";
  EXPECT_EQ(view->mapBox.State().map.Status(), "map viewer unavailable: local map not found");
  // A short column keeps a map box of at least 0.24.
  Draw(0.1, -0.1);
  EXPECT_NEAR(view->mapBox.State().rect.top - view->mapBox.State().rect.bottom, 0.24, 1e-12);
}

// The reason there is no picture is shown whole, on as many lines as the box
// holds, not cut after the first few.
TEST_F(RoomColumnTest, TheMapBoxShowsItsReasonWhole) {
  palvestrine::MapRecord map;
  map.name = battle.mapName;
  map.file_name = "Dune_Crossing.sd7";
  map.path = "/maps/Dune_Crossing.sd7";
  test::EditLocalContent(window.client.localContent, [&](palvestrine::LocalContentDatabase& db) { db.maps = {map}; });
  battle.mapLocal = true;
  std::vector<palvestrine::view_draw::DrawnItem> drawn;
  palvestrine::view_draw::SetDrawSink([&](const palvestrine::view_draw::DrawnItem& item) { drawn.push_back(item); });
  // A narrow column: twelve bytes a line, the reason six lines long.
  view->roomPage.DrawColumn(battle, 0.17, 0.9, right, -0.7);
  palvestrine::view_draw::SetDrawSink({});
  const std::string status = view->mapBox.State().map.Status();
  ASSERT_EQ(status, "map viewer unavailable: background job system is not running");
  std::string shown;
  int lines = 0;
  for (const palvestrine::view_draw::DrawnItem& item : drawn) {
    if (item.kind != palvestrine::view_draw::DrawnItem::kText || status.find(item.text) == std::string::npos) continue;
    shown += (shown.empty() ? "" : " ") + item.text;
    ++lines;
  }
  EXPECT_EQ(shown, status);
  EXPECT_EQ(lines, 6);
}

// Only the room tab draws the column, and it replaces the side panel there:
// one map box per frame.
TEST_F(RoomColumnTest, OnlyOneMapBoxPerFrame) {
  window.client.lobbyState.battles.push_back(battle);
  window.client.battleList.Assign(window.client.lobbyState.battles);
  window.client.battleList.selected = 0;
  window.activeTab = palvestrine::LobbyTab::Battles;
  view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
  const double sideBoxLeft = view->mapBox.State().rect.left;
  EXPECT_GT(sideBoxLeft, 0.0) << "the side panel's box, on the right";
  EXPECT_EQ(Regions("StartBattle").size(), 0u) << "no room column outside the room tab";
}

// The side panel's map download block (label, track, bar) sits between the
// content lines and the commands, only while a map download runs.
TEST_F(RoomColumnTest, TheSidePanelsMapDownloadBlockPushesItsCommandsDown) {
  window.client.lobbyState.battles.push_back(battle);
  window.client.battleList.Assign(window.client.lobbyState.battles);
  window.client.battleList.selected = 0;
  window.activeTab = palvestrine::LobbyTab::Battles;
  view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
  const double joinTop = Regions("JoinBattle").at(0).y1;
  for (int percent : {0, 140}) {
    window.client.contentDownloads.ShowProgress(palvestrine::DownloadItem::Map, percent, battle.mapName);
    view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
    EXPECT_NEAR(Regions("JoinBattle").at(0).y1, joinTop - 0.086, 1e-9) << percent;
  }
  // Another map's download is no bar of this battle's.
  window.client.contentDownloads.ShowProgress(palvestrine::DownloadItem::Map, 140, "Some Other Map.sd7");
  view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
  EXPECT_NEAR(Regions("JoinBattle").at(0).y1, joinTop, 1e-9);
}

// The side panel's room users are listed at least one line step apart, so
// their text never overlaps.
TEST_F(RoomColumnTest, TheSidePanelsRoomUsersKeepTheLineStep) {
  window.client.lobbyState.battles.push_back(battle);
  window.client.battleList.Assign(window.client.lobbyState.battles);
  window.client.battleList.selected = 0;
  window.activeTab = palvestrine::LobbyTab::Battles;
  for (const char* name : {"alice", "bob", "carol"}) {
    palvestrine::BattleMember member;
    member.name = name;
    member.team = 0;
    window.client.lobbyState.battleMembers.push_back(member);
  }
  std::vector<palvestrine::view_draw::DrawnItem> rows;
  palvestrine::view_draw::SetDrawSink([&](const palvestrine::view_draw::DrawnItem& item) {
    if (item.kind == palvestrine::view_draw::DrawnItem::kText && item.text.find(" team 1") != std::string::npos)
      rows.push_back(item);
  });
  view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
  palvestrine::view_draw::SetDrawSink({});
  ASSERT_EQ(rows.size(), 3u);
  for (size_t i = 1; i < rows.size(); ++i)
    EXPECT_GE(rows[i - 1].y1 - rows[i].y1, view->controls.LineStep(12) - 1e-9) << i;
}

TEST(BattleOptionRows, DefaultsTagsAndTheWaterLevelRow) {
  palvestrine::BattleInfo battle;
  // Values the battle never sent are empty (drawn "(unknown)"), never made-up figures.
  const std::vector<std::string> defaults = {"Size=",      "Windspeed=",    "Metal Extraction=", "Gravity=",
                                             "Max Units=", "Start Energy=", "Start Metal=",      "Final Boss Spawn="};
  EXPECT_EQ(Labels(palvestrine::BattleOptionRows(battle, false)), defaults);

  // A preview of a map with water and no water-level tag shows "0".
  std::vector<std::string> withWater = defaults;
  withWater.insert(withWater.begin() + 4, "Water Level=0");
  EXPECT_EQ(Labels(palvestrine::BattleOptionRows(battle, true)), withWater);

  battle.scriptTags["game/mapoptions/waterlevel"] = "-20";
  battle.scriptTags["game/modoptions/size"] = "20x20";
  battle.scriptTags["game/mapoptions/size"] = "12x12";
  battle.scriptTags["game/wind"] = "5-10";
  battle.scriptTags["game/options/startmetal"] = "1000";
  battle.scriptTags["game/modoptions/finalbossspawn"] = "45";
  const std::vector<BattleOptionRow> rows = palvestrine::BattleOptionRows(battle, false);
  EXPECT_EQ(Labels(rows), (std::vector<std::string>{
                              "Size=12x12", "Windspeed=5-10", "Metal Extraction=", "Gravity=", "Water Level=-20",
                              "Max Units=", "Start Energy=", "Start Metal=1000", "Final Boss Spawn=45"}));
  // The tag wins over the previewed water.
  EXPECT_EQ(palvestrine::BattleOptionRows(battle, true)[4].value, "-20");
}
