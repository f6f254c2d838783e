// Joining and leaving battles, the user's own status choices, hosting, the
// battle list's selection by battle id and the founder in its room.
#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lobby/session/line_masking.h"
#include "tests/lobby/client/room_steps.h"
#include "tests/support/read_file.h"

using test::ClientRoomTest;
using test::OpenedLine;
using test::StatusWord;

using namespace palvestrine;
using ::testing::ElementsAre;

namespace {

class BattleJoinTest : public ClientRoomTest {
 protected:
  // Logged in as Bob with battles 7 (Host) and 8 (erin) listed.
  void ListTwo() {
    LogIn("Bob");
    Feed({OpenedLine(7, "Host"), OpenedLine(8, "erin")});
    sentBefore = Sent().size();
  }
  nlohmann::json Saved() const { return nlohmann::json::parse(test::ReadFile(home.SettingsFile())); }
  static bool IsScriptPassword(const std::string& text) { return std::regex_match(text, std::regex("[0-9a-f]{8}")); }
};

}  // namespace

TEST_F(BattleJoinTest, AJoinNeedsTheLoginAndASelectedBattle) {
  client.battleList.selected = 0;
  client.choices.JoinSelected();
  EXPECT_EQ(Logged().back(), "join battle blocked: " + client.account.ConnectionStatusText());
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(client.room.PendingBattleId(), -1);

  LogIn("Bob");
  client.choices.JoinSelected();
  EXPECT_EQ(Logged().back(), "no selected battle to join");
  EXPECT_TRUE(SentSinceLogin().empty());
  EXPECT_NE(Page(), LobbyTab::Room);
  // A battle id that is not listed selects nothing and joins nothing.
  EXPECT_FALSE(client.choices.JoinById(99));
  EXPECT_TRUE(SentSinceLogin().empty());
}

TEST_F(BattleJoinTest, ScriptPasswordsPerBattle) {
  ListTwo();
  struct Step {
    int battle;
    std::string storedBefore;  // "keep": as the previous step left it
    bool samePassword;
  };
  std::string previous;
  for (const Step& s : {Step{7, "keep", false}, Step{7, "keep", true}, Step{7, "", false}, Step{8, "keep", false}}) {
    SCOPED_TRACE(std::to_string(s.battle) + " after '" + s.storedBefore + "'");
    if (s.storedBefore != "keep") client.settings.last_script_password = s.storedBefore;
    // The join before was refused: the player tries again.
    if (client.room.PendingBattleId() >= 0) Feed({"JOINBATTLEFAILED Battle is full"});
    ASSERT_TRUE(client.choices.JoinById(s.battle));
    const std::string password = client.settings.last_script_password;
    EXPECT_TRUE(IsScriptPassword(password)) << password;
    EXPECT_EQ(password == previous, s.samePassword);
    EXPECT_EQ(Sent().back(), "JOINBATTLE " + std::to_string(s.battle) + " * " + password);
    EXPECT_EQ(Saved()["last_script_password"], password);
    EXPECT_EQ(Saved()["last_battle_id"], s.battle);
    EXPECT_EQ(Battle(s.battle)->scriptPassword, password);
    EXPECT_EQ(client.battleList.battles[client.battleList.selected].scriptPassword, password);
    EXPECT_EQ(client.room.PendingBattleId(), s.battle);
    EXPECT_TRUE(client.room.StatusRequestPending());
    previous = password;
  }
  // Not yet in a room: no LEAVEBATTLE was sent.
  for (const std::string& line : SentSinceLogin()) EXPECT_NE(line, "LEAVEBATTLE");
}

// A restarted server hands the ids out again: the password goes with the
// room (its host and title), never with the number.
TEST_F(BattleJoinTest, AScriptPasswordGoesWithItsRoomNotItsNumber) {
  ListTwo();
  ASSERT_TRUE(client.choices.JoinById(7));
  std::string previous = client.settings.last_script_password;
  struct Step {
    const char* what;
    std::vector<std::string> lines;
    int battle;
    bool samePassword;  // as the join before
  };
  for (const Step& s : {Step{"Host's room as battle 9", {"BATTLECLOSED 7", OpenedLine(9, "Host")}, 9, true},
                        Step{"zoe's battle under the old number 7", {OpenedLine(7, "zoe")}, 7, false},
                        Step{"Host's room again after zoe's", {}, 9, false},
                        Step{"Host's room under another title",
                             {OpenedLine(9, "Host", "Red Rock", "Velmarch 1.4", "105.1", "Another title")},
                             9,
                             false}}) {
    SCOPED_TRACE(s.what);
    Feed({"JOINBATTLEFAILED Battle is full"});
    Feed(s.lines);
    ASSERT_TRUE(client.choices.JoinById(s.battle));
    const std::string password = client.settings.last_script_password;
    EXPECT_TRUE(IsScriptPassword(password)) << password;
    EXPECT_EQ(password == previous, s.samePassword);
    EXPECT_EQ(Sent().back(), "JOINBATTLE " + std::to_string(s.battle) + " * " + password);
    EXPECT_EQ(Saved()["last_battle_id"], s.battle);
    previous = password;
  }
}

// The server keeps a player in one battle until a leave: a join of the room
// one is in (or is joining) only shows it; a refused join of another keeps
// the room one is in.
TEST_F(BattleJoinTest, JoiningTheRoomOneIsInShowsIt) {
  ListTwo();
  ASSERT_TRUE(client.choices.JoinById(7));
  SwitchPage(LobbyTab::Battles);
  sentBefore = Sent().size();
  ASSERT_TRUE(client.choices.JoinById(7));
  EXPECT_TRUE(SentSinceLogin().empty()) << "the join asked already";
  EXPECT_EQ(Page(), LobbyTab::Room);

  Feed({"JOINBATTLE 7 hash", "JOINEDBATTLE 7 Bob"});
  ASSERT_EQ(client.room.JoinedBattleId(), 7);
  SwitchPage(LobbyTab::Battles);
  sentBefore = Sent().size();
  ASSERT_TRUE(client.choices.JoinById(7));
  EXPECT_TRUE(SentSinceLogin().empty());
  EXPECT_EQ(Page(), LobbyTab::Room);
  EXPECT_EQ(client.room.JoinedBattleId(), 7);

  // A join the server refuses while the room stands (one it took the
  // player to) leaves the room as it is.
  client.room.SetPendingBattleId(8);
  Feed({"JOINBATTLEFAILED You are already in a battle"});
  EXPECT_EQ(client.room.JoinedBattleId(), 7);
  EXPECT_EQ(client.room.PendingBattleId(), -1);
  EXPECT_EQ(Page(), LobbyTab::Room);
  const std::vector<ClientNotice>& shown = Notes();
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const ClientNotice& n) { return n.title == "Join refused"; }));
}

TEST_F(BattleJoinTest, JoiningAnotherBattleLeavesTheRoomFirst) {
  ListTwo();
  client.settings.last_ready = true;
  client.settings.last_spectator = true;
  Feed({"JOINEDBATTLE 7 alice", "JOINBATTLE 7 hash", "JOINEDBATTLE 7 Bob"});
  ASSERT_EQ(client.room.JoinedBattleId(), 7);
  client.room.PutStartRect({0, 0, 0, 100, 100});
  client.autohost.SetAutobalance(true);
  client.room.SetEditAwaitingHost(true);
  SwitchPage(LobbyTab::Battles);
  sentBefore = Sent().size();

  ASSERT_TRUE(client.choices.JoinById(8));
  ASSERT_EQ(SentSinceLogin().size(), 2u);
  EXPECT_EQ(SentSinceLogin()[0], "LEAVEBATTLE");
  EXPECT_EQ(SentSinceLogin()[1], "JOINBATTLE 8 * " + client.settings.last_script_password);
  EXPECT_TRUE(LoggedLine("leaving current battle before joining 8"));
  EXPECT_EQ(client.room.JoinedBattleId(), -1);
  EXPECT_EQ(client.room.PendingBattleId(), 8);
  EXPECT_TRUE(client.lobbyState.battleMembers.empty());
  EXPECT_TRUE(client.room.StartRects().empty());
  EXPECT_FALSE(client.autohost.AutobalanceOn() || client.room.EditAwaitingHost());
  EXPECT_TRUE(client.room.LocalReady() && client.room.LocalSpectator());
  EXPECT_EQ(Page(), LobbyTab::Room);
  // The masked log line of that join hides the password.
  EXPECT_EQ(MaskSentLine(SentSinceLogin()[1], client.settings), "> JOINBATTLE 8 * ********");
}

TEST_F(BattleJoinTest, LeavingEndsEveryRoomBoundState) {
  EnterRoom();
  client.room.SetStatusRequestPending(true);
  client.autohost.AwaitReconnectAnswer(false, 5.0);
  LeaveBattleMapWaiting();
  client.room.SetEditAwaitingHost(true);
  client.choices.Leave();
  EXPECT_EQ(SentSinceLogin(), std::vector<std::string>{"LEAVEBATTLE"});
  EXPECT_EQ(client.room.JoinedBattleId(), -1);
  EXPECT_EQ(client.room.PendingBattleId(), -1);
  EXPECT_FALSE(client.room.StatusRequestPending() || client.autohost.ReconnectPending() ||
               client.contentDownloads.Progress().mapDownloadPending || client.room.EditAwaitingHost());
  EXPECT_EQ(client.autohost.ReconnectDeadline(), 0.0);
  EXPECT_TRUE(client.contentDownloads.Progress().pendingMapName.empty());
  EXPECT_TRUE(client.lobbyState.battleMembers.empty());
  EXPECT_EQ(Page(), LobbyTab::Battles);
}

TEST_F(BattleJoinTest, StatusChoicesAndTheirEffects) {
  EnterRoom();
  Feed({"CLIENTBATTLESTATUS alice " + StatusWord(false, false, 0, 0, 0)});
  client.room.SetLocalSpectator(true);
  client.room.SetLocalTeam(0);
  client.room.SetLocalAlly(0);
  sentBefore = Sent().size();
  struct Case {
    const char* what;
    std::function<void()> act;
    bool spectator, storedSpectator;
    size_t linesSent;
    int team;
  };
  const std::vector<Case> cases = {
      // A spectator turning player takes a free slot first (alice holds 0).
      {"play", [&] { client.choices.SetSpectatorPreference(false); }, false, false, 1, 1},
      {"play again: nothing", [&] { client.choices.SetSpectatorPreference(false); }, false, false, 0, 1},
      // Turning spectator keeps the slot.
      {"spectate", [&] { client.choices.SetSpectatorPreference(true); }, true, true, 1, 1},
      {"toggle", [&] { client.choices.SetStatus(client.room.LocalReady(), !client.room.LocalSpectator()); }, false,
       false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = Sent().size();
    c.act();
    EXPECT_EQ(Sent().size() - before, c.linesSent);
    EXPECT_EQ(client.room.LocalSpectator(), c.spectator);
    EXPECT_EQ(client.settings.last_spectator, c.storedSpectator);
    EXPECT_EQ(Saved()["last_spectator"], c.storedSpectator);
    EXPECT_EQ(client.room.LocalTeam(), c.team);
    if (c.linesSent) {
      EXPECT_EQ(Sent().back(),
                BuildMyBattleStatusCommand(client.room.LocalReady(), c.spectator, c.team, client.room.LocalAlly(),
                                           client.room.LocalSide(), client.room.LocalColour(), 1));
    }
  }
  // Only the stored preference follows when the status already matches it.
  client.settings.last_spectator = true;
  const size_t before = Sent().size();
  client.choices.SetSpectatorPreference(false);
  EXPECT_EQ(Sent().size(), before);
  EXPECT_FALSE(client.settings.last_spectator);
  EXPECT_EQ(Saved()["last_spectator"], false);
}

TEST_F(BattleJoinTest, AColourIsKeptAtOnceAndSentOnlyInTheRoom) {
  BattleMember own;
  own.name = "[CL]Bob";
  client.lobbyState.loginName = "clbob";
  client.lobbyState.battleMembers.push_back(own);
  client.choices.SetColour(0x43A047);
  EXPECT_EQ(client.room.LocalColour(), 0x43A047);
  EXPECT_EQ(client.lobbyState.battleMembers[0].colour, 0x43A047);  // the name keys match
  EXPECT_EQ(Logged().back(), "battle color update blocked: " + client.account.ConnectionStatusText());
  EXPECT_TRUE(Sent().empty());
  // Logged in with no room: kept, and no room is told.
  ListRoom();
  client.choices.SetColour(0x43A047);
  EXPECT_EQ(client.room.LocalColour(), 0x43A047);
  EXPECT_TRUE(SentSinceLogin().empty()) << testing::PrintToString(SentSinceLogin());

  EnterRoom();
  client.choices.SetColour(-4);
  EXPECT_EQ(client.room.LocalColour(), 0);
  client.choices.SetColour(0x1E88E5);
  // Inside 0xRRGGBB; on the wire red is the lowest byte.
  EXPECT_EQ(Sent().back(), "MYBATTLESTATUS " +
                               StatusWord(client.room.LocalReady(), client.room.LocalSpectator(),
                                          client.room.LocalTeam(), client.room.LocalAlly(), client.room.LocalSide()) +
                               " " + std::to_string(0xE5881E));
  EXPECT_EQ(Member("Bob")->colour, 0x1E88E5);
}

TEST_F(BattleJoinTest, ColoursReadFromTheWireAreTurnedBack) {
  EnterRoom();
  // alice's red arrives with red in the lowest byte; the echo of the own
  // colour must come back as it was chosen.
  Feed({"CLIENTBATTLESTATUS alice " + StatusWord(false, false, 1, 1, 0) + " " + std::to_string(0x0000FF)});
  EXPECT_EQ(Member("alice")->colour, 0xFF0000);
  client.choices.SetColour(0x8E24AA);
  const std::string sent = Sent().back();
  const std::string wire = sent.substr(sent.rfind(' ') + 1);
  Feed({"CLIENTBATTLESTATUS Bob " + StatusWord(false, false, 0, 0, 0) + " " + wire});
  EXPECT_EQ(client.room.LocalColour(), 0x8E24AA);
  EXPECT_EQ(Member("Bob")->colour, 0x8E24AA);
}

TEST_F(BattleJoinTest, HostingSendsTheFirstLocalContent) {
  client.choices.Host();
  EXPECT_EQ(Logged().back(), "host battle blocked: " + client.account.ConnectionStatusText());
  LogIn("Bob");
  client.choices.Host();
  BattleInfo expected;
  expected.founder = "bob";
  expected.title = "Ostrel hosted battle";
  expected.engineName = "recoil";
  expected.engineVersion = "105.1";
  expected.mapName = "Red_Rock";
  expected.gameName = "Velmarch 1.4";
  expected.maxPlayers = 8;
  EXPECT_EQ(SentSinceLogin(), std::vector<std::string>{BuildOpenBattleCommand(expected)});
  client.localContent.TakeOver({});
  client.choices.Host();
  EXPECT_THAT(Sent().back(),
              ::testing::HasSubstr("recoil\tMissingEngine\tMissingMap\tOstrel hosted battle\tMissingGame"));
}

// The server's OPENBATTLE answers the player's Host: the room it opened is
// entered as a join asked for, the Room page shown. Unasked (no Host, or
// after the refusal or on a later connection) it is a room the server chose:
// the player stays on the page and is told.
TEST_F(BattleJoinTest, TheServersOpenBattleTakesThePlayerInOnlyAsTheAnswerToHost) {
  struct Case {
    const char* name;
    std::function<void()> before;
    bool asked;
  };
  const std::vector<Case> cases = {
      {"asked", [&] { client.choices.Host(); }, true},
      {"never asked", [] {}, false},
      {"asked, then refused",
       [&] {
         client.choices.Host();
         Feed({"OPENBATTLEFAILED You are muted"});
       },
       false},
      {"asked on a connection lost since",
       [&] {
         client.choices.Host();
         client.HandleDisconnected("connection reset");
         LogIn("Bob");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client.account.Logout();
    client.room.Reset();
    LogIn("Bob");
    SwitchPage(LobbyTab::Battles);
    c.before();
    const size_t notesBefore = Notes().size();
    Feed({"BATTLEOPENED 9 0 0 Bob 127.0.0.1 8452 8 0 0 0 recoil\t105.1\tRed Rock\tOstrel hosted battle\tVelmarch 1.4",
          "OPENBATTLE 9", "REQUESTBATTLESTATUS"});
    EXPECT_EQ(client.room.JoinedBattleId(), 9);
    EXPECT_EQ(Page(), c.asked ? LobbyTab::Room : LobbyTab::Battles);
    const bool told = std::any_of(Notes().begin() + static_cast<long>(notesBefore), Notes().end(),
                                  [](const ClientNotice& n) { return n.title == "In a room"; });
    EXPECT_EQ(told, !c.asked);
  }
}

TEST_F(BattleJoinTest, TheSelectionFollowsItsBattleAndNeverPassesToAnother) {
  LogIn("Bob");
  Feed({OpenedLine(7, "a"), OpenedLine(8, "b"), OpenedLine(9, "c")});
  ASSERT_TRUE(client.listing.SelectBattle(8));
  EXPECT_EQ(Page(), LobbyTab::Battles);
  struct Step {
    std::string line;
    int selectedId;  // -1: nothing selected
  };
  const std::vector<Step> steps = {
      {"BATTLECLOSED 7", 8},      // rows move up; the selection moves with its battle
      {OpenedLine(10, "b"), -1},  // b re-hosts as 10: battle 8 is gone
      {OpenedLine(11, "d"), -1},  // a new battle is not selected for the user
      {"UPDATEBATTLEINFO 9 0 0 1 Red Rock", -1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.line);
    Feed({s.line});
    EXPECT_EQ(client.battleList.SelectedId(), s.selectedId);
    if (s.selectedId < 0) {
      EXPECT_EQ(client.listing.SelectedBattle(), nullptr);
    } else {
      ASSERT_NE(client.listing.SelectedBattle(), nullptr);
      EXPECT_EQ(client.listing.SelectedBattle()->id, s.selectedId);
    }
  }
  // Nothing is joined in place of the battle that went away.
  client.choices.JoinSelected();
  EXPECT_EQ(Logged().back(), "no selected battle to join");
  for (const std::string& line : SentSinceLogin()) EXPECT_EQ(line.rfind("JOINBATTLE", 0), std::string::npos) << line;
  // A new choice is followed again.
  ASSERT_TRUE(client.listing.SelectBattle(11));
  Feed({"BATTLECLOSED 9"});
  EXPECT_EQ(client.listing.SelectedBattle()->id, 11);
}

TEST_F(BattleJoinTest, TheFounderIsInItsRoomAndTheServersSpectatorCountStands) {
  LogIn("Bob");
  Feed({"ADDUSER Host DE 0 1 SPADS", "ADDUSER alice DE 0 2", OpenedLine(12, "Host"),
        "UPDATEBATTLEINFO 12 1 0 -1234 Red Rock"});
  EXPECT_EQ(MappedBattle("Host"), 12);
  EXPECT_EQ(Battle(12)->spectatorCount, 1);
  // alice joins: nobody's status is known here, so the server's spectator
  // count stands and alice is the player.
  Feed({"JOINEDBATTLE 12 alice"});
  EXPECT_EQ(Battle(12)->spectatorCount, 1);
  EXPECT_EQ(Battle(12)->playerCount, 1);
  EXPECT_EQ(client.battleList.battles[0].spectatorCount, 1);
  // In the room the founder is a member without a join notice of its own.
  Feed({"JOINBATTLE 12 hash", "JOINEDBATTLE 12 Bob"});
  EXPECT_EQ(MemberNames(), (std::vector<std::string>{"Bob", "Host", "alice"}));
  // Statuses heard make the counts exact.
  Feed({"CLIENTBATTLESTATUS Host " + StatusWord(false, true, 0, 0, 0),
        "CLIENTBATTLESTATUS alice " + StatusWord(false, false, 0, 0, 0),
        "CLIENTBATTLESTATUS Bob " + StatusWord(false, false, 1, 1, 0)});
  EXPECT_EQ(Battle(12)->playerCount, 2);
  EXPECT_EQ(Battle(12)->spectatorCount, 1);
  // A closed battle takes its users along.
  Feed({"LEFTBATTLE 12 Bob", "BATTLECLOSED 12"});
  EXPECT_EQ(MappedBattle("Host"), -1);
  EXPECT_EQ(MappedBattle("alice"), -1);
}
