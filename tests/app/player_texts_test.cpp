// What the player reads, as the window shows it: a mirror address with a
// user name and password in it is shown and logged without them, a name in
// accented and other scripts fits its field whole, and an instruction or a
// success is not drawn in the colour of a failure (pixels read back from the
// test display).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/environment.h"
#include "lobby/client/services/lobby_tab.h"
#include "lobby/session/password_digest.h"
#include "tests/support/display_player.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/program_environment.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/view_dump.h"
#include "tests/support/window_pixels.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using palvestrine::LobbyTab;
using testing::HasSubstr;
using testing::Not;

namespace {

// The pixels of a text's glyphs by the colour they lean to: the view's
// failure colour is red, its highlight yellow, its bright text green.
struct Ink {
  int red = 0;
  int yellow = 0;
  int green = 0;
};

class PlayerTexts : public ::testing::Test {
 protected:
  fs::path Regions() const { return dir_.path() / "view-regions.txt"; }
  fs::path SettingsFile() const { return dir_.path() / "config" / "Marvolund" / "marvolund.json"; }
  void Start(const std::vector<std::string>& extra) {
    std::vector<std::string> env = test::ProgramEnvironment(dir_.path());
    env.insert(env.end(), {"PALVESTRINE_HOST=127.0.0.1", "PALVESTRINE_PORT=" + std::to_string(server_.port()),
                           "MARVOLUND_VIEW_REGIONS=" + Regions().string()});
    env.insert(env.end(), extra.begin(), extra.end());
    player_ = std::make_unique<test::DisplayPlayer>(EnvironmentValueOr("MARVOLUND_BIN", ""),
                                                    std::vector<std::string>{"marvolund"}, dir_.path(), env);
    ASSERT_TRUE(player_->WaitForWindow(120s)) << player_->Output();
  }
  int Tab() const {
    for (const std::string& line : test::ReadLines(Regions()))
      if (line.rfind("tab ", 0) == 0) return std::atoi(line.c_str() + 4);
    return -1;
  }
  // Clicks the first region of that action and argument once the frame has it.
  bool Click(const std::string& action, int arg) {
    long x = 0, y = 0;
    const bool found = test::WaitFor(
        [&] {
          for (const test::DumpedRegion& r : test::ReadDumpedRegions(Regions())) {
            if (r.action != action || r.arg != arg) continue;
            test::RegionCentrePixels(r, 1600, 900, x, y);
            return true;
          }
          return false;
        },
        60s);
    return found && player_->Click(x, y);
  }
  bool ShowPage(LobbyTab tab) {
    return Click("SelectTab", static_cast<int>(tab)) &&
           test::WaitFor([&] { return Tab() == static_cast<int>(tab); }, 30s);
  }
  std::string Texts() const { return test::JoinedDumpedTexts(Regions(), "\n"); }
  // The box the dump gives the drawn text; false while it is not drawn.
  bool TextBox(const std::string& text, test::DumpedBox& found) const {
    for (const test::DumpedBox& box : test::ReadDumpedTextBoxes(Regions()))
      if (box.text == text) {
        found = box;
        return true;
      }
    return false;
  }
  // The text's ink on screen now.
  Ink InkOf(const test::DumpedBox& box) const {
    Ink ink;
    test::WindowPixels pixels;
    if (!test::ReadWindowPixels(player_->WindowId(), pixels)) return ink;
    const int left = static_cast<int>(std::lround((box.x1 + 1.0) / 2.0 * pixels.width));
    const int right = static_cast<int>(std::lround((box.x2 + 1.0) / 2.0 * pixels.width));
    const int top = static_cast<int>(std::lround((1.0 - box.y1) / 2.0 * pixels.height));
    const int bottom = static_cast<int>(std::lround((1.0 - box.y2) / 2.0 * pixels.height));
    for (int y = std::max(top, 0); y < std::min(bottom, pixels.height); ++y)
      for (int x = std::max(left, 0); x < std::min(right, pixels.width); ++x) {
        const uint8_t* p = pixels.At(x, y);
        const int r = p[0], g = p[1], b = p[2];
        if (r > 120 && g * 2 < r) ++ink.red;
        if (r > 120 && g * 10 > r * 7 && b * 2 < g) ++ink.yellow;
        if (g > 120 && r * 2 < g) ++ink.green;
      }
    return ink;
  }

  test::TempDir dir_;
  test::FakeLobbyServer server_;
  std::unique_ptr<test::DisplayPlayer> player_;
};

}  // namespace

// The mirror addresses carry a user name and password: the Settings page
// and the Downloads page show them without, and no log holds the password.
// The stored user name, ten characters in seventeen bytes, shows whole in a
// field with room for it.
TEST_F(PlayerTexts, MirrorPasswordsAreNeverShownAndANameFitsItsFieldWhole) {
  const std::string name = "J\xc3\xb6rg_\xe6\x97\xa5\xe6\x9c\xac_\xd0\x81\xd0\xb6";
  test::WriteFile(SettingsFile(), "{\"username\": \"" + name + "\"}");
  ASSERT_NO_FATAL_FAILURE(Start({"SPRING_MAP_MIRROR_URL=http://player:s3cret@127.0.0.1:1/maps",
                                 "SPRING_ENGINE_MIRROR_URL=https://player:s3cret@127.0.0.1:1/engines"}));
  EXPECT_TRUE(test::WaitFor([&] { return test::DumpShowsText(Regions(), name); }, 60s)) << Texts();

  ASSERT_TRUE(ShowPage(LobbyTab::Settings));
  EXPECT_TRUE(test::WaitFor([&] { return test::DumpShowsText(Regions(), "http://127.0.0.1:1/maps"); }, 30s)) << Texts();
  EXPECT_TRUE(test::DumpShowsText(Regions(), "https://127.0.0.1:1/engines")) << Texts();
  EXPECT_THAT(Texts(), Not(HasSubstr("s3cret")));

  ASSERT_TRUE(ShowPage(LobbyTab::Downloads));
  EXPECT_TRUE(test::WaitFor(
      [&] {
        return test::JoinedDumpedTexts(Regions(), " ")
                   .find("Press Refresh index to list maps from http://127.0.0.1:1/maps") != std::string::npos;
      },
      30s))
      << Texts();
  EXPECT_THAT(Texts(), Not(HasSubstr("s3cret")));
  EXPECT_THAT(Texts(), Not(HasSubstr("player:")));

  EXPECT_EQ(player_->KeyUntilItQuits("F10"), 0) << player_->Output();
  // The start-up index refresh logged its address; without the password.
  const std::string log = test::ProgramSessionLog(dir_.path());
  EXPECT_THAT(log, HasSubstr("http://127.0.0.1:1/maps"));
  for (const std::string& text : {log, player_->Output()}) EXPECT_THAT(text, Not(HasSubstr("s3cret")));
}

// A server whose terms run to 16 lines of a megabyte: the Login page shows
// their first 128 KiB, says above them that the rest is not shown, and takes
// the player's keys (F10 quits).
TEST_F(PlayerTexts, TermsOfMegabyteLinesAreKeptToTheirBoundAndSaySo) {
  std::string paragraph;
  while (paragraph.size() < 1000000) paragraph += "Be kind to the other players. ";
  server_.SendLine("TASSERVER 0.38 * 8201 0").AwaitLine("LOGIN", 60s);
  for (int i = 0; i < 16; ++i) server_.SendLine("AGREEMENT " + paragraph);
  server_.SendLine("AGREEMENTEND");
  test::WriteFile(SettingsFile(),
                  "{\"username\": \"bob\", \"password_digest\": \"" + palvestrine::PasswordDigest("hunter2") + "\"}");
  ASSERT_NO_FATAL_FAILURE(Start({"SPRING_MAP_MIRROR_URL=http://127.0.0.1:1/maps"}));
  const std::string said = "The server's terms run past 4000 lines or 128 KiB: only their beginning is shown.";
  // Joined by blanks: the sentence may be wrapped.
  const auto shown = [&] { return test::JoinedDumpedTexts(Regions(), " "); };
  EXPECT_TRUE(test::WaitFor([&] { return shown().find(said) != std::string::npos; }, 120s)) << shown().substr(0, 2000);
  EXPECT_THAT(Texts(), HasSubstr("Be kind to the other players."));
  EXPECT_EQ(player_->KeyUntilItQuits("F10"), 0) << player_->Output();
  EXPECT_THAT(test::ProgramSessionLog(dir_.path()),
              HasSubstr("the server's agreement runs past 4000 lines or 128 KiB; the rest is not kept"));
}

// A registration that goes as it should: the server's agreement and the
// instruction above it are no failure, nor is a cleanup that emptied every
// folder, whose popup's title says so in the success colour.
TEST_F(PlayerTexts, AnInstructionAndASuccessAreNotDrawnInTheFailureColour) {
  server_.SendLine("TASSERVER 0.38 * 8201 0")
      .AwaitLine("LOGIN", 60s)
      .SendLine("AGREEMENT Be kind to the other players.")
      .SendLine("AGREEMENTEND");
  test::WriteFile(SettingsFile(),
                  "{\"username\": \"bob\", \"password_digest\": \"" + palvestrine::PasswordDigest("hunter2") + "\"}");
  ASSERT_NO_FATAL_FAILURE(Start({"SPRING_MAP_MIRROR_URL=http://127.0.0.1:1/maps"}));
  const std::string instruction = "Server agreement: read it, then enter the code and press Confirm Code to accept.";
  test::DumpedBox box;
  ASSERT_TRUE(test::WaitFor([&] { return TextBox(instruction, box); }, 60s)) << Texts();
  Ink ink;
  EXPECT_TRUE(test::WaitFor(
      [&] {
        ink = InkOf(box);
        return ink.yellow > 100;
      },
      30s))
      << "yellow " << ink.yellow << " red " << ink.red;
  EXPECT_LT(ink.red, ink.yellow / 20) << "the instruction drawn as a failure";

  // The Sync page's cleanup, confirmed: the folders it empties are the
  // test's own.
  ASSERT_TRUE(ShowPage(LobbyTab::Sync));
  ASSERT_TRUE(Click("RapidCleanup", 0));
  ASSERT_TRUE(Click("ConfirmPopup", 0));
  ASSERT_TRUE(test::WaitFor([&] { return TextBox("Cleanup complete", box); }, 30s)) << Texts();
  EXPECT_TRUE(test::WaitFor(
      [&] {
        ink = InkOf(box);
        return ink.green > 100;
      },
      30s))
      << "green " << ink.green << " red " << ink.red;
  EXPECT_LT(ink.red, ink.green / 20) << "a success drawn as a failure";
  EXPECT_THAT(Texts(), Not(HasSubstr("could not sync")));
  ASSERT_TRUE(Click("ClosePopup", 0));
  EXPECT_EQ(player_->KeyUntilItQuits("F10"), 0) << player_->Output();
}
