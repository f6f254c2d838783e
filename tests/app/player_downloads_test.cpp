// The whole program as a player uses its Downloads and Settings pages: the
// map mirror (a loopback web folder) is listed at start, the Missing filter
// hides the installed map, the search narrows the list, a Ctrl-click selects
// a second map and Download fetches both into the maps folder; the Settings
// page shows the pr-downloader that a sync would run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/lobby_window/focus_field.h"
#include "framework/core/environment.h"
#include "tests/lobby/downloads/download_test_files.h"
#include "tests/support/display_player.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/program_environment.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/view_dump.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Contains;
using testing::ElementsAre;

namespace {

const std::vector<std::string> kMirrorMaps = {"Alpha_Ridge.sd7", "Beta_Basin.sdz", "Comet_Crater.sd7",
                                              "Delta_Dune.sd7"};

class PlayerDownloads : public ::testing::Test {
 protected:
  PlayerDownloads() {
    server_.SendLine("TASSERVER 0.38 * 8201 0").AwaitLine("LOGIN").SendLine("ACCEPTED bob");
    std::string listing;
    for (size_t i = 0; i < kMirrorMaps.size(); ++i) {
      const std::string& name = kMirrorMaps[i];
      test::WriteFile(site_.path() / "maps" / name,
                      test::ArchiveBytes(name.back() == 'z' ? "PK\x03\x04" : test::kSevenZipHead, 4000 + 100 * i));
      listing += "<a href=\"" + name + "\">" + name + "</a>\n";
    }
    test::WriteFile(site_.path() / "maps" / "index.html", "<html><body>\n" + listing + "</body></html>\n");
    // Delta is installed already.
    test::WriteFile(MapsFolder() / "Delta_Dune.sd7", test::ReadFile(site_.path() / "maps" / "Delta_Dune.sd7"));
  }
  fs::path MapsFolder() const { return dir_.path() / "content" / "maps"; }
  fs::path RegionsFile() const { return dir_.path() / "view-regions.txt"; }

  // `mirrorUrl`: the map mirror's address (the fixture's mirror by default).
  void Start(const std::string& mirrorUrl = "") {
    // pr-downloader lives in /usr/games on Debian.
    std::vector<std::string> env = test::ProgramEnvironment(dir_.path());
    for (std::string& var : env)
      if (var.rfind("PATH=", 0) == 0) var = "PATH=/usr/games:/usr/bin:/bin";
    env.insert(env.end(), {"PALVESTRINE_HOST=127.0.0.1", "PALVESTRINE_PORT=" + std::to_string(server_.port()),
                           "PALVESTRINE_USER=bob", "PALVESTRINE_PASSWORD=hunter2",
                           "SPRING_CONTENT_PATH=" + (dir_.path() / "content").string(),
                           "SPRING_MAP_MIRROR_URL=" + (mirrorUrl.empty() ? mirror_.url() + "/maps/" : mirrorUrl),
                           "MARVOLUND_VIEW_REGIONS=" + RegionsFile().string()});
    player_ = std::make_unique<test::DisplayPlayer>(EnvironmentValueOr("MARVOLUND_BIN", ""),
                                                    std::vector<std::string>{"marvolund"}, dir_.path(), env);
    ASSERT_TRUE(player_->WaitForWindow(120s)) << player_->Output();
  }
  // The archive names the Downloads list shows now.
  std::vector<std::string> ListedMaps() const {
    std::vector<std::string> names;
    for (const test::DumpedRegion& r : test::ReadDumpedRegions(RegionsFile()))
      if (r.action == "SelectMirrorRow") names.push_back(r.text);
    return names;
  }
  bool WaitForList(const std::vector<std::string>& names) {
    return test::WaitFor([&] { return ListedMaps() == names; }, 60s);
  }
  // Clicks the first region of the action (and, when given, with that text or argument).
  bool Click(const std::string& action, const std::string& text = "", int arg = -1) {
    long x = 0, y = 0;
    const bool found = test::WaitFor(
        [&] {
          for (const test::DumpedRegion& r : test::ReadDumpedRegions(RegionsFile())) {
            if (r.action != action || (!text.empty() && r.text != text) || (arg >= 0 && r.arg != arg)) continue;
            test::RegionCentrePixels(r, 1600, 900, x, y);
            return true;
          }
          return false;
        },
        60s);
    return found && player_->MoveTo(x, y) && player_->Press() && player_->Release();
  }
  std::vector<std::string> Texts() const { return test::ReadDumpedTexts(RegionsFile()); }

  test::TempDir dir_;
  test::TempDir site_;
  test::LoopbackHttpServer mirror_{site_.path()};
  test::FakeLobbyServer server_;
  std::unique_ptr<test::DisplayPlayer> player_;
};

}  // namespace

TEST_F(PlayerDownloads, ListsFiltersAndDownloadsMapsAndShowsThePrDownloader) {
  Start();
  ASSERT_TRUE(server_.WaitForLineStartingWith("LOGIN bob ", 60s));
  ASSERT_TRUE(Click("SelectTab", "", static_cast<int>(palvestrine::LobbyTab::Downloads)));
  ASSERT_TRUE(WaitForList(kMirrorMaps)) << testing::PrintToString(ListedMaps()) << player_->Output();

  // Missing hides the installed Delta; the search narrows to Comet and back.
  ASSERT_TRUE(Click("ToggleMissing"));
  ASSERT_TRUE(WaitForList({"Alpha_Ridge.sd7", "Beta_Basin.sdz", "Comet_Crater.sd7"}))
      << testing::PrintToString(ListedMaps());
  ASSERT_TRUE(Click("FocusField", "", static_cast<int>(palvestrine::FocusField::MapSearch)));
  for (const char* key : {"c", "o", "m", "period", "E"}) ASSERT_TRUE(player_->Key(key));
  ASSERT_TRUE(WaitForList({"Comet_Crater.sd7"})) << testing::PrintToString(ListedMaps());
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(player_->Key("BackSpace"));
  ASSERT_TRUE(player_->Key("Escape"));
  ASSERT_TRUE(WaitForList({"Alpha_Ridge.sd7", "Beta_Basin.sdz", "Comet_Crater.sd7"}));

  // Alpha, then Ctrl-click Beta, then Download: both arrive. The modifier is
  // held until the selection shows, as a player holds it.
  auto shown = [&](const char* text) {
    return test::WaitFor([&] { return testing::Value(Texts(), Contains(text)); }, 30s);
  };
  ASSERT_TRUE(Click("SelectMirrorRow", "Alpha_Ridge.sd7"));
  ASSERT_TRUE(shown("1 selected")) << testing::PrintToString(Texts());
  ASSERT_TRUE(player_->KeyDown("ctrl"));
  const bool clicked = Click("SelectMirrorRow", "Beta_Basin.sdz") && shown("2 selected");
  ASSERT_TRUE(player_->KeyUp("ctrl"));
  ASSERT_TRUE(clicked) << testing::PrintToString(Texts());
  ASSERT_TRUE(Click("DownloadSelected"));
  for (const char* name : {"Alpha_Ridge.sd7", "Beta_Basin.sdz"}) {
    ASSERT_TRUE(test::WaitFor(
        [&] { return test::ReadFile(MapsFolder() / name) == test::ReadFile(site_.path() / "maps" / name); }, 60s))
        << name << "\n"
        << player_->Output();
  }
  // The staging folder goes just after its map is in place.
  const std::vector<std::string> installed{"Alpha_Ridge.sd7", "Beta_Basin.sdz", "Delta_Dune.sd7"};
  EXPECT_TRUE(test::WaitFor([&] { return test::FolderEntries(MapsFolder()) == installed; }, 30s))
      << testing::PrintToString(test::FolderEntries(MapsFolder()));
  // The rescan after the download leaves only Comet missing, and the newest
  // job is the batch.
  ASSERT_TRUE(WaitForList({"Comet_Crater.sd7"})) << testing::PrintToString(ListedMaps());
  EXPECT_THAT(Texts(), Contains(testing::StartsWith("#2 Map batch: 2 selected maps")));

  // The Settings page names the pr-downloader found on PATH.
  ASSERT_TRUE(Click("SelectTab", "", static_cast<int>(palvestrine::LobbyTab::Settings)));
  ASSERT_TRUE(test::WaitFor([&] { return testing::Value(Texts(), Contains("pr-downloader binary:")); }, 30s));
  const std::vector<std::string> texts = Texts();
  const auto label = std::find(texts.begin(), texts.end(), "pr-downloader binary:");
  ASSERT_NE(label, texts.end());
  ASSERT_NE(label + 1, texts.end());
  EXPECT_EQ(*(label + 1), fs::weakly_canonical("/usr/games/pr-downloader").string());
  EXPECT_EQ(player_->KeyUntilItQuits("F10"), 0) << player_->Output();
}

// The mirror's address carries a query (a token it asks for) and names its
// scheme in capitals; Comet_Crater.sd7 is here already as "Comet 2.0.sd7",
// the same bytes. The list comes, Download of Comet saves no second copy,
// and Alpha arrives from the address the mirror named, the query at its end.
TEST_F(PlayerDownloads, AMapHereUnderAnotherNameIsNotSavedAgainAndAQueryStaysAtTheEnd) {
  test::LoopbackHttpServer logged(site_.path(), true);
  test::WriteFile(MapsFolder() / "Comet 2.0.sd7", test::ReadFile(site_.path() / "maps" / "Comet_Crater.sd7"));
  Start("HTTP" + logged.url().substr(4) + "/maps/?token=abc");
  ASSERT_TRUE(server_.WaitForLineStartingWith("LOGIN bob ", 60s));
  ASSERT_TRUE(Click("SelectTab", "", static_cast<int>(palvestrine::LobbyTab::Downloads)));
  ASSERT_TRUE(WaitForList(kMirrorMaps)) << testing::PrintToString(ListedMaps()) << player_->Output();
  auto shown = [&](const std::string& text) {
    return test::WaitFor(
        [&] {
          for (const std::string& t : Texts())
            if (t.find(text) != std::string::npos) return true;
          return false;
        },
        60s);
  };
  ASSERT_TRUE(Click("SelectMirrorRow", "Comet_Crater.sd7"));
  ASSERT_TRUE(shown("1 selected")) << testing::PrintToString(Texts());
  ASSERT_TRUE(Click("DownloadSelected"));
  ASSERT_TRUE(shown("map download complete: 1/1 maps")) << testing::PrintToString(Texts());
  EXPECT_THAT(test::FolderEntries(MapsFolder()), ElementsAre("Comet 2.0.sd7", "Delta_Dune.sd7"));
  EXPECT_TRUE(test::WaitFor(
      [&] {
        return test::ProgramSessionLog(dir_.path())
                   .find("map download complete: Comet_Crater.sd7 (already here as " +
                         (MapsFolder() / "Comet 2.0.sd7").string() + ")") != std::string::npos;
      },
      30s))
      << test::ProgramSessionLog(dir_.path());

  ASSERT_TRUE(Click("SelectMirrorRow", "Alpha_Ridge.sd7"));
  ASSERT_TRUE(Click("DownloadSelected"));
  ASSERT_TRUE(test::WaitFor(
      [&] {
        return test::ReadFile(MapsFolder() / "Alpha_Ridge.sd7") ==
               test::ReadFile(site_.path() / "maps" / "Alpha_Ridge.sd7");
      },
      60s))
      << player_->Output();
  const std::vector<std::string> requests = logged.Requests();
  EXPECT_THAT(requests, Contains("/maps/?token=abc"));
  EXPECT_THAT(requests, Contains("/maps/Comet_Crater.sd7?token=abc"));
  EXPECT_THAT(requests, Contains("/maps/Alpha_Ridge.sd7?token=abc"));
  for (const std::string& path : requests) EXPECT_THAT(path, testing::EndsWith("?token=abc"));
  EXPECT_EQ(player_->KeyUntilItQuits("F10"), 0) << player_->Output();
}
