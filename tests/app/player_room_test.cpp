// The whole program as a player meets the battle room, against the scripted
// lobby server: the player picks the battle on the Battles page and joins it;
// the Room page lists the room's members, and a click on the Ready toggle
// (controls found in the view's layout dump) sends MYBATTLESTATUS with the
// ready bit set.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/environment.h"
#include "lobby/session/password_digest.h"
#include "lobby/session/status_words.h"
#include "tests/support/display_player.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/program_environment.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"
#include "tests/support/view_dump.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The status word of a MYBATTLESTATUS line; false for another line.
bool SentStatus(const std::string& line, palvestrine::BattleStatus& status) {
  const std::string head = "MYBATTLESTATUS ";
  if (line.rfind(head, 0) != 0) return false;
  try {
    status = palvestrine::BattleStatus::FromWord(static_cast<uint32_t>(std::stoul(line.substr(head.size()))));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

class PlayerRoom : public ::testing::Test {
 protected:
  PlayerRoom() {
    // Bob logs in with his stored digest; Host's battle 7 is open with
    // alice (a ready player) and carol (a spectator) in it.
    const palvestrine::BattleStatus alice{true, 1, 1, true, 0, 1, 0};
    const palvestrine::BattleStatus carol{false, 0, 0, false, 0, 1, 0};
    server_.SendLine("TASSERVER 0.38 * 8201 0")
        .AwaitLine("LOGIN")
        .SendLine("ACCEPTED bob")
        .SendLine("ADDUSER Host DE 0 1 SPADS")
        .SendLine("ADDUSER alice DE 0 2 Marvolund")
        .SendLine("ADDUSER carol DE 0 3 Marvolund")
        .SendLine("ADDUSER bob DE 0 4 Marvolund")
        .SendLine(
            "BATTLEOPENED 7 0 0 Host 10.0.0.5 8452 16 0 0 -1234 recoil\t105.1\tRed Rock\tEvening teams\t"
            "Velmarch 1.4")
        .SendLine("JOINEDBATTLE 7 alice")
        .SendLine("JOINEDBATTLE 7 carol")
        .SendLine("CLIENTBATTLESTATUS alice " + std::to_string(alice.ToWord()) + " 255")
        .SendLine("CLIENTBATTLESTATUS carol " + std::to_string(carol.ToWord()) + " 65280")
        .SendLine("LOGININFOEND");
    server_.Reply("JOIN", {"JOIN main", "CLIENTS main bob"});
    server_.Reply("JOINBATTLE", {"JOINBATTLE 7 hash", "JOINEDBATTLE 7 bob", "REQUESTBATTLESTATUS"});
  }
  fs::path RegionsFile() const { return dir_.path() / "view-regions.txt"; }
  // The last dumped frame's page; -1 before the first.
  int Tab() const {
    for (const std::string& line : test::ReadLines(RegionsFile()))
      if (line.rfind("tab ", 0) == 0) return std::atoi(line.c_str() + 4);
    return -1;
  }
  // The centre in window pixels of the first dumped region with that action
  // and argument; false when there is none.
  bool Centre(const std::string& action, int arg, long& x, long& y) const {
    for (const test::DumpedRegion& r : test::ReadDumpedRegions(RegionsFile())) {
      if (r.action != action || r.arg != arg) continue;
      test::RegionCentrePixels(r, 1600, 900, x, y);
      return true;
    }
    return false;
  }
  std::vector<std::string> Environment() const {
    std::vector<std::string> env = test::ProgramEnvironment(dir_.path());
    env.insert(env.end(),
               {"PALVESTRINE_HOST=127.0.0.1", "PALVESTRINE_PORT=" + std::to_string(server_.port()),
                "SPRING_MAP_MIRROR_URL=http://127.0.0.1:1/maps", "MARVOLUND_VIEW_REGIONS=" + RegionsFile().string()});
    return env;
  }
  bool Shows(const std::string& text) const {
    const std::vector<std::string> texts = test::ReadDumpedTexts(RegionsFile());
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // The MYBATTLESTATUS lines the server got, decoded.
  std::vector<palvestrine::BattleStatus> StatusesSent() const {
    std::vector<palvestrine::BattleStatus> sent;
    for (const std::string& line : server_.Received()) {
      palvestrine::BattleStatus status;
      if (SentStatus(line, status)) sent.push_back(status);
    }
    return sent;
  }

  // Bob's stored digest; the program started, its window up, logged in.
  void StartLoggedIn() {
    test::WriteFile(dir_.path() / "config" / "Marvolund" / "marvolund.json",
                    "{\"username\": \"bob\", \"password_digest\": \"" + palvestrine::PasswordDigest("hunter2") + "\"}");
    player_ = std::make_unique<test::DisplayPlayer>(EnvironmentValueOr("MARVOLUND_BIN", ""),
                                                    std::vector<std::string>{"marvolund"}, dir_.path(), Environment());
    ASSERT_TRUE(player_->WaitForWindow(120s)) << player_->Output();
    ASSERT_TRUE(server_.WaitForLineStartingWith("LOGIN bob ", 60s));
  }

  test::TempDir dir_;
  test::FakeLobbyServer server_;
  std::unique_ptr<test::DisplayPlayer> player_;
};

}  // namespace

TEST_F(PlayerRoom, RoomListsTheMembersAndReadySendsTheReadyBit) {
  StartLoggedIn();
  if (HasFatalFailure()) return;

  // The Battles page: the battle's row, then Join.
  long x = 0, y = 0;
  ASSERT_TRUE(test::WaitFor([&] { return Centre("SelectTab", 3, x, y); }, 60s));
  ASSERT_TRUE(player_->MoveTo(x, y) && player_->Press() && player_->Release()) << player_->XdoLog();
  ASSERT_TRUE(test::WaitFor([&] { return Centre("SelectBattleRow", 7, x, y); }, 30s)) << test::ReadFile(RegionsFile());
  ASSERT_TRUE(player_->MoveTo(x, y) && player_->Press() && player_->Release()) << player_->XdoLog();
  ASSERT_TRUE(test::WaitFor([&] { return Centre("JoinBattle", 0, x, y); }, 30s));
  ASSERT_TRUE(player_->MoveTo(x, y) && player_->Press() && player_->Release()) << player_->XdoLog();
  ASSERT_TRUE(server_.WaitForLineStartingWith("JOINBATTLE 7 ", 30s)) << testing::PrintToString(server_.Received());

  // The Room page, with the room's members in its table.
  ASSERT_TRUE(test::WaitFor([&] { return Tab() == 4; }, 60s)) << player_->Output();
  ASSERT_TRUE(test::WaitFor([&] { return Shows("Host") && Shows("alice") && Shows("carol") && Shows("bob"); }, 30s))
      << testing::PrintToString(test::ReadDumpedTexts(RegionsFile()));
  EXPECT_TRUE(Shows("Evening teams"));
  EXPECT_TRUE(Shows("Specs 1")) << "carol watches";
  // The answer to REQUESTBATTLESTATUS: not ready yet.
  ASSERT_TRUE(test::WaitFor([&] { return !StatusesSent().empty(); }, 30s))
      << testing::PrintToString(server_.Received());
  const size_t before = StatusesSent().size();
  EXPECT_FALSE(StatusesSent().back().ready);

  ASSERT_TRUE(Centre("ToggleReady", 0, x, y));
  ASSERT_TRUE(player_->MoveTo(x, y) && player_->Press() && player_->Release()) << player_->XdoLog();
  ASSERT_TRUE(test::WaitFor([&] { return StatusesSent().size() > before; }, 30s))
      << testing::PrintToString(server_.Received());
  EXPECT_TRUE(StatusesSent().back().ready);
  EXPECT_TRUE(StatusesSent().back().player);

  // The room's message line has the keys (what is typed shows there); one
  // F10 quits all the same: a function key is never text.
  ASSERT_TRUE(player_->Type("gg"));
  ASSERT_TRUE(test::WaitFor([&] { return Shows("gg"); }, 30s))
      << testing::PrintToString(test::ReadDumpedTexts(RegionsFile()));
  ASSERT_TRUE(player_->Key("F10"));
  EXPECT_EQ(player_->child().Wait(60s), 0) << player_->Output() << player_->XdoLog();
}

// The room's message field goes with the room: after Leave the digit keys
// pick pages and `j` joins again; after a kick (a page change the player did
// not make) they act on nothing until Escape, then pick pages again; no key
// piles up in the hidden field to be sent with the next room's first Enter.
TEST_F(PlayerRoom, KeysAreHotkeysAgainAfterTheRoomEnds) {
  StartLoggedIn();
  if (HasFatalFailure()) return;
  auto click = [&](const std::string& action, int arg) {
    long x = 0, y = 0;
    return test::WaitFor([&] { return Centre(action, arg, x, y); }, 60s) && player_->Click(x, y);
  };
  auto joins = [&] {
    const std::vector<std::string> heard = server_.Received();
    return std::count_if(heard.begin(), heard.end(),
                         [](const std::string& line) { return line.rfind("JOINBATTLE 7 ", 0) == 0; });
  };
  ASSERT_TRUE(click("SelectTab", 3)) << player_->XdoLog();
  ASSERT_TRUE(click("SelectBattleRow", 7)) << test::ReadFile(RegionsFile());
  ASSERT_TRUE(click("JoinBattle", 0)) << player_->XdoLog();

  struct WayOut {
    const char* name;
    std::function<bool()> leave;
    bool byServer;
  };
  const std::vector<WayOut> ways = {
      {"Leave", [&] { return click("LeaveBattle", 0); }, false},
      {"kicked",
       [&] {
         server_.Push("FORCEQUITBATTLE\nLEFTBATTLE 7 bob\n");
         return true;
       },
       true},
  };
  for (size_t i = 0; i < ways.size(); ++i) {
    SCOPED_TRACE(ways[i].name);
    // In the room, its message line focused.
    ASSERT_TRUE(test::WaitFor([&] { return joins() >= static_cast<long>(i) + 1 && Tab() == 4 && Shows("bob"); }, 60s))
        << player_->Output();
    ASSERT_TRUE(ways[i].leave()) << player_->XdoLog();
    ASSERT_TRUE(test::WaitFor([&] { return Tab() == 3; }, 60s)) << player_->Output();
    if (ways[i].byServer) {
      ASSERT_TRUE(player_->Key("1"));
      std::this_thread::sleep_for(test_time::Scaled(1500ms));
      EXPECT_EQ(Tab(), 3) << "a page key after the server moved the page";
      ASSERT_TRUE(player_->Key("Escape"));
    }
    ASSERT_TRUE(player_->Key("1"));
    ASSERT_TRUE(test::WaitFor([&] { return Tab() == 0; }, 60s)) << "the key went into a hidden field";
    // The hotkey joins the battle still selected.
    if (i + 1 < ways.size()) {
      ASSERT_TRUE(player_->Key("j"));
    }
  }
  EXPECT_EQ(joins(), static_cast<long>(ways.size()));
  for (const std::string& line : server_.Received()) EXPECT_NE(line.rfind("SAYBATTLE", 0), 0u) << line;
  EXPECT_EQ(player_->KeyUntilItQuits("F10"), 0) << player_->Output() << player_->XdoLog();
}
