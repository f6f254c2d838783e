// Joining and leaving battles, the user's own status choices, hosting, the
// battle list's selection by battle id and the founder in its room.
#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lobby/session/line_masking.h"
#include "tests/app/lobby_window/battle_room_fixture.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/read_file.h"

using namespace palvestrine;
using ::testing::ElementsAre;

namespace {

class BattleJoinTest : public BattleRoomTest {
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

// The JOINBATTLE lines the server heard, split: id and script password.
std::vector<std::pair<std::string, std::string>> Joins(const std::vector<std::string>& heard) {
  std::vector<std::pair<std::string, std::string>> joins;
  for (const std::string& line : heard) {
    std::smatch m;
    if (std::regex_match(line, m, std::regex("JOINBATTLE (\\d+) \\* (\\S+)"))) joins.emplace_back(m[1], m[2]);
  }
  return joins;
}

}  // namespace

TEST(BattleJoinServerTest, LeaveFirstThenJoinWithTheBattlesOwnScriptPassword) {
  test::LobbyHome home;
  test::HeadlessCore core(home.dir.path() / "framework");
  test::FakeLobbyServer server;
  server.SendLine("TASSERVER 0.38 * 8201 0")
      .AwaitLine("LOGIN")
      .SendLine("ACCEPTED Bob")
      .SendLine(OpenedLine(7, "Host"))
      .SendLine(OpenedLine(8, "erin"));
  home.env.Set("PALVESTRINE_HOST", "127.0.0.1")
      .Set("PALVESTRINE_PORT", std::to_string(server.port()))
      .Set("PALVESTRINE_USER", "bob")
      .Set("PALVESTRINE_PASSWORD", "hunter2");
  PalvestrineWindow window(1);
  WireLikeProgram(window, core);
  ASSERT_TRUE(window.Init());
  ASSERT_TRUE(PumpUntil(window, [&] { return window.client.lobbyState.battles.size() == 2; }));

  auto heardBattleLines = [&] {
    std::vector<std::string> lines;
    for (const std::string& line : server.Received()) {
      if (line.rfind("JOINBATTLE", 0) == 0 || line == "LEAVEBATTLE") lines.push_back(line);
    }
    return lines;
  };
  auto joinAndEnter = [&](int id) {
    ASSERT_TRUE(window.JoinBattleById(id));
    EXPECT_EQ(window.activeTab, LobbyTab::Room);
    ASSERT_TRUE(server.WaitForLineStartingWith("JOINBATTLE " + std::to_string(id)));
    server.Push("JOINBATTLE " + std::to_string(id) + " hash\nJOINEDBATTLE " + std::to_string(id) + " Bob\n");
    ASSERT_TRUE(PumpUntil(window, [&] { return window.client.room.joinedBattleId == id; }));
  };

  joinAndEnter(7);
  const auto first = Joins(heardBattleLines());
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].first, "7");
  EXPECT_TRUE(std::regex_match(first[0].second, std::regex("[0-9a-f]{8}"))) << first[0].second;

  // The battle one is in: no LEAVEBATTLE, the same password.
  window.JoinSelectedBattle();
  ASSERT_TRUE(PumpUntil(window, [&] { return Joins(heardBattleLines()).size() == 2; }));
  // Another battle: LEAVEBATTLE first, and a new password, saved.
  joinAndEnter(8);
  const std::vector<std::string> heard = heardBattleLines();
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[2], "LEAVEBATTLE");
  const auto joins = Joins(heard);
  ASSERT_EQ(joins.size(), 3u);
  EXPECT_EQ(joins[1], first[0]);
  EXPECT_EQ(joins[2].first, "8");
  EXPECT_NE(joins[2].second, first[0].second);
  EXPECT_EQ(window.client.settings.last_battle_id, 8);
  EXPECT_EQ(window.client.settings.last_script_password, joins[2].second);
  const auto saved = nlohmann::json::parse(test::ReadFile(home.SettingsFile()));
  EXPECT_EQ(saved["last_script_password"], joins[2].second);
  EXPECT_EQ(window.FindListedBattle(8)->scriptPassword, joins[2].second);
  // The log never shows a script password.
  for (const auto& entry : window.client.lobbyState.protocolLog) {
    for (const auto& join : joins) EXPECT_EQ(entry.text.find(join.second), std::string::npos) << entry.text;
  }
  window.Deinit();
}

TEST_F(BattleJoinTest, AJoinNeedsTheLoginAndASelectedBattle) {
  window.client.battleList.selected = 0;
  window.JoinSelectedBattle();
  EXPECT_EQ(Logged().back(), "join battle blocked: " + window.ConnectionStatusText());
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(window.client.room.pendingBattleId, -1);

  LogIn("Bob");
  window.JoinSelectedBattle();
  EXPECT_EQ(Logged().back(), "no selected battle to join");
  EXPECT_TRUE(SentSinceLogin().empty());
  EXPECT_NE(window.activeTab, LobbyTab::Room);
  // A battle id that is not listed selects nothing and joins nothing.
  EXPECT_FALSE(window.JoinBattleById(99));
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
    if (s.storedBefore != "keep") window.client.settings.last_script_password = s.storedBefore;
    ASSERT_TRUE(window.JoinBattleById(s.battle));
    const std::string password = window.client.settings.last_script_password;
    EXPECT_TRUE(IsScriptPassword(password)) << password;
    EXPECT_EQ(password == previous, s.samePassword);
    EXPECT_EQ(Sent().back(), "JOINBATTLE " + std::to_string(s.battle) + " * " + password);
    EXPECT_EQ(Saved()["last_script_password"], password);
    EXPECT_EQ(Saved()["last_battle_id"], s.battle);
    EXPECT_EQ(Battle(s.battle)->scriptPassword, password);
    EXPECT_EQ(window.client.battleList.battles[window.client.battleList.selected].scriptPassword, password);
    EXPECT_EQ(window.client.room.pendingBattleId, s.battle);
    EXPECT_TRUE(window.client.room.statusRequestPending);
    previous = password;
  }
  // Not yet in a room: no LEAVEBATTLE was sent.
  for (const std::string& line : SentSinceLogin()) EXPECT_NE(line, "LEAVEBATTLE");
}

TEST_F(BattleJoinTest, JoiningAnotherBattleLeavesTheRoomFirst) {
  ListTwo();
  window.client.settings.last_ready = true;
  window.client.settings.last_spectator = true;
  Feed({"JOINEDBATTLE 7 alice", "JOINBATTLE 7 hash", "JOINEDBATTLE 7 Bob"});
  ASSERT_EQ(window.client.room.joinedBattleId, 7);
  window.client.room.startRects.push_back({0, 0, 0, 100, 100});
  window.client.autohost.autobalanceOn = true;
  window.client.room.editAwaitingHost = true;
  window.activeTab = LobbyTab::Battles;
  sentBefore = Sent().size();

  ASSERT_TRUE(window.JoinBattleById(8));
  ASSERT_EQ(SentSinceLogin().size(), 2u);
  EXPECT_EQ(SentSinceLogin()[0], "LEAVEBATTLE");
  EXPECT_EQ(SentSinceLogin()[1], "JOINBATTLE 8 * " + window.client.settings.last_script_password);
  EXPECT_TRUE(LoggedLine("leaving current battle before joining 8"));
  EXPECT_EQ(window.client.room.joinedBattleId, -1);
  EXPECT_EQ(window.client.room.pendingBattleId, 8);
  EXPECT_TRUE(window.client.lobbyState.battleMembers.empty());
  EXPECT_TRUE(window.client.room.startRects.empty());
  EXPECT_FALSE(window.client.autohost.autobalanceOn || window.client.room.editAwaitingHost);
  EXPECT_TRUE(window.client.room.localReady && window.client.room.localSpectator);
  EXPECT_EQ(window.activeTab, LobbyTab::Room);
  // The masked log line of that join hides the password.
  EXPECT_EQ(MaskSentLine(SentSinceLogin()[1], window.client.settings), "> JOINBATTLE 8 * ********");
}

TEST_F(BattleJoinTest, LeavingEndsEveryRoomBoundState) {
  EnterRoom();
  window.client.room.statusRequestPending = true;
  window.client.autohost.spadsAuthPending = true;
  window.client.autohost.spadsAuthDeadline = 5.0;
  window.client.progress.mapDownloadPending = true;
  window.client.progress.pendingMapName = "Red Rock";
  window.client.room.editAwaitingHost = true;
  window.LeaveBattle();
  EXPECT_EQ(SentSinceLogin(), std::vector<std::string>{"LEAVEBATTLE"});
  EXPECT_EQ(window.client.room.joinedBattleId, -1);
  EXPECT_EQ(window.client.room.pendingBattleId, -1);
  EXPECT_FALSE(window.client.room.statusRequestPending || window.client.autohost.spadsAuthPending ||
               window.client.progress.mapDownloadPending || window.client.room.editAwaitingHost);
  EXPECT_EQ(window.client.autohost.spadsAuthDeadline, 0.0);
  EXPECT_TRUE(window.client.progress.pendingMapName.empty());
  EXPECT_TRUE(window.client.lobbyState.battleMembers.empty());
  EXPECT_EQ(window.activeTab, LobbyTab::Battles);
}

// However the room ends, its message field goes with its page: the keys
// that follow are the lobby's hotkeys again, and nothing piles up unseen.
TEST_F(BattleJoinTest, EveryWayOutOfTheRoomGivesTheKeysBack) {
  struct Case {
    const char* name;
    std::function<void()> leave;
  };
  const std::vector<Case> cases = {
      {"Leave", [this] { window.LeaveBattle(); }},
      {"kicked",
       [this] {
         Feed({"FORCEQUITBATTLE", "LEFTBATTLE 12 Bob"});
       }},
      {"left by the server", [this] { Feed({"LEFTBATTLE 12 Bob"}); }},
  };
  bool loggedIn = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!loggedIn) {
      EnterRoom();
      loggedIn = true;
    } else {
      Feed({OpenedLine(12, "Host"), "JOINBATTLE 12 hash", "JOINEDBATTLE 12 Bob"});
    }
    ASSERT_EQ(window.activeTab, LobbyTab::Room);
    ASSERT_EQ(window.focusField, FocusField::ChatInput);
    c.leave();
    EXPECT_EQ(window.activeTab, LobbyTab::Battles);
    EXPECT_EQ(window.focusField, FocusField::None);
    EXPECT_FALSE(window.InsertFieldChar('1'));
    EXPECT_TRUE(window.EventKeyPressed('1', false, false, false));
    EXPECT_EQ(window.activeTab, LobbyTab::Login);
    for (const int key : {'j', '8'}) EXPECT_TRUE(window.EventKeyPressed(key, false, false, false));
    EXPECT_EQ(window.activeTab, LobbyTab::Settings);
    EXPECT_EQ(window.chatInput, "");
  }
}

TEST_F(BattleJoinTest, StatusChoicesAndTheirEffects) {
  EnterRoom();
  Feed({"CLIENTBATTLESTATUS alice " + StatusWord(false, false, 0, 0, 0)});
  window.client.room.localSpectator = true;
  window.client.room.localTeam = 0;
  window.client.room.localAlly = 0;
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
      {"play", [&] { window.SetSpectatorPreference(false); }, false, false, 1, 1},
      {"play again: nothing", [&] { window.SetSpectatorPreference(false); }, false, false, 0, 1},
      // Turning spectator keeps the slot.
      {"spectate", [&] { window.SetSpectatorPreference(true); }, true, true, 1, 1},
      {"toggle", [&] { window.ToggleSpectator(); }, false, false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = Sent().size();
    c.act();
    EXPECT_EQ(Sent().size() - before, c.linesSent);
    EXPECT_EQ(window.client.room.localSpectator, c.spectator);
    EXPECT_EQ(window.client.settings.last_spectator, c.storedSpectator);
    EXPECT_EQ(Saved()["last_spectator"], c.storedSpectator);
    EXPECT_EQ(window.client.room.localTeam, c.team);
    if (c.linesSent) {
      EXPECT_EQ(Sent().back(), BuildMyBattleStatusCommand(window.client.room.localReady, c.spectator, c.team,
                                                          window.client.room.localAlly, window.client.room.localSide,
                                                          window.client.room.localColour, 1));
    }
  }
  // Only the stored preference follows when the status already matches it.
  window.client.settings.last_spectator = true;
  const size_t before = Sent().size();
  window.SetSpectatorPreference(false);
  EXPECT_EQ(Sent().size(), before);
  EXPECT_FALSE(window.client.settings.last_spectator);
  EXPECT_EQ(Saved()["last_spectator"], false);
}

TEST_F(BattleJoinTest, AColourIsKeptAtOnceAndSentOnlyWhenLoggedIn) {
  BattleMember own;
  own.name = "[CL]Bob";
  window.client.lobbyState.loginName = "clbob";
  window.client.lobbyState.battleMembers.push_back(own);
  window.SetLocalColour(0x43A047);
  EXPECT_EQ(window.client.room.localColour, 0x43A047);
  EXPECT_EQ(window.client.lobbyState.battleMembers[0].colour, 0x43A047);  // the name keys match
  EXPECT_EQ(Logged().back(), "battle color update blocked: " + window.ConnectionStatusText());
  EXPECT_TRUE(Sent().empty());

  EnterRoom();
  window.SetLocalColour(-4);
  EXPECT_EQ(window.client.room.localColour, 0);
  window.SetLocalColour(0x1E88E5);
  // Inside 0xRRGGBB; on the wire red is the lowest byte.
  EXPECT_EQ(Sent().back(),
            "MYBATTLESTATUS " +
                StatusWord(window.client.room.localReady, window.client.room.localSpectator,
                           window.client.room.localTeam, window.client.room.localAlly, window.client.room.localSide) +
                " " + std::to_string(0xE5881E));
  EXPECT_EQ(Member("Bob")->colour, 0x1E88E5);
}

TEST_F(BattleJoinTest, ColoursReadFromTheWireAreTurnedBack) {
  EnterRoom();
  // alice's red arrives with red in the lowest byte; the echo of the own
  // colour must come back as it was chosen.
  Feed({"CLIENTBATTLESTATUS alice " + StatusWord(false, false, 1, 1, 0) + " " + std::to_string(0x0000FF)});
  EXPECT_EQ(Member("alice")->colour, 0xFF0000);
  window.SetLocalColour(0x8E24AA);
  const std::string sent = Sent().back();
  const std::string wire = sent.substr(sent.rfind(' ') + 1);
  Feed({"CLIENTBATTLESTATUS Bob " + StatusWord(false, false, 0, 0, 0) + " " + wire});
  EXPECT_EQ(window.client.room.localColour, 0x8E24AA);
  EXPECT_EQ(Member("Bob")->colour, 0x8E24AA);
}

TEST_F(BattleJoinTest, HostingSendsTheFirstLocalContent) {
  window.HostBattle();
  EXPECT_EQ(Logged().back(), "host battle blocked: " + window.ConnectionStatusText());
  LogIn("Bob");
  window.HostBattle();
  BattleInfo expected;
  expected.founder = "bob";
  expected.title = "Ostrel hosted battle";
  expected.engineName = "recoil";
  expected.engineVersion = "105.1";
  expected.mapName = "Red_Rock";
  expected.gameName = "Velmarch 1.4";
  expected.maxPlayers = 8;
  EXPECT_EQ(SentSinceLogin(), std::vector<std::string>{BuildOpenBattleCommand(expected)});
  window.client.localContent = {};
  window.HostBattle();
  EXPECT_THAT(Sent().back(),
              ::testing::HasSubstr("recoil\tMissingEngine\tMissingMap\tOstrel hosted battle\tMissingGame"));
}

TEST_F(BattleJoinTest, TheSelectionFollowsItsBattleAndNeverPassesToAnother) {
  LogIn("Bob");
  Feed({OpenedLine(7, "a"), OpenedLine(8, "b"), OpenedLine(9, "c")});
  ASSERT_TRUE(window.SelectBattleById(8));
  EXPECT_EQ(window.activeTab, LobbyTab::Battles);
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
    EXPECT_EQ(window.client.battleList.SelectedId(), s.selectedId);
    if (s.selectedId < 0) {
      EXPECT_EQ(window.SelectedBattle(), nullptr);
    } else {
      ASSERT_NE(window.SelectedBattle(), nullptr);
      EXPECT_EQ(window.SelectedBattle()->id, s.selectedId);
    }
  }
  // Nothing is joined in place of the battle that went away.
  window.JoinSelectedBattle();
  EXPECT_EQ(Logged().back(), "no selected battle to join");
  for (const std::string& line : SentSinceLogin()) EXPECT_EQ(line.rfind("JOINBATTLE", 0), std::string::npos) << line;
  // A new choice is followed again.
  ASSERT_TRUE(window.SelectBattleById(11));
  Feed({"BATTLECLOSED 9"});
  EXPECT_EQ(window.SelectedBattle()->id, 11);
}

TEST_F(BattleJoinTest, TheFounderIsInItsRoomAndTheServersSpectatorCountStands) {
  LogIn("Bob");
  Feed({"ADDUSER Host DE 0 1 SPADS", OpenedLine(12, "Host"), "UPDATEBATTLEINFO 12 1 0 -1234 Red Rock"});
  EXPECT_EQ(MappedBattle("Host"), 12);
  EXPECT_EQ(Battle(12)->spectatorCount, 1);
  // alice joins: nobody's status is known here, so the server's spectator
  // count stands and alice is the player.
  Feed({"JOINEDBATTLE 12 alice"});
  EXPECT_EQ(Battle(12)->spectatorCount, 1);
  EXPECT_EQ(Battle(12)->playerCount, 1);
  EXPECT_EQ(window.client.battleList.battles[0].spectatorCount, 1);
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
