// Joining battles through the window against the scripted server, and the
// keys once the room is left.
#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/app/lobby_window/battle_room_fixture.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/read_file.h"

using namespace palvestrine;

namespace {

class WindowBattleJoinTest : public BattleRoomTest {};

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
    ASSERT_TRUE(window.Run([&] { return window.client.choices.JoinById(id); }));
    EXPECT_EQ(window.activeTab, LobbyTab::Room);
    ASSERT_TRUE(server.WaitForLineStartingWith("JOINBATTLE " + std::to_string(id)));
    server.Push("JOINBATTLE " + std::to_string(id) + " hash\nJOINEDBATTLE " + std::to_string(id) + " Bob\n");
    ASSERT_TRUE(PumpUntil(window, [&] { return window.client.room.JoinedBattleId() == id; }));
  };

  joinAndEnter(7);
  const auto first = Joins(heardBattleLines());
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].first, "7");
  EXPECT_TRUE(std::regex_match(first[0].second, std::regex("[0-9a-f]{8}"))) << first[0].second;

  // The battle one is in: its room shows, nothing is sent.
  window.ShowPage(LobbyTab::Battles);
  window.actions.join.Activate();
  EXPECT_EQ(window.activeTab, LobbyTab::Room);
  // Another battle: LEAVEBATTLE first, and a new password, saved.
  joinAndEnter(8);
  const std::vector<std::string> heard = heardBattleLines();
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[1], "LEAVEBATTLE");
  const auto joins = Joins(heard);
  ASSERT_EQ(joins.size(), 2u);
  EXPECT_EQ(joins[1].first, "8");
  EXPECT_NE(joins[1].second, first[0].second);
  EXPECT_EQ(window.client.settings.last_battle_id, 8);
  EXPECT_EQ(window.client.settings.last_script_password, joins[1].second);
  const auto saved = nlohmann::json::parse(test::ReadFile(home.SettingsFile()));
  EXPECT_EQ(saved["last_script_password"], joins[1].second);
  EXPECT_EQ(window.client.listing.ListedBattle(8)->scriptPassword, joins[1].second);
  // The log never shows a script password.
  for (const auto& entry : window.client.lobbyState.protocolLog) {
    for (const auto& join : joins) EXPECT_EQ(entry.text.find(join.second), std::string::npos) << entry.text;
  }
  window.Deinit();
}

// However the room ends, its message field goes with its page and nothing
// piles up unseen. After the player's own Leave the keys that follow are the
// lobby's hotkeys again (after a way out the server made, they act on
// nothing until a click, Enter or Escape: the program's test of page keys).
TEST_F(WindowBattleJoinTest, EveryWayOutOfTheRoomTakesItsMessageFieldAlong) {
  struct Case {
    const char* name;
    std::function<void()> leave;
  };
  const std::vector<Case> cases = {
      {"Leave", [this] { window.actions.leave.Activate(); }},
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
      Feed({OpenedLine(12, "Host")});
      window.actions.selectBattle.Activate(12);
      window.actions.join.Activate();
      Feed({"JOINBATTLE 12 hash", "JOINEDBATTLE 12 Bob"});
    }
    ASSERT_EQ(window.activeTab, LobbyTab::Room);
    ASSERT_EQ(window.Shown().focus, FocusField::ChatInput);
    c.leave();
    EXPECT_EQ(window.activeTab, LobbyTab::Battles);
    EXPECT_EQ(window.Shown().focus, FocusField::None);
    EXPECT_FALSE(window.InsertFieldChar('1'));
    EXPECT_EQ(window.chatInput, "");
    if (std::string(c.name) != "Leave") continue;
    EXPECT_TRUE(window.EventKeyPressed('1', false, false, false));
    EXPECT_EQ(window.activeTab, LobbyTab::Login);
    for (const int key : {'j', '8'}) EXPECT_TRUE(window.EventKeyPressed(key, false, false, false));
    EXPECT_EQ(window.activeTab, LobbyTab::Settings);
    EXPECT_EQ(window.chatInput, "");
  }
}
