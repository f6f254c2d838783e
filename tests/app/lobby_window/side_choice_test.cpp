// The local side in the battle room: the side list of the current battle's
// game with its cache, the label, and choosing and cycling a side.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lobby/content/unitsync_library.h"
#include "tests/app/lobby_window/lobby_window_fixture.h"

using ::testing::ElementsAre;
using namespace palvestrine;

namespace {

class SideChoice : public LobbyWindowTest {
 protected:
  SideChoice() {
    // No engine anywhere: the lists come from the local games and the
    // built-in table.
    window.client.settings.content_paths = {home.dir.path() / "no-engine"};
  }
  // In the room of a battle of `game` as bob, with his member row.
  void JoinBattleOf(const std::string& game) {
    LogIn();
    BattleInfo battle;
    battle.id = 7;
    battle.gameName = game;
    window.client.lobbyState.battles = {battle};
    window.client.room.joinedBattleId = 7;
    BattleMember bob;
    bob.name = "bob";
    bob.side = 0;
    window.client.lobbyState.battleMembers = {bob};
  }
  GameRecord LocalGame(const std::string& name, std::vector<std::string> factions) {
    GameRecord game;
    game.name = game.display_name = name;
    game.archive_or_tag = name + ".sdd";
    game.factions = std::move(factions);
    return game;
  }
};

}  // namespace

TEST_F(SideChoice, TheCurrentBattleIsTheJoinedOneElseTheSelectedRow) {
  EXPECT_EQ(window.CurrentBattle(), nullptr);
  BattleInfo a, b;
  a.id = 1;
  a.gameName = "Metal Factions 1.0";
  b.id = 2;
  b.gameName = "Zero-K 1";
  window.client.lobbyState.battles = {a, b};
  window.client.battleList.selected = 1;
  ASSERT_NE(window.CurrentBattle(), nullptr);
  EXPECT_EQ(window.CurrentBattle()->id, 2);
  window.client.room.joinedBattleId = 1;
  EXPECT_EQ(window.CurrentBattle()->id, 1);
  window.client.room.joinedBattleId = 9;  // not listed: the selection decides
  EXPECT_EQ(window.CurrentBattle()->id, 2);
  window.client.battleList.selected = 2;
  EXPECT_EQ(window.CurrentBattle(), nullptr);
}

TEST_F(SideChoice, TheListIsCachedPerGameName) {
  // Built while no battle is current: cached under the empty name.
  EXPECT_THAT(window.SideListForCurrentBattle(), ElementsAre("ARM", "CORE"));
  EXPECT_TRUE(window.client.room.sideListCacheValid);
  EXPECT_EQ(window.client.room.sideListCacheKey, "");
  window.client.localContent.games = {LocalGame("Metal Factions 1.0", {"Local"})};
  EXPECT_THAT(window.SideListForCurrentBattle(), ElementsAre("ARM", "CORE"));

  BattleInfo battle;
  battle.id = 3;
  battle.gameName = "Metal Factions 1.0";
  window.client.lobbyState.battles = {battle};
  window.client.battleList.selected = 0;
  EXPECT_THAT(window.SideListForCurrentBattle(), ElementsAre("Local"));
  EXPECT_EQ(window.client.room.sideListCacheKey, "Metal Factions 1.0");
  // The same game hits the cache even when the local games changed...
  window.client.localContent.games.clear();
  EXPECT_THAT(window.SideListForCurrentBattle(), ElementsAre("Local"));
  // ...until the cache is dropped (a scan taken over does that).
  window.client.room.sideListCacheValid = false;
  EXPECT_THAT(window.SideListForCurrentBattle(), ElementsAre("AVEN", "GEAR", "CLAW", "SPHERE"));
  window.client.lobbyState.battles[0].gameName = "Zero-K 1";
  EXPECT_THAT(window.SideListForCurrentBattle(), ElementsAre("Robots"));
}

TEST_F(SideChoice, ChoosingASideRecordsItAndAnnouncesItsName) {
  JoinBattleOf("Metal Factions 1.0");
  window.client.room.localReady = true;
  window.client.room.localTeam = 2;
  window.client.room.localAlly = 1;
  window.client.room.localColour = 0x00ff00;

  window.SetLocalSide(-1);
  EXPECT_EQ(window.client.room.localSide, 3);
  EXPECT_TRUE(window.client.room.sideChangePending);
  EXPECT_EQ(window.client.room.pendingSideIndex, 3);
  EXPECT_EQ(window.client.room.pendingSideLabel, "SPHERE");
  EXPECT_EQ(window.client.lobbyState.battleMembers[0].side, 3);
  EXPECT_TRUE(LoggedLine("local side/faction set to SPHERE"));
  EXPECT_THAT(SentSinceLogin(), ElementsAre("SETSCRIPTTAGS game/players/bob/side=SPHERE",
                                            BuildMyBattleStatusCommand(true, false, 2, 1, 3, 0x00ff00, 2)));
  EXPECT_EQ(window.LocalSideLabel(), "SPHERE");

  // One side only: any index is side 0.
  window.client.room.sideListCacheValid = false;
  window.client.lobbyState.battles[0].gameName = "Zero-K 1";
  window.SetLocalSide(5);
  EXPECT_EQ(window.client.room.localSide, 0);
  EXPECT_EQ(window.LocalSideLabel(), "Robots");
}

TEST_F(SideChoice, CyclingWrapsAndContinuesFromAPendingChoice) {
  JoinBattleOf("Balanced Annihilation 1");  // two sides
  window.client.room.localSide = 1;
  window.CycleLocalSide(true);
  EXPECT_EQ(window.client.room.localSide, 0);
  window.client.room.sideChangePending = false;
  window.client.room.localSide = 1;
  window.CycleLocalSide(false);
  EXPECT_EQ(window.client.room.localSide, 0);

  window.client.localContent.games = {LocalGame("Three 1", {"A", "B", "C"})};
  window.client.lobbyState.battles[0].gameName = "Three 1";
  window.client.room.sideChangePending = false;
  window.client.room.localSide = 0;
  window.CycleLocalSide(false);
  EXPECT_EQ(window.client.room.localSide, 2);

  // A change to side 2 of four, not yet echoed: forward goes on to side 3.
  window.client.lobbyState.battles[0].gameName = "Metal Factions 2";
  window.SetLocalSide(2);
  window.client.room.localSide = 0;  // the server has not confirmed
  const size_t before = Sent().size();
  window.CycleLocalSide(true);
  EXPECT_EQ(window.client.room.localSide, 3);
  EXPECT_EQ(window.LocalSideLabel(), "SPHERE");
  EXPECT_TRUE(LoggedLine("local side/faction set to SPHERE"));
  EXPECT_EQ(Sent()[before], "SETSCRIPTTAGS game/players/bob/side=SPHERE");
}

TEST_F(SideChoice, TheLabelWrapsTheIndexAndPrefersAPendingChoice) {
  window.client.localContent.games = {LocalGame("Three 1", {"A", "B", "C"})};
  BattleInfo battle;
  battle.gameName = "Three 1";
  window.client.lobbyState.battles = {battle};
  window.client.battleList.selected = 0;
  window.client.room.localSide = -1;
  EXPECT_EQ(window.LocalSideLabel(), "C");
  window.client.room.localSide = 4;
  EXPECT_EQ(window.LocalSideLabel(), "B");
  window.client.room.sideChangePending = true;
  window.client.room.pendingSideLabel = "Chosen";
  EXPECT_EQ(window.LocalSideLabel(), "Chosen");
}

TEST_F(SideChoice, WithoutALoginNothingChangesAndOnlyTheRefusalIsLogged) {
  window.client.room.localSide = 1;
  const size_t logged = window.client.lobbyState.protocolLog.size();
  window.SetLocalSide(0);
  window.CycleLocalSide(true);
  EXPECT_EQ(window.client.room.localSide, 1);
  EXPECT_FALSE(window.client.room.sideChangePending);
  EXPECT_THAT(Sent(), ::testing::IsEmpty());
  ASSERT_EQ(window.client.lobbyState.protocolLog.size(), logged + 2);
  EXPECT_EQ(window.client.lobbyState.protocolLog.back().text, "faction edit blocked: disconnected");
}
