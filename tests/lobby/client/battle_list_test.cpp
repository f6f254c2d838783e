// The battle list: announcements with their content check, replacements and
// the host re-opening the user's room, closes and updates.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/lobby/client/room_steps.h"

using test::ClientRoomTest;
using test::OpenedLine;
using test::ReadyContent;
using test::StatusWord;

using namespace palvestrine;

TEST_F(ClientRoomTest, AnnouncedBattlesAreParsedCheckedAndListed) {
  LogIn("Bob");
  Feed({OpenedLine(12, "alice"), OpenedLine(13, "carol", "Other Map"),
        OpenedLine(14, "dave", "Red Rock", "Unknown Game", "99.0")});
  EXPECT_EQ(ListedIds(), (std::vector<int>{12, 13, 14}));
  const BattleInfo& first = *Battle(12);
  EXPECT_EQ(first.founder, "alice");
  EXPECT_EQ(first.hostIp, "10.0.0.5");
  EXPECT_EQ(first.hostPort, 8452);
  EXPECT_EQ(first.maxPlayers, 16);
  EXPECT_EQ(first.mapName, "Red Rock");
  EXPECT_EQ(first.title, "Team game, all welcome");
  EXPECT_EQ(first.gameName, "Velmarch 1.4");

  struct Expect {
    int id;
    int state;
    std::vector<std::string> missing;
  };
  for (const Expect& e : {Expect{12, SyncStateReady, {}}, Expect{13, SyncStateMissingMap, {"map: Other Map"}},
                          Expect{14, SyncStatePartial, {"engine: 99.0", "game/mod: Unknown Game"}}}) {
    SCOPED_TRACE(e.id);
    EXPECT_EQ(Battle(e.id)->syncState, e.state);
    EXPECT_EQ(Battle(e.id)->missingContent, e.missing);
  }
  // The list page's copy follows, with its first row selected.
  ASSERT_EQ(client.battleList.battles.size(), 3u);
  EXPECT_EQ(client.battleList.battles[1].syncState, SyncStateMissingMap);
  EXPECT_EQ(client.battleList.selected, 0);
}

TEST_F(ClientRoomTest, ABattleWithMissingTextsIsListedWithWhatWasRead) {
  LogIn("Bob");
  // Three TAB texts: no title and no game.
  Feed({"BATTLEOPENED 20 0 0 erin 10.0.0.7 8452 8 0 0 55 recoil\t105.1\tRed Rock"});
  ASSERT_NE(Battle(20), nullptr);
  EXPECT_EQ(Battle(20)->mapName, "Red Rock");
  EXPECT_EQ(Battle(20)->title, "");
  EXPECT_EQ(Battle(20)->gameName, "");
  EXPECT_EQ(Battle(20)->syncState, SyncStateMissingGame);
  // A port that is not a number: everything after the address keeps its
  // initial value.
  Feed({"BATTLEOPENED 21 0 0 frank 10.0.0.8 port 8 0 0 55 recoil\t105.1\tRed Rock\tt\tVelmarch 1.4"});
  ASSERT_NE(Battle(21), nullptr);
  EXPECT_EQ(Battle(21)->founder, "frank");
  EXPECT_EQ(Battle(21)->maxPlayers, 0);
  EXPECT_EQ(Battle(21)->mapName, "");
}

TEST_F(ClientRoomTest, ReplacementsClosesAndUpdatesKeepTheListInStep) {
  LogIn("Bob");
  Feed({OpenedLine(12, "alice"), OpenedLine(13, "carol"), OpenedLine(14, "dave")});
  client.battleList.selected = 2;
  struct Step {
    std::string line;
    std::vector<int> ids;
    std::vector<std::string> founders;
  };
  const std::vector<Step> steps = {
      // The same id from another founder replaces that battle; it moves to the end.
      {OpenedLine(13, "erin"), {12, 14, 13}, {"alice", "dave", "erin"}},
      // A founder's new battle replaces the old one.
      {OpenedLine(20, "alice"), {14, 13, 20}, {"dave", "erin", "alice"}},
      // Founders are exact names: "Alice" and "[A]alice" are other accounts.
      {OpenedLine(21, "Alice"), {14, 13, 20, 21}, {"dave", "erin", "alice", "Alice"}},
      {OpenedLine(22, "[A]alice"), {14, 13, 20, 21, 22}, {"dave", "erin", "alice", "Alice", "[A]alice"}},
      {"BATTLECLOSED 14", {13, 20, 21, 22}, {"erin", "alice", "Alice", "[A]alice"}},
      {"REMOVEOPENBATTLE 21", {13, 20, 22}, {"erin", "alice", "[A]alice"}},
      {"BATTLECLOSED 99", {13, 20, 22}, {"erin", "alice", "[A]alice"}},
      {"ADDOPENBATTLE 30 0 0 gina 10.0.0.9 8452 4 1 0 1 recoil\t105.1\tRed Rock\tx\tVelmarch 1.4",
       {13, 20, 22, 30},
       {"erin", "alice", "[A]alice", "gina"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    Feed({step.line});
    EXPECT_EQ(ListedIds(), step.ids);
    std::vector<std::string> founders;
    for (const auto* b : ListedInArrival()) founders.push_back(b->founder);
    EXPECT_EQ(founders, step.founders);
    // The page's copy is in step with the list, row for row.
    ASSERT_EQ(client.battleList.battles.size(), step.ids.size());
    for (size_t row = 0; row < step.ids.size(); ++row) {
      const BattleInfo& shown = client.battleList.battles[row];
      const BattleInfo& listed = client.lobbyState.battles[row];
      EXPECT_EQ(shown.id, listed.id) << row;
      // The founder seated by the announcement is counted in the copy too.
      EXPECT_EQ(shown.playerCount, listed.playerCount) << row;
      EXPECT_EQ(shown.spectatorCount, listed.spectatorCount) << row;
    }
    EXPECT_LT(client.battleList.selected, static_cast<int>(step.ids.size()));
  }
  EXPECT_TRUE(Battle(30)->passworded);
}

TEST_F(ClientRoomTest, UpdateBattleInfoChangesTheMapLockAndSpectatorsAndChecksAgain) {
  LogIn("Bob");
  Feed({OpenedLine(12, "alice")});
  struct Case {
    std::string line;
    int spectators;
    bool locked;
    std::string hash;
    std::string map;
    int state;
  };
  const std::vector<Case> cases = {
      {"UPDATEBATTLEINFO 12 3 1 -55 Other  Map  2", 3, true, "-55", "Other Map 2", SyncStateMissingMap},
      {"UPDATEBATTLEINFO 12 x 0 77 Red Rock", 3, false, "77", "Red Rock", SyncStateReady},
      {"UPDATEBATTLEINFO 12 0 yes 77 Red\tRock", 0, true, "77", "Red Rock", SyncStateReady},
      {"UPDATEBATTLEINFO 12 0 00 77 Red Rock", 0, true, "77", "Red Rock", SyncStateReady},
      {"UPDATEBATTLEINFO 99 5 0 1 Nowhere", 0, true, "77", "Red Rock", SyncStateReady},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Feed({c.line});
    const BattleInfo& b = *Battle(12);
    EXPECT_EQ(b.spectatorCount, c.spectators);
    EXPECT_EQ(b.locked, c.locked);
    EXPECT_EQ(b.mapHash, c.hash);
    EXPECT_EQ(b.mapName, c.map);
    EXPECT_EQ(b.syncState, c.state);
    // The page's copy has the update and the counts it settled.
    EXPECT_EQ(client.battleList.battles[0].mapName, c.map);
    EXPECT_EQ(client.battleList.battles[0].spectatorCount, b.spectatorCount);
    EXPECT_EQ(client.battleList.battles[0].playerCount, b.playerCount);
  }
  EXPECT_EQ(ListedIds(), std::vector<int>{12});
}

TEST_F(ClientRoomTest, TheHostReopeningTheUsersRoomMovesTheUserAlong) {
  EnterRoom();
  Feed({"JOINEDBATTLE 12 carol", "ADDSTARTRECT 0 0 0 100 200", OpenedLine(13, "dave")});
  Feed({"ADDUSER erin DE 0 4", "JOINEDBATTLE 13 erin"});
  SwitchPage(LobbyTab::Chat);
  client.room.SetPendingBattleId(99);
  client.room.SetRejoinPending(true);

  Feed({OpenedLine(30, "Host", "Other Map")});
  EXPECT_EQ(ListedIds(), (std::vector<int>{13, 30}));
  EXPECT_EQ(client.room.JoinedBattleId(), 30);
  EXPECT_EQ(client.room.PendingBattleId(), -1);
  EXPECT_FALSE(client.room.RejoinPending());
  EXPECT_EQ(Page(), LobbyTab::Chat) << "a player on another page stays there";
  EXPECT_TRUE(client.room.StartRects().empty());
  // Who was mapped to the old room is forgotten, except the user and the host.
  EXPECT_EQ(MappedBattle("Bob"), 30);
  EXPECT_EQ(MappedBattle("Host"), 30);
  EXPECT_EQ(MappedBattle("alice"), -1);
  EXPECT_EQ(MappedBattle("carol"), -1);
  EXPECT_EQ(MappedBattle("erin"), 13);
  EXPECT_EQ(MemberNames(), (std::vector<std::string>{"Bob", "Host"}));
  EXPECT_TRUE(LoggedLine("battle rehost detected for Host: switched room to battle 30"));
  ASSERT_FALSE(client.chat.Messages().empty());
  const ChatLine& notice = client.chat.Messages().back();
  EXPECT_EQ(notice.channel, "battle");
  EXPECT_EQ(notice.author, "system");
  EXPECT_EQ(notice.text, "battle rehosted by Host");
  EXPECT_TRUE(notice.fromServer);
  EXPECT_EQ(client.lobbyState.FindChannel("battle")->messages.back().text, "battle rehosted by Host");
  EXPECT_EQ(Battle(30)->syncState, SyncStateMissingMap);

  // Re-announcing the joined battle under its own id is a re-open too.
  client.lobbyState.battleMembers.clear();
  Feed({OpenedLine(30, "Host")});
  EXPECT_EQ(client.room.JoinedBattleId(), 30);
  EXPECT_EQ(MemberNames(), (std::vector<std::string>{"Bob", "Host"}));
  EXPECT_EQ(Battle(30)->syncState, SyncStateReady);

  // Another founder's re-open does not move the user.
  Feed({OpenedLine(40, "dave")});
  EXPECT_EQ(client.room.JoinedBattleId(), 30);
  EXPECT_EQ(MappedBattle("erin"), -1);
}

// A battle its host closes ends the room the player is in or asked to join,
// as a kick does (the real server sends its members no LEFTBATTLE then): no
// room is left to rejoin. A room lost with the connection ends only when
// its own host's battle closes, never for another host's battle that a
// restarted server gave its old id.
TEST_F(ClientRoomTest, ClosingTheRoomsBattleEndsTheRoom) {
  EnterRoom();
  Feed({"BATTLECLOSED 12", "LEFT __battle__12 Bob"});
  EXPECT_TRUE(ListedIds().empty());
  EXPECT_EQ(client.room.JoinedBattleId(), -1);
  EXPECT_FALSE(client.room.Identity().Known());
  EXPECT_EQ(MappedBattle("alice"), -1);
  EXPECT_TRUE(MemberNames().empty());
  EXPECT_EQ(client.battleList.selected, -1);
  EXPECT_TRUE(LoggedLine("battle room 12 closed by its host"));

  // A join asked for a battle that closes before the answer.
  Feed({OpenedLine(12, "Host")});
  ASSERT_TRUE(client.choices.JoinById(12));
  Feed({"REMOVEOPENBATTLE 12"});
  EXPECT_EQ(client.room.PendingBattleId(), -1);

  // The room lost with the connection: another host's battle 12 closing
  // leaves it to rejoin; its own host's closing ends it.
  Feed({OpenedLine(12, "Host")});
  ASSERT_TRUE(client.choices.JoinById(12));
  Feed({"JOINBATTLE 12 hash"});
  client.HandleDisconnected("connection reset");
  LogIn("Bob");
  Feed({OpenedLine(12, "carol"), "BATTLECLOSED 12"});
  EXPECT_TRUE(client.room.RejoinPending());
  EXPECT_EQ(client.room.PendingBattleId(), 12);
  Feed({OpenedLine(14, "Host"), "BATTLECLOSED 14"});
  EXPECT_FALSE(client.room.RejoinPending());
  EXPECT_EQ(client.room.PendingBattleId(), -1);
  EXPECT_EQ(client.room.JoinedBattleId(), -1);
}

TEST_F(ClientRoomTest, EveryBattleIsCheckedAgainWhenTheLocalContentChanges) {
  LogIn("Bob");
  Feed({OpenedLine(12, "alice"), OpenedLine(13, "carol", "Other Map")});
  EXPECT_EQ(Battle(13)->syncState, SyncStateMissingMap);
  test::EditLocalContent(client.localContent, [](LocalContentDatabase& db) {
    db.maps.push_back({"Other_Map", "Other_Map.sdz", "", "/d/maps/Other_Map.sdz"});
    db.engines.clear();
  });
  client.contentDownloads.RefreshBattleSyncStates();
  for (int id : {12, 13}) {
    EXPECT_EQ(Battle(id)->syncState, SyncStateMissingEngine);
    EXPECT_FALSE(Battle(id)->engineLocal);
    EXPECT_TRUE(Battle(id)->mapLocal);
  }
  EXPECT_EQ(client.battleList.battles[1].syncState, SyncStateMissingEngine);
}
