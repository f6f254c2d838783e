// The local side in the battle room: the side list of the current battle's
// game with its cache, the label, and choosing and cycling a side.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lobby/content/unitsync_library.h"
#include "tests/lobby/client/room_steps.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"

using test::ClientRoomTest;
using test::OpenedLine;
using test::StatusWord;

using ::testing::ElementsAre;
using namespace palvestrine;
namespace fs = std::filesystem;

namespace {

class SideChoice : public ClientRoomTest {
 protected:
  SideChoice() {
    // No engine anywhere: the lists come from the local games and the
    // built-in table.
    client.settings.content_paths = {home.dir.path() / "no-engine"};
  }
  // In the room of a battle of `game` as bob, with his member row.
  void JoinBattleOf(const std::string& game) {
    LogIn();
    BattleInfo battle;
    battle.id = 7;
    battle.gameName = game;
    client.lobbyState.battles = {battle};
    client.room.Enter(7);
    BattleMember bob;
    bob.name = "bob";
    bob.side = 0;
    client.lobbyState.battleMembers = {bob};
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
  EXPECT_EQ(client.listing.CurrentBattle(), nullptr);
  BattleInfo a, b;
  a.id = 1;
  a.gameName = "Metal Factions 1.0";
  b.id = 2;
  b.gameName = "Zero-K 1";
  client.lobbyState.battles = {a, b};
  client.battleList.selected = 1;
  ASSERT_NE(client.listing.CurrentBattle(), nullptr);
  EXPECT_EQ(client.listing.CurrentBattle()->id, 2);
  client.room.Enter(1);
  EXPECT_EQ(client.listing.CurrentBattle()->id, 1);
  client.room.Enter(9);  // not listed: the selection decides
  EXPECT_EQ(client.listing.CurrentBattle()->id, 2);
  client.battleList.selected = 2;
  EXPECT_EQ(client.listing.CurrentBattle(), nullptr);
}

TEST_F(SideChoice, TheListIsCachedPerGameName) {
  // Built while no battle is current: cached under the empty name.
  EXPECT_THAT(client.room.SideList(), ElementsAre("ARM", "CORE"));
  EXPECT_NE(client.room.CachedSides(""), nullptr);
  test::EditLocalContent(client.localContent,
                         [this](LocalContentDatabase& db) { db.games = {LocalGame("Metal Factions 1.0", {"Local"})}; });
  EXPECT_THAT(client.room.SideList(), ElementsAre("ARM", "CORE"));

  BattleInfo battle;
  battle.id = 3;
  battle.gameName = "Metal Factions 1.0";
  client.lobbyState.battles = {battle};
  client.battleList.selected = 0;
  EXPECT_THAT(client.room.SideList(), ElementsAre("Local"));
  EXPECT_NE(client.room.CachedSides("Metal Factions 1.0"), nullptr);
  EXPECT_EQ(client.room.CachedSides(""), nullptr);
  // The same game hits the cache: the list is not built again...
  const std::vector<std::string>* cached = client.room.CachedSides("Metal Factions 1.0");
  EXPECT_THAT(client.room.SideList(), ElementsAre("Local"));
  EXPECT_EQ(client.room.CachedSides("Metal Factions 1.0"), cached);
  // ...until a scan is taken over: it drops the cache.
  test::EditLocalContent(client.localContent, [](LocalContentDatabase& db) { db.games.clear(); });
  EXPECT_EQ(client.room.CachedSides("Metal Factions 1.0"), nullptr);
  EXPECT_THAT(client.room.SideList(), ElementsAre("AVEN", "GEAR", "CLAW", "SPHERE"));
  client.lobbyState.battles[0].gameName = "Zero-K 1";
  EXPECT_THAT(client.room.SideList(), ElementsAre("Robots"));
}

#ifdef FAKE_UNITSYNC_PATH
// The list the Room page draws reads no file: the engine's library is asked
// only by LoadSides (which the window runs before it draws the page, and the
// side changes run), once per game until a scan is taken over.
TEST_F(SideChoice, OnlyLoadingTheSidesAsksTheLibrary) {
  const fs::path data = home.dir.path() / "data";
  const fs::path calls = home.dir.path() / "unitsync-calls.log";
  fs::create_directories(data / "engine" / "1.0");
  fs::copy_file(FAKE_UNITSYNC_PATH, data / "engine" / "1.0" / "libunitsync.so");
  test::ScopedEnv env;
  env.Set("FAKE_UNITSYNC_LOG", calls.string()).Set("FAKE_UNITSYNC_GAME", "Game 1.sdd");
  // The library stays loaded for the process: the next tests must not find it.
  struct UnloadAtEnd {
    ~UnloadAtEnd() { UnloadUnitsyncLibrary(); }
  } unload;
  client.settings.content_paths = {data};
  test::EditLocalContent(client.localContent,
                         [this](LocalContentDatabase& db) { db.games = {LocalGame("Game 1", {"Local"})}; });
  BattleInfo battle;
  battle.gameName = "Game 1";
  client.lobbyState.battles = {battle};
  client.battleList.selected = 0;

  EXPECT_THAT(client.room.SideList(), ElementsAre("Local"));
  EXPECT_EQ(client.room.LocalSideLabel(), "Local");
  EXPECT_FALSE(fs::exists(calls)) << "nothing asked of the library";

  client.room.LoadSides();
  EXPECT_THAT(client.room.SideList(), ElementsAre("Red", "Blue"));
  const size_t asked = test::ReadLines(calls).size();
  EXPECT_GT(asked, 0u);
  client.room.LoadSides();
  EXPECT_EQ(test::ReadLines(calls).size(), asked) << "loaded once";

  test::EditLocalContent(client.localContent, [](LocalContentDatabase&) {});
  EXPECT_THAT(client.room.SideList(), ElementsAre("Local")) << "a scan taken over drops the loaded list";
  EXPECT_EQ(test::ReadLines(calls).size(), asked);
}
#endif

TEST_F(SideChoice, ChoosingASideRecordsItAndAnnouncesItsName) {
  JoinBattleOf("Metal Factions 1.0");
  client.room.SetLocalReady(true);
  client.room.SetLocalTeam(2);
  client.room.SetLocalAlly(1);
  client.room.SetLocalColour(0x00ff00);

  client.room.ChooseSide(-1);
  EXPECT_EQ(client.room.LocalSide(), 3);
  EXPECT_TRUE(client.room.SideChangePending());
  EXPECT_EQ(client.room.PendingSideIndex(), 3);
  EXPECT_EQ(client.room.PendingSideLabel(), "SPHERE");
  EXPECT_EQ(client.lobbyState.battleMembers[0].side, 3);
  EXPECT_TRUE(LoggedLine("local side/faction set to SPHERE"));
  EXPECT_THAT(SentSinceLogin(), ElementsAre("SETSCRIPTTAGS game/players/bob/side=SPHERE",
                                            BuildMyBattleStatusCommand(true, false, 2, 1, 3, 0x00ff00, 2)));
  EXPECT_EQ(client.room.LocalSideLabel(), "SPHERE");

  // One side only: any index is side 0.
  client.room.DropSideCache();
  client.lobbyState.battles[0].gameName = "Zero-K 1";
  client.room.ChooseSide(5);
  EXPECT_EQ(client.room.LocalSide(), 0);
  EXPECT_EQ(client.room.LocalSideLabel(), "Robots");
}

TEST_F(SideChoice, CyclingWrapsAndContinuesFromAPendingChoice) {
  JoinBattleOf("Balanced Annihilation 1");  // two sides
  client.room.SetLocalSide(1);
  client.room.CycleSide(true);
  EXPECT_EQ(client.room.LocalSide(), 0);
  client.room.EndSideChange();  // the host echoed it
  client.room.SetLocalSide(1);
  client.room.CycleSide(false);
  EXPECT_EQ(client.room.LocalSide(), 0);

  test::EditLocalContent(client.localContent, [this](LocalContentDatabase& db) {
    db.games = {LocalGame("Three 1", {"A", "B", "C"})};
  });
  client.lobbyState.battles[0].gameName = "Three 1";
  client.room.EndSideChange();
  client.room.SetLocalSide(0);
  client.room.CycleSide(false);
  EXPECT_EQ(client.room.LocalSide(), 2);

  // A change to side 2 of four, not yet echoed: forward goes on to side 3.
  client.lobbyState.battles[0].gameName = "Metal Factions 2";
  client.room.ChooseSide(2);
  client.room.SetLocalSide(0);  // the server has not confirmed
  const size_t before = Sent().size();
  client.room.CycleSide(true);
  EXPECT_EQ(client.room.LocalSide(), 3);
  EXPECT_EQ(client.room.LocalSideLabel(), "SPHERE");
  EXPECT_TRUE(LoggedLine("local side/faction set to SPHERE"));
  EXPECT_EQ(Sent()[before], "SETSCRIPTTAGS game/players/bob/side=SPHERE");
}

TEST_F(SideChoice, TheLabelWrapsTheIndexAndPrefersAPendingChoice) {
  test::EditLocalContent(client.localContent, [this](LocalContentDatabase& db) {
    db.games = {LocalGame("Three 1", {"A", "B", "C"})};
  });
  BattleInfo battle;
  battle.gameName = "Three 1";
  client.lobbyState.battles = {battle};
  client.battleList.selected = 0;
  client.room.SetLocalSide(-1);
  EXPECT_EQ(client.room.LocalSideLabel(), "C");
  client.room.SetLocalSide(4);
  EXPECT_EQ(client.room.LocalSideLabel(), "B");
  client.room.BeginSideChange(4, "Chosen");  // not yet echoed
  EXPECT_EQ(client.room.LocalSideLabel(), "Chosen");
}

TEST_F(SideChoice, WithoutALoginNothingChangesAndOnlyTheRefusalIsLogged) {
  client.room.SetLocalSide(1);
  const size_t logged = client.lobbyState.protocolLog.size();
  client.room.ChooseSide(0);
  client.room.CycleSide(true);
  EXPECT_EQ(client.room.LocalSide(), 1);
  EXPECT_FALSE(client.room.SideChangePending());
  EXPECT_THAT(Sent(), ::testing::IsEmpty());
  ASSERT_EQ(client.lobbyState.protocolLog.size(), logged + 2);
  EXPECT_EQ(client.lobbyState.protocolLog.back().text, "faction edit blocked: disconnected");
}
