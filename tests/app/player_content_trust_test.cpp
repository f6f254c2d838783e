// The whole program as a player syncs a battle whose content cannot all be
// trusted: the release host lists the engine with a sha256 checksum its
// archive does not match, pr-downloader fails the game, and the map arrives
// from the loopback mirror. The popup gives one verdict at the end that names
// each failed item with its reason and the item that arrived; the engine is
// never installed, its archive is gone, and pr-downloader is never asked for
// it. The program's children never see the account password.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/environment.h"
#include "tests/lobby/downloads/download_test_files.h"
#include "tests/support/display_player.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/program_environment.h"
#include "tests/support/read_file.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/view_dump.h"
#include "tests/support/window_pixels.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

namespace {

constexpr const char* kRelease = "/beyond-all-reason/RecoilEngine/releases/download";
constexpr const char* kAsset = "recoil_105.0_amd64-linux.7z";
// The line a test's pr-downloader starts with.
constexpr const char* kSayCall = "echo \"pr-downloader called: $*\"\n";

class PlayerContentTrust : public ::testing::Test {
 protected:
  PlayerContentTrust() {
    // The engine on the release host, listed with a checksum it fails.
    const fs::path payload = dir_.path() / "payload" / "spring";
    test::WriteFile(payload, "#!/bin/sh\nexit 0\n");
    const fs::path archive = site_.path() / (std::string(kRelease).substr(1) + "/105.0/" + kAsset);
    fs::create_directories(archive.parent_path());
    test::RunProcess("/usr/bin/7zr", {"7zr", "a", archive.string(), payload.string()}, platform::CurrentEnvironment());
    test::WriteFile(site_.path() / "repos/beyond-all-reason/RecoilEngine/releases/tags/105.0",
                    R"({"assets":[{"name":")" + std::string(kAsset) + R"(","browser_download_url":")" + mirror_.url() +
                        kRelease + "/105.0/" + kAsset + R"(","digest":"sha256:)" + std::string(64, 'a') + R"("}]})");
    // The map on the mirror.
    test::WriteFile(site_.path() / "maps" / "TestMap.sd7", test::ArchiveBytes(test::kSevenZipHead, 4096));
    test::WriteFile(site_.path() / "maps" / "index.html", "<a href=\"TestMap.sd7\">TestMap.sd7</a>\n");
    // A pr-downloader that fails and says its arguments and environment
    // (it writes nowhere but its run's folder), which the sync log keeps.
    const fs::path prd = dir_.path() / "bin" / "pr-downloader";
    test::WriteFile(prd, std::string("#!/bin/sh\n") + kSayCall +
                             "tr '\\000' '\\n' < /proc/$$/environ | sed 's/^/pr-downloader environment: /'\nexit 1\n");
    ::chmod(prd.c_str(), 0755);
    // The release host is this loopback server.
    test::WriteFile(dir_.path() / "config" / "Marvolund" / "marvolund.json",
                    R"({"engine_release_host": ")" + mirror_.url() + R"(", "engine_release_api_host": ")" +
                        mirror_.url() + R"("})");
    server_.SendLine("TASSERVER 0.38 * 8201 0")
        .AwaitLine("LOGIN")
        .SendLine("ACCEPTED tester")
        .SendLine("ADDUSER Host NL 0 7 SPADS")
        .SendLine(
            "BATTLEOPENED 7 0 0 Host 127.0.0.1 8452 16 0 0 -1234 spring\t105.0\tTestMap\tTrust battle\tTestGame 1.0")
        .SendLine("LOGININFOEND");
    server_.Reply("JOINBATTLE", {"JOINEDBATTLE 7 Host", "JOINBATTLE 7 hash", "JOINEDBATTLE 7 tester"});
  }
  // What pr-downloader said of its calls and its environment, from the
  // session's log, once the sync has said its verdict.
  std::string Calls() const { return Said("pr-downloader called: "); }
  std::string ChildEnvironment() const { return Said("pr-downloader environment: "); }
  std::string Said(const std::string& prefix) const {
    std::string said;
    std::istringstream lines(test::ProgramSessionLog(dir_.path()));
    for (std::string line; std::getline(lines, line);)
      if (const auto at = line.find("sync: " + prefix); at != std::string::npos)
        said += line.substr(at + 6 + prefix.size()) + "\n";
    return said;
  }
  fs::path RegionsFile() const { return dir_.path() / "view-regions.txt"; }
  std::vector<std::string> Texts() const { return test::ReadDumpedTexts(RegionsFile()); }
  std::string AllTexts() const {
    std::string all;
    for (const std::string& text : Texts()) all += text + "\n";
    return all;
  }
  bool Shows(const std::string& text) const {
    const std::vector<std::string> texts = Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  bool Click(const std::string& action, int arg = 0) {
    long x = 0, y = 0;
    const bool found = test::WaitFor(
        [&] {
          const test::DumpedRegion* best = nullptr;
          const std::vector<test::DumpedRegion> regions = test::ReadDumpedRegions(RegionsFile());
          for (const test::DumpedRegion& r : regions)
            if (r.action == action && r.arg == arg && (!best || r.x1 < best->x1)) best = &r;
          if (best) test::RegionCentrePixels(*best, width_, height_, x, y);
          return best != nullptr;
        },
        60s);
    return found && player_->MoveTo(x, y) && player_->Press() && player_->Release();
  }
  // The page the last dumped frame showed; -1 before the first.
  int Tab() const {
    for (const std::string& line : test::ReadLines(RegionsFile()))
      if (line.rfind("tab ", 0) == 0) return std::atoi(line.c_str() + 4);
    return -1;
  }
  // The popup's texts (those drawn from its title on, over the rest) that
  // reach past its edges.
  std::vector<std::string> TextsPastThePopup(const std::string& title) const {
    const test::DumpedFrame frame = test::ReadDumpedFrame(RegionsFile());
    std::vector<std::string> past;
    const auto popup = std::find_if(frame.areas.begin(), frame.areas.end(),
                                    [](const test::DumpedBox& area) { return area.text == "popup"; });
    if (popup == frame.areas.end()) return {"no popup"};
    const auto first = std::find_if(frame.texts.begin(), frame.texts.end(),
                                    [&](const test::DumpedBox& text) { return text.text == title; });
    const double pixel = 2.0 / width_;
    for (auto text = first; text != frame.texts.end(); ++text)
      if (text->x1 < popup->x1 - pixel || text->x2 > popup->x2 + pixel) past.push_back(text->text);
    return past;
  }
  // The toasts drawn over the popup, by title.
  std::vector<std::string> ToastsOverThePopup() const {
    const std::vector<test::DumpedBox> areas = test::ReadDumpedAreas(RegionsFile());
    const auto popup =
        std::find_if(areas.begin(), areas.end(), [](const test::DumpedBox& area) { return area.text == "popup"; });
    if (popup == areas.end()) return {"no popup"};
    std::vector<std::string> over;
    for (const test::DumpedToast& toast : test::ReadDumpedToasts(RegionsFile())) {
      const test::DumpedBox& box = toast.box;
      if (box.x1 < popup->x2 && box.x2 > popup->x1 && box.y2 < popup->y1 && box.y1 > popup->y2)
        over.push_back(box.text);
    }
    return over;
  }
  // The share of the popup's top edge, a red line across its width, that is
  // drawn red on screen: what lies over the popup hides part of it.
  double PopupEdgeShown() const {
    const std::vector<test::DumpedBox> areas = test::ReadDumpedAreas(RegionsFile());
    const auto popup =
        std::find_if(areas.begin(), areas.end(), [](const test::DumpedBox& area) { return area.text == "popup"; });
    test::WindowPixels pixels;
    if (popup == areas.end() || !test::ReadWindowPixels(player_->WindowId(), pixels)) return 0.0;
    const int left = static_cast<int>(std::lround((popup->x1 + 1.0) / 2.0 * pixels.width)) + 2;
    const int right = static_cast<int>(std::lround((popup->x2 + 1.0) / 2.0 * pixels.width)) - 2;
    const int top = static_cast<int>(std::lround((1.0 - popup->y1) / 2.0 * pixels.height));
    if (left >= right || top < 2 || top + 2 >= pixels.height) return 0.0;
    int best = 0;
    for (int y = top - 2; y <= top + 2; ++y) {
      int red = 0;
      for (int x = left; x < right; ++x) {
        const uint8_t* p = pixels.At(x, y);
        if (p[0] > 120 && p[1] * 2 < p[0] && p[2] * 2 < p[0]) ++red;
      }
      best = std::max(best, red);
    }
    return static_cast<double>(best) / (right - left);
  }
  void Start() {
    if (width_ != 1600 || height_ != 900)
      test::WriteFile(
          dir_.path() / "config" / "Marvolund" / "marvolund.ini",
          "[Marvolund]\nwindow_width=" + std::to_string(width_) + "\nwindow_height=" + std::to_string(height_) + "\n");
    std::vector<std::string> env = test::ProgramEnvironment(dir_.path());
    env.insert(
        env.end(),
        {"PALVESTRINE_HOST=127.0.0.1", "PALVESTRINE_PORT=" + std::to_string(server_.port()), "PALVESTRINE_USER=tester",
         "PALVESTRINE_PASSWORD=hunter2", "PALVESTRINE_WORKDIR=" + (dir_.path() / "work").string(),
         "SPRING_CONTENT_PATH=" + (dir_.path() / "content").string(),
         "PR_DOWNLOADER=" + (dir_.path() / "bin" / "pr-downloader").string(),
         "SPRING_MAP_MIRROR_URL=" + (mapMirror_.empty() ? mirror_.url() + "/maps" : mapMirror_),
         "SPRING_ENGINE_MIRROR_URL=" + mirror_.url() + kRelease, "MARVOLUND_VIEW_REGIONS=" + RegionsFile().string()});
    player_ = std::make_unique<test::DisplayPlayer>(EnvironmentValueOr("MARVOLUND_BIN", ""),
                                                    std::vector<std::string>{"marvolund"}, dir_.path(), env);
    ASSERT_TRUE(player_->WaitForWindow(120s)) << player_->Output();
  }

  // Starts the program, joins battle 7 and presses Sync on the Sync page.
  void JoinAndSync() {
    Start();
    ASSERT_TRUE(server_.WaitForLineStartingWith("LOGIN tester ", 60s));
    ASSERT_TRUE(Click("JoinBattle"));
    ASSERT_TRUE(server_.WaitForLineStartingWith("JOINBATTLE 7 ", 30s));
    // The room opens; then the Sync page, which names what is missing.
    ASSERT_TRUE(test::WaitFor([&] { return Tab() == 4; }, 60s)) << AllTexts();
    // The join's last confirmation may still switch to the room after the
    // click; a player clicks the tab again.
    ASSERT_TRUE(test::WaitFor(
        [&] {
          return Click("SelectTab", 5) && test::WaitFor([&] { return Shows("Selected battle sync: partial"); }, 5s);
        },
        60s))
        << AllTexts();
    // The start-up refresh of the mirror index holds the manager for a moment.
    ASSERT_TRUE(test::WaitFor([&] { return AllTexts().find("map mirror refresh complete") != std::string::npos; }, 60s))
        << AllTexts();
    ASSERT_TRUE(Click("SyncBattle"));
  }

  test::TempDir dir_;
  test::TempDir site_;
  test::LoopbackHttpServer mirror_{site_.path()};
  test::FakeLobbyServer server_;
  std::unique_ptr<test::DisplayPlayer> player_;
  std::string mapMirror_;  // the map mirror's address; empty: the loopback one
  // The window's size in pixels.
  int width_ = 1600;
  int height_ = 900;
};

}  // namespace

TEST_F(PlayerContentTrust, OneVerdictNamesEachItemAndAFailedChecksumInstallsNothing) {
  ASSERT_NO_FATAL_FAILURE(JoinAndSync());

  // The verdict comes once, when the sync has ended: until then the popup
  // follows the sync and never says it failed.
  bool sawFailureEarly = false;
  ASSERT_TRUE(test::WaitFor(
      [&] {
        const std::string all = AllTexts();
        const bool ended = all.find("arrived: map TestMap") != std::string::npos;
        if (!ended && all.find("Sync failed") != std::string::npos) sawFailureEarly = true;
        return ended;
      },
      150s))
      << AllTexts();
  EXPECT_FALSE(sawFailureEarly);
  const std::string verdict = AllTexts();
  EXPECT_THAT(verdict, HasSubstr("engine 105.0 failed: the archive"));
  EXPECT_THAT(verdict, HasSubstr("sha256"));
  // The popup wraps its long lines wherever the text size puts the break.
  std::string flat = verdict;
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  EXPECT_THAT(flat, HasSubstr("game TestGame 1.0 failed: pr-downloader could not fetch it (exit 1)"));
  EXPECT_THAT(flat, Not(HasSubstr("exit 22")));
  // Nothing of the refused engine stays, and no other route fetched it.
  EXPECT_FALSE(fs::exists(dir_.path() / "content" / "engine" / "105.0"));
  EXPECT_EQ(test::FolderEntries(dir_.path() / "work" / "downloads"), std::vector<std::string>{});
  ASSERT_TRUE(test::WaitFor([&] { return Calls().find("--download-game TestGame 1.0") != std::string::npos; }, 60s))
      << Calls();
  EXPECT_THAT(Calls(), Not(HasSubstr("--download-engine")));
  EXPECT_TRUE(fs::exists(dir_.path() / "content" / "maps" / "TestMap.sd7"));
  // The child's environment, read from /proc, holds no password.
  const std::string childEnvironment = ChildEnvironment();
  EXPECT_THAT(childEnvironment, HasSubstr("PALVESTRINE_USER=tester"));
  EXPECT_THAT(childEnvironment, Not(HasSubstr("PALVESTRINE_PASSWORD")));
  EXPECT_THAT(childEnvironment, Not(HasSubstr("hunter2")));
  ASSERT_TRUE(Click("ClosePopup"));
  EXPECT_EQ(player_->KeyUntilItQuits("F10"), 0) << player_->Output();
}

// Without a checksum from the release host (its metadata is gone), the
// engine waits for the player: a popup says it could not be verified, and
// only "Install anyway" installs it.
TEST_F(PlayerContentTrust, AnEngineThatCannotBeVerifiedIsInstalledOnlyOnThePlayersWord) {
  fs::remove(site_.path() / "repos/beyond-all-reason/RecoilEngine/releases/tags/105.0");
  // A mirror address with a user name and password in it.
  mapMirror_ = "http://player:s3cret@127.0.0.1:" + std::to_string(mirror_.port()) + "/maps";
  ASSERT_NO_FATAL_FAILURE(JoinAndSync());
  ASSERT_TRUE(test::WaitFor([&] { return Shows("Engine could not be verified"); }, 150s)) << AllTexts();
  EXPECT_TRUE(Shows("Install anyway")) << AllTexts();
  EXPECT_TRUE(Shows("Cancel")) << AllTexts();
  std::string flat = AllTexts();
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  EXPECT_THAT(flat, HasSubstr("could not be verified"));
  EXPECT_FALSE(fs::exists(dir_.path() / "content" / "engine" / "105.0")) << "not before the player's word";
  EXPECT_EQ(test::FolderEntries(dir_.path() / "work" / "downloads"), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(dir_.path() / "content" / "maps" / "TestMap.sd7")) << "the mirror let the player in";
  // No secret stays in the program's environment as others see it, nor
  // reaches a child's.
  const std::string ownEnvironment = test::ReadFile("/proc/" + std::to_string(player_->child().pid()) + "/environ");
  EXPECT_THAT(ownEnvironment, HasSubstr("PALVESTRINE_USER=tester"));
  ASSERT_TRUE(test::WaitFor([&] { return !ChildEnvironment().empty(); }, 60s));
  const std::string childEnvironment = ChildEnvironment();
  EXPECT_THAT(childEnvironment, HasSubstr("PALVESTRINE_USER=tester"));
  for (const std::string& environment : {ownEnvironment, childEnvironment}) {
    EXPECT_THAT(environment, Not(HasSubstr("hunter2")));
    EXPECT_THAT(environment, Not(HasSubstr("s3cret")));
  }

  ASSERT_TRUE(Click("ConfirmPopup"));
  ASSERT_TRUE(test::WaitFor([&] { return fs::exists(dir_.path() / "content" / "engine" / "105.0" / "spring"); }, 150s))
      << AllTexts();
  ASSERT_TRUE(test::WaitFor([&] { return AllTexts().find("Battle sync complete") != std::string::npos; }, 60s))
      << AllTexts();
  ASSERT_TRUE(Click("ClosePopup"));
  ASSERT_TRUE(player_->Key("Escape"));
  EXPECT_EQ(player_->KeyUntilItQuits("F10"), 0) << player_->Output();
}

// No release archive anywhere, and a pr-downloader that would fetch the
// engine: what it fetches cannot be verified, so it is not asked for the
// engine until the player's word; the question says why, whole inside its
// popup in a narrow window.
TEST_F(PlayerContentTrust, AnEngineOnlyPrDownloaderOffersWaitsForThePlayersWord) {
  width_ = 1000;
  height_ = 720;
  fs::remove(site_.path() / "repos/beyond-all-reason/RecoilEngine/releases/tags/105.0");
  fs::remove_all(site_.path() / std::string(kRelease).substr(1));
  // It installs an engine when asked for one, and fails anything else.
  test::WriteFile(dir_.path() / "bin" / "pr-downloader",
                  std::string("#!/bin/sh\n") + kSayCall +
                      "[ \"$3\" = --download-engine ] || exit 1\n"
                      "mkdir -p \"$2/engine/$4\" && printf '#!/bin/sh\\n' > \"$2/engine/$4/spring\"\n");
  ASSERT_NO_FATAL_FAILURE(JoinAndSync());
  ASSERT_TRUE(test::WaitFor([&] { return Shows("Engine could not be verified"); }, 150s)) << AllTexts();
  std::string flat = AllTexts();
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  EXPECT_THAT(flat, HasSubstr("it would come through pr-downloader, whose downloads cannot be checked"));
  EXPECT_THAT(flat, HasSubstr("Only install an engine you trust"));
  EXPECT_EQ(TextsPastThePopup("Engine could not be verified"), std::vector<std::string>{})
      << test::ReadFile(RegionsFile());
  ASSERT_TRUE(test::WaitFor([&] { return Calls().find("--download-game TestGame 1.0") != std::string::npos; }, 60s))
      << Calls();
  // A long server message meanwhile: its toast goes around the question,
  // whose buttons keep their captions whole.
  std::string notice;
  for (int i = 0; i < 20; ++i) notice += "The server restarts at noon for an update of its battle list. ";
  server_.Push("SERVERMSG " + notice + "\n");
  ASSERT_TRUE(test::WaitFor(
      [&] {
        const std::vector<test::DumpedToast> toasts = test::ReadDumpedToasts(RegionsFile());
        return std::any_of(toasts.begin(), toasts.end(),
                           [](const test::DumpedToast& toast) { return toast.box.text == "Server message"; });
      },
      30s))
      << test::ReadFile(RegionsFile());
  EXPECT_EQ(ToastsOverThePopup(), std::vector<std::string>{}) << test::ReadFile(RegionsFile());
  EXPECT_GT(PopupEdgeShown(), 0.97) << test::ReadFile(RegionsFile());
  EXPECT_TRUE(Shows("Install anyway")) << AllTexts();
  EXPECT_TRUE(Shows("Cancel")) << AllTexts();
  EXPECT_THAT(Calls(), Not(HasSubstr("--download-engine"))) << "not before the player's word";
  EXPECT_FALSE(fs::exists(dir_.path() / "content" / "engine" / "105.0"));

  ASSERT_TRUE(Click("ConfirmPopup"));
  ASSERT_TRUE(test::WaitFor([&] { return fs::exists(dir_.path() / "content" / "engine" / "105.0" / "spring"); }, 150s))
      << AllTexts();
  ASSERT_TRUE(test::WaitFor([&] { return Calls().find("--download-engine 105.0") != std::string::npos; }, 60s))
      << Calls();
  ASSERT_TRUE(test::WaitFor([&] { return AllTexts().find("Battle sync complete") != std::string::npos; }, 60s))
      << AllTexts();
  ASSERT_TRUE(Click("ClosePopup"));
  ASSERT_TRUE(player_->Key("Escape"));
  EXPECT_EQ(player_->KeyUntilItQuits("F10"), 0) << player_->Output();
}
