#pragma once
// The player harness of the table-driven program tests: our program with
// bob's stored login against the scripted lobby server, read through the
// view's layout dump and driven through its controls, and the rows a test
// plays on it in order: what the server does, what the player does, what
// the server must (not) receive and what the window then shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/lobby_window/focus_field.h"
#include "framework/core/environment.h"
#include "lobby/session/password_digest.h"
#include "tests/support/display_player.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/program_environment.h"
#include "tests/support/read_file.h"
#include "tests/support/test_time.h"
#include "tests/support/view_dump.h"
#include "tests/support/write_file.h"

namespace test {

inline std::string BattleOpened(int id, const std::string& founder, const std::string& title) {
  return "BATTLEOPENED " + std::to_string(id) + " 0 0 " + founder +
         " 10.0.0.5 8452 16 0 0 -1234 recoil\t105.1\tRed Rock\t" + title + "\tVelmarch 1.4";
}

// Bob's login accepted, with these battles open and #main joined.
inline void ScriptLogin(FakeLobbyServer& server, const std::vector<std::string>& battles) {
  server.SendLine("TASSERVER 0.38 * 8201 0")
      .AwaitLine("LOGIN", std::chrono::seconds(60))
      .SendLine("ACCEPTED bob")
      .SendLine("ADDUSER host DE 0 1 SPADS")
      .SendLine("ADDUSER carol DE 0 2 SPADS")
      .SendLine("ADDUSER bob DE 0 3 Marvolund");
  for (const std::string& battle : battles) server.SendLine(battle);
  server.SendLine("LOGININFOEND")
      .AwaitLine("JOIN main", std::chrono::seconds(60))
      .SendLine("JOIN main")
      .SendLine("CLIENTS main bob");
}

// A server on that port (0: any) that logs bob in among these battles and
// answers his JOINBATTLE with these lines.
inline std::unique_ptr<FakeLobbyServer> RoomServer(int port, const std::vector<std::string>& battles,
                                                   const std::vector<std::string>& joinReplies) {
  auto started = std::make_unique<FakeLobbyServer>(port);
  ScriptLogin(*started, battles);
  started->Reply("JOINBATTLE", joinReplies);
  return started;
}

// The program with bob's stored login, read through the view's layout dump
// and driven through its controls.
class DumpedPlayer {
 public:
  // `more`: further environment entries, each in place of one of the same
  // name. Without `storedLogin` the program starts with no account (and
  // connects to nothing by itself). `settingsKeys`: further members of the
  // settings file ("\"key\": value, ...").
  DumpedPlayer(const std::filesystem::path& dir, int port, const std::vector<std::string>& more = {},
               bool storedLogin = true, const std::string& settingsKeys = "")
      : dir_(dir) {
    std::string keys = settingsKeys;
    if (storedLogin)
      keys = "\"username\": \"bob\", \"password_digest\": \"" + palvestrine::PasswordDigest("hunter2") + "\"" +
             (keys.empty() ? "" : ", " + keys);
    if (!keys.empty()) WriteFile(SettingsFile(), "{" + keys + "}");
    std::vector<std::string> env = ProgramEnvironment(dir);
    env.insert(env.end(),
               {"PALVESTRINE_HOST=127.0.0.1", "PALVESTRINE_PORT=" + std::to_string(port),
                "SPRING_MAP_MIRROR_URL=http://127.0.0.1:1/maps", "MARVOLUND_VIEW_REGIONS=" + Regions().string()});
    for (const std::string& entry : more) {
      const std::string name = entry.substr(0, entry.find('=') + 1);
      std::erase_if(env, [&](const std::string& held) { return held.rfind(name, 0) == 0; });
      env.push_back(entry);
    }
    player = std::make_unique<DisplayPlayer>(EnvironmentValueOr("MARVOLUND_BIN", ""),
                                             std::vector<std::string>{"marvolund"}, dir, env);
  }
  std::filesystem::path Regions() const { return dir_ / "view-regions.txt"; }
  std::filesystem::path SettingsFile() const { return dir_ / "config" / "Marvolund" / "marvolund.json"; }
  // The Log page's lines, as the session's log file holds them.
  std::string SessionLog() const { return ProgramSessionLog(dir_); }
  std::vector<std::string> DumpLines(const std::string& kind) const {
    std::vector<std::string> found;
    for (const std::string& line : ReadLines(Regions()))
      if (line.rfind(kind + " ", 0) == 0) found.push_back(line.substr(kind.size() + 1));
    return found;
  }
  int Tab() const {
    const std::vector<std::string> tabs = DumpLines("tab");
    return tabs.empty() ? -1 : std::atoi(tabs.front().c_str());
  }
  // The toasts shown: "<level> <title>: <text>".
  std::vector<std::string> Notifications() const { return DumpLines("notification"); }
  // A toast of that "<level> <title>", or of that "<level> <title>: <text>"
  // (its beginning), is shown.
  bool ShowsNotification(const std::string& wanted) const {
    const std::string prefix = wanted.find(": ") == std::string::npos ? wanted + ": " : wanted;
    const std::vector<std::string> shown = Notifications();
    return std::any_of(shown.begin(), shown.end(), [&](const std::string& n) { return n.rfind(prefix, 0) == 0; });
  }
  // The texts of one whole frame, never older than the regions read before
  // (the two files are renamed into place one after the other: the texts
  // alone could still be the frame before the page the tab showed).
  std::string Texts() const {
    std::string all;
    for (const DumpedBox& box : ReadDumpedFrame(Regions()).texts) all += box.text + "\n";
    return all;
  }
  bool HasRegion(const std::string& action, const std::string& text) const {
    const std::vector<DumpedRegion> regions = ReadDumpedRegions(Regions());
    return std::any_of(regions.begin(), regions.end(),
                       [&](const DumpedRegion& r) { return r.action == action && r.text == text; });
  }
  // The centre in window pixels of the first region of that action and
  // argument (and text, when one is given) once the page has it; false when
  // it never came.
  bool Find(const std::string& action, int arg, long& x, long& y, const std::string& text = "") const {
    return WaitFor(
        [&] {
          const std::vector<std::string> screen = DumpLines("screen");
          int width = 0, height = 0;
          if (screen.empty() || std::sscanf(screen.front().c_str(), "%d %d", &width, &height) != 2) return false;
          for (const DumpedRegion& r : ReadDumpedRegions(Regions())) {
            if (r.action != action || r.arg != arg || (!text.empty() && r.text != text)) continue;
            RegionCentrePixels(r, width, height, x, y);
            return true;
          }
          return false;
        },
        std::chrono::seconds(30));
  }
  // Clicks that region's centre.
  bool Click(const std::string& action, int arg, const std::string& text = "") {
    long x = 0, y = 0;
    return Find(action, arg, x, y, text) && player->Click(x, y);
  }
  bool ShowPage(palvestrine::LobbyTab tab) {
    return Click("SelectTab", static_cast<int>(tab)) &&
           WaitFor([&] { return Tab() == static_cast<int>(tab); }, std::chrono::seconds(30));
  }
  // Into the chat field of the page shown, the text, Enter.
  bool SayLine(const std::string& text) {
    return Click("FocusField", static_cast<int>(palvestrine::FocusField::ChatInput)) && player->Type(text) &&
           player->Key("Return");
  }
  // Joins a battle from the Battles page: its row, then Join.
  bool JoinBattle(int id) {
    return ShowPage(palvestrine::LobbyTab::Battles) && Click("SelectBattleRow", id) && Click("JoinBattle", 0);
  }

  std::unique_ptr<DisplayPlayer> player;

 private:
  std::filesystem::path dir_;
};

// One row of a table played in order on one running program.
struct PlayerRow {
  const char* name = "";
  // What the server does first (pushes, or a server stopped or started).
  std::function<void()> server = {};
  // What the player does then; false when a control was not found.
  std::function<bool(DumpedPlayer&)> player = {};
  // Titles the window shows in this order (parts of the title).
  std::vector<std::string> titles = {};
  // Lines the server receives in this order during the row (their
  // beginnings), and lines it must not receive.
  std::vector<std::string> received = {};
  std::vector<std::string> notReceived = {};
  // The page then shown (-1 any), texts it shows and does not show, and a
  // toast among those shown ("<level> <title>", or the beginning of
  // "<level> <title>: <text>").
  int tab = -1;
  std::vector<std::string> shown = {};
  std::vector<std::string> notShown = {};
  std::string notification = {};
  // Anything else that must come to hold.
  std::function<bool()> holds = {};
};

// The end of the program's output, for a failure's message.
inline std::string Tail(const std::string& text) { return text.size() > 4000 ? text.substr(text.size() - 4000) : text; }

inline bool ReceivedInOrder(const std::vector<std::string>& lines, size_t from,
                            const std::vector<std::string>& expected) {
  size_t at = from;
  for (const std::string& want : expected) {
    while (at < lines.size() && lines[at].rfind(want, 0) != 0) ++at;
    // Past the end too: none of the lines counted from `from` is there yet.
    if (at >= lines.size()) return false;
    ++at;
  }
  return true;
}

// Whether the window title `shown` shows `wanted` (a part of it). A wanted
// reconnect countdown, "reconnecting in <s>s (attempt <n>)", ticks down each
// second and gives way to the next attempt, so a busy machine may never catch
// the exact text: it is shown by attempt n with at most s seconds left, or by
// any later attempt, with the rest of the wanted text around it.
inline bool ShowsTitle(const std::string& shown, const std::string& wanted) {
  static const std::regex countdown(R"(reconnecting in (\d+)s \(attempt (\d+)\))");
  std::smatch want;
  if (!std::regex_search(wanted, want, countdown)) return shown.find(wanted) != std::string::npos;
  std::smatch got;
  if (!std::regex_search(shown, got, countdown)) return false;
  const int wantAttempt = std::stoi(want[2].str()), gotAttempt = std::stoi(got[2].str());
  if (gotAttempt < wantAttempt) return false;
  if (gotAttempt == wantAttempt && std::stoi(got[1].str()) > std::stoi(want[1].str())) return false;
  const std::string before = want.prefix().str(), after = want.suffix().str();
  return got.prefix().str().find(before) != std::string::npos && got.suffix().str().find(after) != std::string::npos;
}

// The step that starts a room's rows: bob joins room 7 and its page opens.
inline PlayerRow InRoom7() {
  return {.name = "in room 7",
          .player = [](DumpedPlayer& d) { return d.JoinBattle(7); },
          .titles = {"connected | logged in | room 7"},
          .received = {"JOINBATTLE 7 "},
          .tab = static_cast<int>(palvestrine::LobbyTab::Room)};
}

// Plays the rows; `server` may be replaced by a row (a server restarted).
inline void PlayRows(DumpedPlayer& p, std::unique_ptr<FakeLobbyServer>& server, const std::vector<PlayerRow>& rows) {
  for (const PlayerRow& row : rows) {
    SCOPED_TRACE(row.name);
    // A row that restarts the server reads the new one from its first line.
    const uint64_t before = server ? server->Serial() : 0;
    size_t from = server ? server->Received().size() : 0;
    if (row.server) row.server();
    if (!server || server->Serial() != before) from = 0;
    if (row.player) {
      ASSERT_TRUE(row.player(p)) << p.player->XdoLog() << "\n" << ReadFile(p.Regions());
    }
    for (const std::string& title : row.titles)
      ASSERT_TRUE(WaitFor([&] { return ShowsTitle(p.player->Title(), title); }, std::chrono::seconds(60)))
          << "wanted " << title << ", shown " << p.player->Title();
    if (!row.received.empty()) {
      ASSERT_TRUE(server);
      EXPECT_TRUE(
          WaitFor([&] { return ReceivedInOrder(server->Received(), from, row.received); }, std::chrono::seconds(60)))
          << testing::PrintToString(server->Received());
    }
    if (row.tab >= 0) {
      EXPECT_TRUE(WaitFor([&] { return p.Tab() == row.tab; }, std::chrono::seconds(30))) << p.Tab();
    }
    for (const std::string& text : row.shown)
      EXPECT_TRUE(WaitFor([&] { return p.Texts().find(text) != std::string::npos; }, std::chrono::seconds(30)))
          << "wanted " << text << " in\n"
          << p.Texts() << "\nafter\n"
          << Tail(p.SessionLog());
    for (const std::string& text : row.notShown) EXPECT_EQ(p.Texts().find(text), std::string::npos) << text;
    if (!row.notification.empty()) {
      EXPECT_TRUE(WaitFor([&] { return p.ShowsNotification(row.notification); }, std::chrono::seconds(30)))
          << testing::PrintToString(p.Notifications());
    }
    if (row.holds) {
      EXPECT_TRUE(WaitFor(row.holds, std::chrono::seconds(30)));
    }
    if (!row.notReceived.empty()) {
      // What the program would have sent by now.
      std::this_thread::sleep_for(test_time::Scaled(std::chrono::milliseconds(1500)));
      const std::vector<std::string> lines = server->Received();
      for (size_t i = from; i < lines.size(); ++i)
        for (const std::string& unwanted : row.notReceived) EXPECT_NE(lines[i].rfind(unwanted, 0), 0u) << lines[i];
    }
  }
}

}  // namespace test
