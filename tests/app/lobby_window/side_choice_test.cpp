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
    window.settings.content_paths = {home.dir.path() / "no-engine"};
  }
  // In the room of a battle of `game` as bob, with his member row.
  void JoinBattleOf(const std::string& game) {
    LogIn();
    BattleInfo battle;
    battle.id = 7;
    battle.gameName = game;
    window.lobbyState.battles = {battle};
    window.joinedBattleId = 7;
    BattleMember bob;
    bob.name = "bob";
    bob.side = 0;
    window.lobbyState.battleMembers = {bob};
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
  window.lobbyState.battles = {a, b};
  window.battleList.selected = 1;
  ASSERT_NE(window.CurrentBattle(), nullptr);
  EXPECT_EQ(window.CurrentBattle()->id, 2);
  window.joinedBattleId = 1;
  EXPECT_EQ(window.CurrentBattle()->id, 1);
  window.joinedBattleId = 9;  // not listed: the selection decides
  EXPECT_EQ(window.CurrentBattle()->id, 2);
  window.battleList.selected = 2;
  EXPECT_EQ(window.CurrentBattle(), nullptr);
}

TEST_F(SideChoice, TheListIsCachedPerGameName) {
  // Built while no battle is current: cached under the empty name.
  EXPECT_THAT(window.SideListForCurrentBattle(), ElementsAre("ARM", "CORE"));
  EXPECT_TRUE(window.sideListCacheValid);
  EXPECT_EQ(window.sideListCacheKey, "");
  window.localContent.games = {LocalGame("Metal Factions 1.0", {"Local"})};
  EXPECT_THAT(window.SideListForCurrentBattle(), ElementsAre("ARM", "CORE"));

  BattleInfo battle;
  battle.id = 3;
  battle.gameName = "Metal Factions 1.0";
  window.lobbyState.battles = {battle};
  window.battleList.selected = 0;
  EXPECT_THAT(window.SideListForCurrentBattle(), ElementsAre("Local"));
  EXPECT_EQ(window.sideListCacheKey, "Metal Factions 1.0");
  // The same game hits the cache even when the local games changed...
  window.localContent.games.clear();
  EXPECT_THAT(window.SideListForCurrentBattle(), ElementsAre("Local"));
  // ...until the cache is dropped (a scan taken over does that).
  window.sideListCacheValid = false;
  EXPECT_THAT(window.SideListForCurrentBattle(), ElementsAre("AVEN", "GEAR", "CLAW", "SPHERE"));
  window.lobbyState.battles[0].gameName = "Zero-K 1";
  EXPECT_THAT(window.SideListForCurrentBattle(), ElementsAre("Robots"));
}

TEST_F(SideChoice, ChoosingASideRecordsItAndAnnouncesItsName) {
  JoinBattleOf("Metal Factions 1.0");
  window.localReady = true;
  window.localTeam = 2;
  window.localAlly = 1;
  window.localColour = 0x00ff00;

  window.SetLocalSide(-1);
  EXPECT_EQ(window.localSide, 3);
  EXPECT_TRUE(window.sideChangePending);
  EXPECT_EQ(window.pendingSideIndex, 3);
  EXPECT_EQ(window.pendingSideLabel, "SPHERE");
  EXPECT_EQ(window.lobbyState.battleMembers[0].side, 3);
  EXPECT_TRUE(LoggedLine("local side/faction set to SPHERE"));
  EXPECT_THAT(SentSinceLogin(),
              ElementsAre("SETSCRIPTTAGS game/players/bob/side=SPHERE",
                          BuildMyBattleStatusCommand(true, false, 2, 1, 3, 0x00ff00)));
  EXPECT_EQ(window.LocalSideLabel(), "SPHERE");

  // One side only: any index is side 0.
  window.sideListCacheValid = false;
  window.lobbyState.battles[0].gameName = "Zero-K 1";
  window.SetLocalSide(5);
  EXPECT_EQ(window.localSide, 0);
  EXPECT_EQ(window.LocalSideLabel(), "Robots");
}

TEST_F(SideChoice, CyclingWrapsAndContinuesFromAPendingChoice) {
  JoinBattleOf("Balanced Annihilation 1");  // two sides
  window.localSide = 1;
  window.CycleLocalSide(true);
  EXPECT_EQ(window.localSide, 0);
  window.sideChangePending = false;
  window.localSide = 1;
  window.CycleLocalSide(false);
  EXPECT_EQ(window.localSide, 0);

  window.localContent.games = {LocalGame("Three 1", {"A", "B", "C"})};
  window.lobbyState.battles[0].gameName = "Three 1";
  window.sideChangePending = false;
  window.localSide = 0;
  window.CycleLocalSide(false);
  EXPECT_EQ(window.localSide, 2);

  // A change to side 2 of four, not yet echoed: forward goes on to side 3.
  window.lobbyState.battles[0].gameName = "Metal Factions 2";
  window.SetLocalSide(2);
  window.localSide = 0;  // the server has not confirmed
  const size_t before = Sent().size();
  window.CycleLocalSide(true);
  EXPECT_EQ(window.localSide, 3);
  EXPECT_EQ(window.LocalSideLabel(), "SPHERE");
  EXPECT_TRUE(LoggedLine("local side/faction set to SPHERE"));
  EXPECT_EQ(Sent()[before], "SETSCRIPTTAGS game/players/bob/side=SPHERE");
}

TEST_F(SideChoice, TheLabelWrapsTheIndexAndPrefersAPendingChoice) {
  window.localContent.games = {LocalGame("Three 1", {"A", "B", "C"})};
  BattleInfo battle;
  battle.gameName = "Three 1";
  window.lobbyState.battles = {battle};
  window.battleList.selected = 0;
  window.localSide = -1;
  EXPECT_EQ(window.LocalSideLabel(), "C");
  window.localSide = 4;
  EXPECT_EQ(window.LocalSideLabel(), "B");
  window.sideChangePending = true;
  window.pendingSideLabel = "Chosen";
  EXPECT_EQ(window.LocalSideLabel(), "Chosen");
}

TEST_F(SideChoice, WithoutALoginNothingChangesAndOnlyTheRefusalIsLogged) {
  window.localSide = 1;
  const size_t logged = window.lobbyState.protocolLog.size();
  window.SetLocalSide(0);
  window.CycleLocalSide(true);
  EXPECT_EQ(window.localSide, 1);
  EXPECT_FALSE(window.sideChangePending);
  EXPECT_THAT(Sent(), ::testing::IsEmpty());
  ASSERT_EQ(window.lobbyState.protocolLog.size(), logged + 2);
  EXPECT_EQ(window.lobbyState.protocolLog.back().text, "faction edit blocked: disconnected");
}
