// The whole program as a player meets the Chat page, against the scripted
// lobby server: a channel line from the server shows on the page, a line
// typed into the chat field goes out with Enter as SAY, and a private
// message raises the window manager's toast. Controls come from the view's
// layout dump; the toast is seen in the window's pixels.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/lobby_window/focus_field.h"
#include "lobby/session/password_digest.h"
#include "tests/support/display_player.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/program_environment.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_pixels.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HasSubstr;

namespace {

// One region of the view's layout dump.
struct DumpedRegion {
  std::string action;
  int arg = 0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::string text;
};

class PlayerChat : public ::testing::Test {
 protected:
  PlayerChat() {
    server_.SendLine("TASSERVER 0.38 * 8201 0")
        .AwaitLine("LOGIN")
        .SendLine("ACCEPTED bob")
        .SendLine("ADDUSER alice DE 0 2 Marvolund")
        .SendLine("ADDUSER bob DE 0 3 Marvolund")
        .SendLine("LOGININFOEND");
    server_.Reply("JOIN", {"JOIN main", "CLIENTS main bob alice", "SAID main alice hello https://example.org/hi"});
  }
  fs::path RegionsFile() const { return dir_.path() / "view-regions.txt"; }
  // The records of one kind: "region ACTION ARG x1 y1 x2 y2 TEXT" in the dump,
  // "text x1 y1 x2 y2 TEXT" in its companion file of drawn texts.
  static std::vector<DumpedRegion> ReadDump(const fs::path& file, const std::string& wanted) {
    std::vector<DumpedRegion> records;
    std::istringstream lines(test::ReadFile(file));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string kind;
      DumpedRegion r;
      if (!(words >> kind) || kind != wanted) continue;
      if (kind == "region" && !(words >> r.action >> r.arg)) continue;
      if (!(words >> r.x1 >> r.y1 >> r.x2 >> r.y2)) continue;
      std::getline(words, r.text);
      if (!r.text.empty() && r.text[0] == ' ') r.text.erase(0, 1);
      records.push_back(r);
    }
    return records;
  }
  std::vector<DumpedRegion> Regions() const { return ReadDump(RegionsFile(), "region"); }
  fs::path TextsFile() const { return dir_.path() / "view-regions.txt.texts"; }
  std::vector<DumpedRegion> Texts() const { return ReadDump(TextsFile(), "text"); }
  int CountRegions(const std::string& action, const std::string& text) const {
    int n = 0;
    for (const DumpedRegion& r : Regions()) n += r.action == action && r.text == text;
    return n;
  }
  bool HasRegion(const std::string& action, const std::string& text) const { return CountRegions(action, text) > 0; }
  // Clicks the middle of the region (1600x900 window pixels); false without one.
  bool Click(const std::string& action, int arg) {
    for (const DumpedRegion& r : Regions()) {
      if (r.action != action || r.arg != arg) continue;
      const long x = std::lround(((r.x1 + r.x2) / 2 + 1.0) / 2.0 * 1600);
      const long y = std::lround((1.0 - (r.y1 + r.y2) / 2) / 2.0 * 900);
      return player_->MoveTo(x, y) && player_->Press() && player_->Release();
    }
    return false;
  }
  // Clicks the middle of the first region of the action with the text.
  bool ClickText(const std::string& action, const std::string& text) {
    for (const DumpedRegion& r : Regions()) {
      if (r.action != action || r.text != text) continue;
      const long x = std::lround(((r.x1 + r.x2) / 2 + 1.0) / 2.0 * 1600);
      const long y = std::lround((1.0 - (r.y1 + r.y2) / 2) / 2.0 * 900);
      return player_->MoveTo(x, y) && player_->Press() && player_->Release();
    }
    return false;
  }
  // Pixels of a toast's body in the window's top-right corner, where the
  // window manager stacks its notifications.
  int ToastPixels() const {
    return test::CountWindowPixels(player_->WindowId(), 1600 - 560, 22, 520, 24, {20, 28, 41}, 3);
  }
  // The program started with bob's saved login, once it has joined #main.
  void StartLoggedIn() {
    const std::string digest = palvestrine::PasswordDigest("hunter2");
    test::WriteFile(SettingsFile(), "{\"username\": \"bob\", \"password_digest\": \"" + digest + "\"}");
    std::vector<std::string> env = test::ProgramEnvironment(dir_.path());
    env.insert(env.end(),
               {"PALVESTRINE_HOST=127.0.0.1", "PALVESTRINE_PORT=" + std::to_string(server_.port()),
                "SPRING_MAP_MIRROR_URL=http://127.0.0.1:1/maps", "MARVOLUND_VIEW_REGIONS=" + RegionsFile().string()});
    const char* program = std::getenv("MARVOLUND_BIN");
    player_ = std::make_unique<test::DisplayPlayer>(program ? program : "", std::vector<std::string>{"marvolund"},
                                                    dir_.path(), env);
    ASSERT_TRUE(player_->WaitForWindow(120s)) << player_->Output();
    ASSERT_TRUE(server_.WaitForLine("JOIN main", 60s)) << testing::PrintToString(server_.Received());
  }
  fs::path SettingsFile() const { return dir_.path() / "config" / "Marvolund" / "marvolund.json"; }
  std::string SessionLog() const {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_.path() / "data" / "Marvolund" / "logs", ec))
      if (e.path().filename().string().rfind("ostrel-", 0) == 0) return test::ReadFile(e.path());
    return "";
  }

  test::TempDir dir_;
  test::FakeLobbyServer server_;
  std::unique_ptr<test::DisplayPlayer> player_;
};

}  // namespace

TEST_F(PlayerChat, AChannelLineShowsATypedLineGoesOutAndAPrivateMessageRaisesTheToast) {
  StartLoggedIn();
  if (HasFatalFailure()) return;

  // The Chat page shows alice online and her line in #main (its link is a
  // region of its own).
  const int chatTab = static_cast<int>(palvestrine::LobbyTab::Chat);
  ASSERT_TRUE(test::WaitFor([&] { return Click("SelectTab", chatTab); }, 30s)) << player_->XdoLog();
  ASSERT_TRUE(test::WaitFor([&] { return HasRegion("OpenUrl", "https://example.org/hi"); }, 30s))
      << test::ReadFile(RegionsFile());
  EXPECT_TRUE(HasRegion("SelectChatTarget", "pm:alice"));

  // Click the chat field, type, Enter.
  const int chatField = static_cast<int>(palvestrine::FocusField::ChatInput);
  ASSERT_TRUE(Click("FocusField", chatField)) << test::ReadFile(RegionsFile());
  for (const char* key : {"h", "i", "space", "a", "l", "l", "Return"}) ASSERT_TRUE(player_->Key(key)) << key;
  ASSERT_TRUE(server_.WaitForLine("SAY main hi all", 30s)) << testing::PrintToString(server_.Received());

  // A private message: the toast comes up in the corner.
  EXPECT_EQ(ToastPixels(), 0) << "no toast before";
  server_.Push("SAIDPRIVATE alice psst, a word\n");
  EXPECT_TRUE(test::WaitFor([&] { return ToastPixels() > 2000; }, 30s)) << ToastPixels();
  // Her conversation is listed for the player to open, above her user row.
  EXPECT_TRUE(test::WaitFor([&] { return CountRegions("SelectChatTarget", "pm:alice") == 2; }, 10s))
      << test::ReadFile(RegionsFile());
  // F10 quits, also from the chat field.
  EXPECT_EQ(player_->KeyUntilItQuits("F10"), 0) << player_->Output() << player_->XdoLog();
  EXPECT_THAT(SessionLog(), HasSubstr("[Marvolund] < SAIDPRIVATE alice psst, a word"));
}

// A server that sends lines of half a megabyte: each shows cut, saying so,
// and the session's log file takes a few kilobytes a line, not the line.
TEST_F(PlayerChat, AFloodOfHugeLinesShowsEachCutAndSaysSo) {
  StartLoggedIn();
  if (HasFatalFailure()) return;
  const int chatTab = static_cast<int>(palvestrine::LobbyTab::Chat);
  ASSERT_TRUE(test::WaitFor([&] { return Click("SelectTab", chatTab); }, 30s)) << player_->XdoLog();
  std::string words;
  while (words.size() < (512u << 10)) words += "flood ";
  words.resize(512u << 10);
  for (int i = 0; i < 20; ++i) server_.Push("SAID main alice " + words + "\n");
  server_.Push("SAID main alice the last word\n");
  const std::string note = "... [line cut: it was " + std::to_string(words.size()) + " bytes long]";
  // Rows wrap at blanks: the drawn texts joined by one restore the note.
  const auto shown = [&] {
    std::string all;
    for (const DumpedRegion& t : Texts()) all += t.text + " ";
    return all;
  };
  ASSERT_TRUE(test::WaitFor([&] { return shown().find("the last word") != std::string::npos; }, 120s))
      << test::ReadFile(TextsFile());
  EXPECT_THAT(shown(), HasSubstr(note));
  ASSERT_TRUE(player_->Key("Escape"));
  EXPECT_EQ(player_->KeyUntilItQuits("F10"), 0) << player_->Output() << player_->XdoLog();
  const std::string log = SessionLog();
  EXPECT_THAT(log, HasSubstr("[Marvolund] < SAID main alice flood flood"));
  EXPECT_THAT(log, HasSubstr(" bytes long]"));
  EXPECT_LT(log.size(), 1u << 20) << "20 lines of 512 KiB logged whole";
}

// Private messages from senders named by a megabyte: their lines are not
// read (the Log page says so once) and raise no toast, so nothing freezes
// the window: a typed line goes out and F10 quits. A sender at the bound of
// a name gets a toast, whose text stays within the toast's bound.
TEST_F(PlayerChat, PrivateMessagesFromHugeNamesNeitherFreezeTheWindowNorFloodItsToasts) {
  StartLoggedIn();
  if (HasFatalFailure()) return;
  const int chatTab = static_cast<int>(palvestrine::LobbyTab::Chat);
  ASSERT_TRUE(test::WaitFor([&] { return Click("SelectTab", chatTab); }, 30s)) << player_->XdoLog();
  const std::string huge(1000000, 'n');
  for (int i = 0; i < 8; ++i) server_.Push("SAIDPRIVATE " + std::to_string(i) + huge + " psst\n");
  const std::string named(128, 'q');
  server_.Push("SAIDPRIVATE " + named + " " + std::string(3000, 'w') + "\n");
  // The dump's notification records: "notification LEVEL TITLE: TEXT".
  const auto toasts = [&] {
    std::vector<std::string> found;
    std::istringstream lines(test::ReadFile(RegionsFile()));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("notification ", 0) == 0) found.push_back(line);
    return found;
  };
  ASSERT_TRUE(test::WaitFor(
      [&] {
        const std::vector<std::string> shown = toasts();
        return !shown.empty() && shown.back().find(named + ":") != std::string::npos;
      },
      60s))
      << player_->Output();
  for (const std::string& toast : toasts()) EXPECT_LT(toast.size(), 5000u) << toast.substr(0, 80);

  const int chatField = static_cast<int>(palvestrine::FocusField::ChatInput);
  ASSERT_TRUE(Click("FocusField", chatField)) << test::ReadFile(RegionsFile());
  for (const char* key : {"o", "k", "Return"}) ASSERT_TRUE(player_->Key(key)) << key;
  ASSERT_TRUE(server_.WaitForLine("SAY main ok", 30s)) << testing::PrintToString(server_.Received());
  EXPECT_EQ(player_->KeyUntilItQuits("F10"), 0) << player_->Output() << player_->XdoLog();
  const std::string log = SessionLog();
  EXPECT_THAT(log, HasSubstr("a SAIDPRIVATE line names something by a word of 1000001 bytes"));
  EXPECT_LT(log.size(), 1u << 20) << "the names logged whole";
}

// A line with accented letters from the server is drawn one cell a
// character: the accented letters' cells carry ink, the space between the
// words stays blank where a cell per byte would have put the "o" there.
TEST_F(PlayerChat, AccentedLettersFromTheServerAreDrawnOneCellACharacter) {
  StartLoggedIn();
  if (HasFatalFailure()) return;
  const int chatTab = static_cast<int>(palvestrine::LobbyTab::Chat);
  ASSERT_TRUE(test::WaitFor([&] { return Click("SelectTab", chatTab); }, 30s)) << player_->XdoLog();
  const std::string words = "h\xC3\xA9llo w\xC3\xB6rld";
  server_.Push("SAID main alice " + words + "\n");

  // The drawn text holding the words, and the left edge and width of its cells.
  DumpedRegion line;
  ASSERT_TRUE(test::WaitFor(
      [&] {
        for (const DumpedRegion& t : Texts())
          if (t.text.find(words) != std::string::npos) line = t;
        return !line.text.empty();
      },
      30s))
      << test::ReadFile(TextsFile());
  size_t cells = 0, first = 0;
  for (size_t i = 0; i < line.text.size(); ++i) {
    if (i == line.text.find(words)) first = cells;
    cells += (static_cast<unsigned char>(line.text[i]) & 0xC0) != 0x80;
  }
  const double cellPx = (line.x2 - line.x1) / 2.0 * 1600 / static_cast<double>(cells);
  ASSERT_GT(cellPx, 3.0) << line.text;
  const double leftPx = (line.x1 + 1.0) / 2.0 * 1600;
  // The middle of the line's height: no neighbouring line reaches into it.
  const double topPx = (1.0 - line.y1) / 2.0 * 900, heightPx = (line.y1 - line.y2) / 2.0 * 900;
  const int top = static_cast<int>(std::lround(topPx + 0.2 * heightPx));
  const int bottom = static_cast<int>(std::lround(topPx + 0.8 * heightPx));
  // Pixels of the character's cell unlike the line's background (the pixel
  // left of the text).
  const auto ink = [&](const test::WindowPixels& pixels, size_t index) {
    const int x0 = static_cast<int>(std::lround(leftPx + cellPx * static_cast<double>(first + index)));
    const int x1 = static_cast<int>(std::lround(leftPx + cellPx * static_cast<double>(first + index + 1)));
    const uint8_t* bg = pixels.At(std::max(static_cast<int>(leftPx) - 2, 0), (top + bottom) / 2);
    int n = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, pixels.height); ++y)
      for (int x = std::max(x0 + 1, 0); x < std::min(x1 - 1, pixels.width); ++x) {
        const uint8_t* p = pixels.At(x, y);
        n += std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]) > 90;
      }
    return n;
  };
  test::WindowPixels pixels;
  // h é l l o _ w ö r l d: the accented letters are characters 1 and 7, the space 5.
  EXPECT_TRUE(test::WaitFor(
      [&] { return test::ReadWindowPixels(player_->WindowId(), pixels) && ink(pixels, 1) > 0 && ink(pixels, 7) > 0; },
      30s))
      << "e acute " << ink(pixels, 1) << ", o diaeresis " << ink(pixels, 7);
  EXPECT_GT(ink(pixels, 0), 0) << "the h";
  EXPECT_EQ(ink(pixels, 5), 0) << "the space between the words";
  EXPECT_GT(ink(pixels, 10), 0) << "the d";

  ASSERT_TRUE(player_->Key("Escape"));
  EXPECT_EQ(player_->KeyUntilItQuits("F10"), 0) << player_->Output() << player_->XdoLog();
}

// The server's word in a channel: a line the server refuses while the
// player is muted is said in the channel and comes back to the field (Enter
// sends it again); a moderator's removal is said with who and why, and the
// next line goes nowhere, not even as a JOIN, until the player types /join.
TEST_F(PlayerChat, AMutedLineComesBackAndARemovalStandsUntilThePlayerJoinsAgain) {
  server_.Answer("JOIN", [](const std::vector<std::string>& lines) {
    const std::string channel = lines.back().substr(5);
    return std::vector<std::string>{"JOIN " + channel, "CLIENTS " + channel + " bob alice"};
  });
  server_.Answer("SAY", [](const std::vector<std::string>& lines) {
    const std::string channel = lines.back().substr(4, lines.back().find(' ', 4) - 4);
    return std::vector<std::string>{"CHANNELMESSAGE " + channel + " You are muted for 9 minutes."};
  });
  StartLoggedIn();
  if (HasFatalFailure()) return;
  const int chatTab = static_cast<int>(palvestrine::LobbyTab::Chat);
  ASSERT_TRUE(test::WaitFor([&] { return Click("SelectTab", chatTab); }, 30s)) << player_->XdoLog();
  const int chatField = static_cast<int>(palvestrine::FocusField::ChatInput);
  ASSERT_TRUE(test::WaitFor([&] { return Click("FocusField", chatField); }, 30s)) << test::ReadFile(RegionsFile());
  ASSERT_TRUE(player_->Type("/join club"));
  ASSERT_TRUE(player_->Key("Return"));
  ASSERT_TRUE(server_.WaitForLine("JOIN club", 30s)) << testing::PrintToString(server_.Received());
  const auto shown = [&] {
    std::string all;
    for (const DumpedRegion& t : Texts()) all += t.text + " ";
    return all;
  };
  const auto count = [&](const std::string& line) {
    const std::vector<std::string> all = server_.Received();
    return std::count(all.begin(), all.end(), line);
  };

  // Muted: the line is refused, said so, and Enter sends it again.
  ASSERT_TRUE(player_->Type("hello"));
  ASSERT_TRUE(player_->Key("Return"));
  ASSERT_TRUE(server_.WaitForLine("SAY club hello", 30s)) << testing::PrintToString(server_.Received());
  ASSERT_TRUE(test::WaitFor([&] { return shown().find("You are muted for 9 minutes.") != std::string::npos; }, 30s))
      << test::ReadFile(TextsFile());
  EXPECT_THAT(shown(), HasSubstr("not sent: hello"));
  ASSERT_TRUE(test::WaitFor(
      [&] {
        player_->Key("Return");
        return test::WaitFor([&] { return count("SAY club hello") >= 2; }, 2s);
      },
      30s))
      << testing::PrintToString(server_.Received());

  // Removed by a moderator: said in the channel, and the next line is not sent.
  server_.Push(
      "FORCELEAVECHANNEL club mod spamming links\nCHANNELMESSAGE club bob has been removed from this channel by "
      "mod\nLEFT club bob\n");
  ASSERT_TRUE(
      test::WaitFor([&] { return shown().find("has been removed from this channel") != std::string::npos; }, 30s))
      << test::ReadFile(TextsFile());
  EXPECT_THAT(shown(), HasSubstr("You were removed from #club by mod: spamming links."));
  // Whatever the field holds now (the refused line, if it came back again),
  // the next Enter sends nothing to #club.
  ASSERT_TRUE(player_->Type(" again"));
  ASSERT_TRUE(player_->Key("Return"));
  ASSERT_TRUE(
      test::WaitFor([&] { return shown().find("not sent: you were removed from #club") != std::string::npos; }, 30s))
      << test::ReadFile(TextsFile());
  // The line stays in the field: cleared, /join goes out; the JOIN after it
  // shows nothing went before it.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(player_->Key("BackSpace"));
  ASSERT_TRUE(player_->Type("/join dev"));
  ASSERT_TRUE(player_->Key("Return"));
  ASSERT_TRUE(server_.WaitForLine("JOIN dev", 30s)) << testing::PrintToString(server_.Received());
  EXPECT_EQ(count("JOIN club"), 1) << testing::PrintToString(server_.Received());
  for (const std::string& line : server_.Received()) EXPECT_THAT(line, testing::Not(HasSubstr("again")));

  EXPECT_EQ(player_->KeyUntilItQuits("F10"), 0) << player_->Output() << player_->XdoLog();
  EXPECT_THAT(SessionLog(), HasSubstr("You were removed from #club by mod: spamming links."));
}

// A private line to a user who logged off is not sent: the conversation
// says the user is offline and the line stays in the field, going out with
// Enter once the user is back.
TEST_F(PlayerChat, APrivateLineToAUserWhoLoggedOffStaysInTheField) {
  StartLoggedIn();
  if (HasFatalFailure()) return;
  const int chatTab = static_cast<int>(palvestrine::LobbyTab::Chat);
  ASSERT_TRUE(test::WaitFor([&] { return Click("SelectTab", chatTab); }, 30s)) << player_->XdoLog();
  // Her row in the user list opens the conversation.
  ASSERT_TRUE(test::WaitFor([&] { return ClickText("SelectChatTarget", "pm:alice"); }, 30s))
      << test::ReadFile(RegionsFile());
  const auto shown = [&] {
    std::string all;
    for (const DumpedRegion& t : Texts()) all += t.text + " ";
    return all;
  };
  server_.Push("REMOVEUSER alice\n");
  ASSERT_TRUE(test::WaitFor([&] { return shown().find("alice is offline") != std::string::npos; }, 30s))
      << test::ReadFile(TextsFile());
  const int chatField = static_cast<int>(palvestrine::FocusField::ChatInput);
  ASSERT_TRUE(Click("FocusField", chatField)) << test::ReadFile(RegionsFile());
  ASSERT_TRUE(player_->Type("psst"));
  ASSERT_TRUE(player_->Key("Return"));
  ASSERT_TRUE(test::WaitFor([&] { return shown().find("the line was not sent") != std::string::npos; }, 30s))
      << test::ReadFile(TextsFile());
  // Back online: Enter sends the line that stayed.
  server_.Push("ADDUSER alice DE 0 2 Marvolund\n");
  ASSERT_TRUE(test::WaitFor(
      [&] {
        player_->Key("Return");
        return server_.WaitForLine("SAYPRIVATE alice psst", 2s);
      },
      30s))
      << testing::PrintToString(server_.Received());
  int sent = 0;
  for (const std::string& line : server_.Received()) sent += line.rfind("SAYPRIVATE", 0) == 0;
  EXPECT_EQ(sent, 1) << testing::PrintToString(server_.Received());
  EXPECT_EQ(player_->KeyUntilItQuits("F10"), 0) << player_->Output() << player_->XdoLog();
}

// The server's broadcasts and message boxes come up as toasts wherever the
// player is; a flood of them brings up a few and one that says the rest are
// on the Log page, and the window goes on taking the player's keys.
TEST_F(PlayerChat, ServerAnnouncementsComeUpAsToastsAndAFloodStaysBounded) {
  StartLoggedIn();
  if (HasFatalFailure()) return;
  const auto toasts = [&] {
    std::vector<std::string> found;
    std::istringstream lines(test::ReadFile(RegionsFile()));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("notification ", 0) == 0) found.push_back(line);
    return found;
  };
  const auto toastWith = [&](const std::string& text) {
    for (const std::string& toast : toasts())
      if (toast.find(text) != std::string::npos) return true;
    return false;
  };
  server_.Push("BROADCAST The server restarts in 5 minutes\n");
  ASSERT_TRUE(test::WaitFor([&] { return toastWith("Server broadcast: The server restarts in 5 minutes"); }, 30s))
      << test::ReadFile(RegionsFile());
  server_.Push("SERVERMSGBOX Read the new rules\thttps://example.org/rules\n");
  ASSERT_TRUE(test::WaitFor([&] { return toastWith("Read the new rules"); }, 30s)) << test::ReadFile(RegionsFile());
  EXPECT_TRUE(toastWith("https://example.org/rules")) << test::ReadFile(RegionsFile());

  std::string flood;
  for (int i = 0; i < 3000; ++i) flood += (i % 2 ? "BROADCAST " : "SERVERMSGBOX ") + std::string(3000, 'w') + "\n";
  server_.Push(flood);
  ASSERT_TRUE(test::WaitFor([&] { return toastWith("More server messages"); }, 60s)) << test::ReadFile(RegionsFile());
  for (const std::string& toast : toasts()) EXPECT_LT(toast.size(), 1000u) << toast.substr(0, 80);
  EXPECT_LE(toasts().size(), 4u);

  const int chatTab = static_cast<int>(palvestrine::LobbyTab::Chat);
  ASSERT_TRUE(test::WaitFor([&] { return Click("SelectTab", chatTab); }, 30s)) << player_->XdoLog();
  const int chatField = static_cast<int>(palvestrine::FocusField::ChatInput);
  ASSERT_TRUE(test::WaitFor([&] { return Click("FocusField", chatField); }, 30s)) << test::ReadFile(RegionsFile());
  for (const char* key : {"o", "k", "Return"}) ASSERT_TRUE(player_->Key(key)) << key;
  ASSERT_TRUE(server_.WaitForLine("SAY main ok", 30s)) << testing::PrintToString(server_.Received());
  EXPECT_EQ(player_->KeyUntilItQuits("F10"), 0) << player_->Output() << player_->XdoLog();
  const std::string log = SessionLog();
  EXPECT_THAT(log, HasSubstr("server broadcast: The server restarts in 5 minutes"));
  EXPECT_LT(log.size(), 64u << 20);
}
