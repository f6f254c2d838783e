// The Downloads page's rows (search, Missing filter, local flags, scrolling)
// and the Settings page's controls and pr-downloader text, headless.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/lobby_view/display_texts.h"
#include "app/lobby_view/mirror_rows.h"
#include "app/lobby_view/palvestrine_view.h"
#include "lobby/downloads/rapid_master.h"
#include "tests/app/lobby_window/lobby_window_fixture.h"
#include "tests/support/room_lines.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

using namespace palvestrine;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

MapRecord LocalMap(const std::string& name, const std::string& fileName) {
  MapRecord map;
  map.name = name;
  map.file_name = fileName;
  return map;
}

class DownloadsPage : public LobbyWindowTest {
 protected:
  DownloadsPage() {
    view = AttachLobbyView(window);
    window.view = view;
    window.activeTab = LobbyTab::Downloads;
  }
  void SetIndex(const std::vector<std::string>& names) {
    std::vector<MapIndexEntry> index;
    for (const std::string& name : names) index.push_back({name, "http://127.0.0.1:1/" + name, {}});
    window.client.contentDownloads.Manager().FinishWorker(Complete, &index);
  }
  void SetLocalMaps(std::vector<MapRecord> maps) {
    test::EditLocalContent(window.client.localContent,
                           [&](palvestrine::LocalContentDatabase& db) { db.maps = std::move(maps); });
  }
  // The archive names of the rows drawn, top-down, once the index view made
  // on its worker is in.
  std::vector<std::string> Rows() {
    view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
    view->downloadsPage.State().data.WaitForIndex();
    view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
    std::vector<std::string> names;
    for (const ViewHitRegion& r : view->hitRegions)
      if (r.action == "SelectMirrorRow") names.push_back(r.text);
    return names;
  }
  std::vector<ViewHitRegion> Regions(std::string_view action) const {
    std::vector<ViewHitRegion> found;
    for (const ViewHitRegion& r : view->hitRegions)
      if (r.action == action) found.push_back(r);
    return found;
  }
  // A left press on the first region of the action (and argument) last drawn.
  void Click(std::string_view action, int arg = -1) {
    for (const ViewHitRegion& r : view->hitRegions) {
      if (r.action != action || (arg >= 0 && r.arg != arg)) continue;
      ViewPointer p;
      p.x = (r.x1 + r.x2) / 2;
      p.y = (r.y1 + r.y2) / 2;
      p.now = now;
      p.down[0] = true;
      view->ProcessPointer(p);
      return;
    }
    ADD_FAILURE() << "no region " << std::string(action);
  }

  PalvestrineView* view = nullptr;
};

TEST_F(DownloadsPage, SearchAndMissingFilterTheRows) {
  SetIndex({"Delta_Siege_Dry.sd7", "Lake Isle v4a.sd7", "lake_isle_v5.sdz", "Tundra.sd7", "tundra_v2.sd7"});
  SetLocalMaps({LocalMap("Lake Isle v4a", "lake_isle_v4a.sd7"), LocalMap("Tundra", "Tundra.sdz")});
  struct Case {
    const char* search;
    bool missing;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"", false, {"Delta_Siege_Dry.sd7", "Lake Isle v4a.sd7", "lake_isle_v5.sdz", "Tundra.sd7", "tundra_v2.sd7"}},
      // Case, blanks, dots and underscores do not count.
      {"LAKE isle", false, {"Lake Isle v4a.sd7", "lake_isle_v5.sdz"}},
      {"delta.siege_dry", false, {"Delta_Siege_Dry.sd7"}},
      // The installed Tundra.sdz hides the mirror's Tundra.sd7 (same stem), and
      // "tundra_v2" is not inside any local name.
      {"", true, {"Delta_Siege_Dry.sd7", "lake_isle_v5.sdz", "tundra_v2.sd7"}},
      {"tundra", true, {"tundra_v2.sd7"}},
      {"nothing", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.search) + (c.missing ? " missing" : ""));
    window.mapSearch = c.search;
    view->downloadsPage.State().missingOnly = c.missing;
    EXPECT_THAT(Rows(), ElementsAreArray(c.rows));
  }
  // The Missing toggle flips the filter and goes back to the top.
  window.mapSearch.clear();
  view->downloadsPage.State().missingOnly = false;
  Rows();
  view->downloadsPage.State().list.offset = 2;
  Click("ToggleMissing");
  EXPECT_TRUE(view->downloadsPage.State().missingOnly);
  EXPECT_EQ(view->downloadsPage.State().list.offset, 0);
  // A finished scan that installed Delta changes the Missing rows.
  SetLocalMaps({LocalMap("Delta Siege Dry", "Delta_Siege_Dry.sd7")});
  EXPECT_THAT(Rows(), ElementsAre("Lake Isle v4a.sd7", "lake_isle_v5.sdz", "Tundra.sd7", "tundra_v2.sd7"));
}

TEST_F(DownloadsPage, LocalFlagsOfTheWholeIndexAgreeWithTheOneEntryRule) {
  LocalContentDatabase database;
  database.maps = {LocalMap("Lake Isle v4a", "lake_isle_v4a.sd7"), LocalMap("Comet Catcher Redux", "ccr_3.sdz"),
                   LocalMap("", ""), LocalMap("x", "Tundra Big Remake.sd7")};
  std::vector<MapIndexEntry> index;
  for (const char* name : {"lake_isle_v4a.sd7", "LAKE ISLE V4A.sdz", "lake.sd7", "isle.7z", "v4.sd7", "ccr.sd7",
                           "ccr_3.sdz", "comet.sd7", "comet_catcher_redux_3.sd7", "tundra.sd7", "tundrabigremake",
                           ".sd7", "--.sd7", "", "remake.zip.sd7", "big.sd7", "Lake Isle v5.sd7"})
    index.push_back({name, "", ""});
  const std::vector<char> flags = MirrorMapLocalFlags(database, index);
  ASSERT_EQ(flags.size(), index.size());
  std::vector<std::string> local;
  for (size_t i = 0; i < index.size(); ++i) {
    EXPECT_EQ(flags[i] != 0, IsMirrorMapLocal(database, index[i])) << index[i].name;
    if (flags[i]) local.push_back(index[i].name);
  }
  // A whole name or stem of a local map, never a part of one: "lake", "isle",
  // "ccr" or "tundra" are other maps.
  EXPECT_THAT(local, ElementsAre("lake_isle_v4a.sd7", "LAKE ISLE V4A.sdz", "ccr_3.sdz", "tundrabigremake"));
  EXPECT_FALSE(IsMirrorMapLocal(database, {"comet_catcher_redux_3.sd7", "", ""}));
  EXPECT_TRUE(MirrorMapLocalFlags({}, index) == std::vector<char>(index.size(), 0));
}

// While the newest job runs its cancel stands at the right of the sync log,
// below the list; pressed, the job ends as cancelled.
TEST_F(DownloadsPage, TheRunningJobCanBeCancelledFromItsSyncLog) {
  SetIndex({"Alpha.sd7", "Beta.sd7"});
  ASSERT_EQ(Rows().size(), 2u);
  EXPECT_TRUE(Regions("CancelDownload").empty()) << "nothing runs";
  HoldDownloadManager();
  view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
  const std::vector<ViewHitRegion> cancel = Regions("CancelDownload");
  ASSERT_EQ(cancel.size(), 1u);
  for (const ViewHitRegion& row : Regions("SelectMirrorRow")) EXPECT_GT(row.y2, cancel[0].y1) << row.text;
  Click("CancelDownload");
  ASSERT_TRUE(PumpUntil(window, [&] { return window.client.contentDownloads.Manager().State() == Cancelled; }));
  const DownloadJob job = window.client.contentDownloads.Manager().Jobs().front();
  EXPECT_EQ(job.state, Cancelled);
  EXPECT_EQ(job.status, "sync cancelled");
  view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
  EXPECT_TRUE(Regions("CancelDownload").empty());
}

TEST_F(DownloadsPage, TheOffsetStaysWithinTheList) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("map" + std::to_string(1000 + i) + ".sd7");
  SetIndex(names);
  const std::vector<std::string> first = Rows();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front(), "map1000.sd7");
  const int visible = static_cast<int>(first.size());
  EXPECT_EQ(view->downloadsPage.State().list.maxOffset, 300 - visible);
  view->downloadsPage.State().list.offset = 100000;
  const std::vector<std::string> last = Rows();
  EXPECT_EQ(view->downloadsPage.State().list.offset, 300 - visible);
  EXPECT_EQ(last.back(), "map1299.sd7");
  // The thumb reaches the bottom of the track at the last offset.
  EXPECT_NEAR(view->downloadsPage.State().list.thumbBottom, view->downloadsPage.State().list.track.bottom, 1e-9);
  // A shorter list pulls the offset back.
  window.mapSearch = "map12";
  const std::vector<std::string> shorter = Rows();
  EXPECT_EQ(view->downloadsPage.State().list.offset, view->downloadsPage.State().list.maxOffset);
  EXPECT_EQ(shorter.back(), "map1299.sd7");
}

TEST_F(DownloadsPage, FilterRowsTable) {
  const std::vector<std::string> keys = {"alpha", "beta", "alphabet", ""};
  const std::vector<char> local = {1, 0, 0, 0};
  EXPECT_THAT(FilterMirrorRows(keys, local, "", false), ElementsAre(0, 1, 2, 3));
  EXPECT_THAT(FilterMirrorRows(keys, local, "alpha", false), ElementsAre(0, 2));
  EXPECT_THAT(FilterMirrorRows(keys, local, "alpha", true), ElementsAre(2));
  EXPECT_THAT(FilterMirrorRows(keys, local, "", true), ElementsAre(1, 2, 3));
  EXPECT_THAT(FilterMirrorRows(keys, local, "bet", true), ElementsAre(1, 2));
}

class SettingsPage : public DownloadsPage {
 protected:
  SettingsPage() { window.activeTab = LobbyTab::Settings; }
};

TEST_F(SettingsPage, RapidRepoChoiceAndToggle) {
  view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
  int choices = 0;
  int toggles = 0;
  for (const ViewHitRegion& r : view->hitRegions) {
    choices += r.action == "RapidRepoPreset";
    toggles += r.action == "ToggleUnreadyOnGameEnd";
  }
  EXPECT_EQ(choices, 2);
  EXPECT_EQ(toggles, 1);
  Click("RapidRepoPreset", 1);
  EXPECT_EQ(window.client.settings.rapid_repo_source, "dovrak");
  view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
  Click("RapidRepoPreset", 0);
  EXPECT_EQ(window.client.settings.rapid_repo_source, "springrts");
}

TEST_F(SettingsPage, PrDownloaderTextFromTheDownloadsSearch) {
  test::TempDir tools;
  const std::filesystem::path first = tools.path() / "first";
  const std::filesystem::path second = tools.path() / "second";
  test::WriteFile(first / "pr-downloader", "not executable\n");
  test::WriteFile(second / "pr-downloader", "#!/bin/sh\n");
  ASSERT_EQ(::chmod((second / "pr-downloader").c_str(), 0755), 0);
  test::ScopedEnv env;
  Settings settings;
  env.Set("PATH", first.string());
  EXPECT_EQ(PrDownloaderDisplayText(settings), "(PATH)");
  // ':' separates PATH folders; only executable files count.
  env.Set("PATH", "relative:" + first.string() + ":" + second.string());
  EXPECT_EQ(PrDownloaderDisplayText(settings), (second / "pr-downloader").string());
  env.Unset("PATH");
  EXPECT_EQ(PrDownloaderDisplayText(settings), "(PATH)");
  // A stored path is shown as stored, even when it is missing.
  settings.pr_downloader_executable = (tools.path() / "gone" / ".." / "prd").string();
  EXPECT_EQ(PrDownloaderDisplayText(settings), (tools.path() / "prd").string());
}

// An address whose '@' follows a '/', '?' or '#' names one host for curl and
// another for the last '@': wherever the player entered it (the settings
// file, a variable), the Settings page shows it without its password and
// says how to write it, for the map and engine mirrors and the rapid
// repository alike.
TEST_F(SettingsPage, AnAddressOfTwoHostsSaysHowToWriteItWhereverItWasEntered) {
  const std::string written = "http://user:S3cretPW@127.0.0.1:8424/idx/maps/?tok=x@127.0.0.1:8425/idx/maps/";
  for (const bool fromFile : {true, false}) {
    SCOPED_TRACE(fromFile ? "the settings file" : "the environment");
    test::TempDir config;
    test::ScopedEnv env;
    env.Set("XDG_CONFIG_HOME", config.path().string()).Set("MARVOLUND_RAPID_REPO_SOURCE", "dovrak");
    for (const char* name : {"SPRING_MAP_MIRROR_URL", "SPRING_ENGINE_MIRROR_URL", "MARVOLUND_RAPID_REPO_MASTER"})
      env.Unset(name);
    if (fromFile) {
      test::WriteFile(config.path() / "Marvolund" / "marvolund.json",
                      "{\"map_mirror_url\": \"" + written + "\", \"engine_mirror_url\": \"" + written +
                          "\", \"rapid_repo_master_url\": \"" + written + "\"}");
    } else {
      for (const char* name : {"SPRING_MAP_MIRROR_URL", "SPRING_ENGINE_MIRROR_URL", "MARVOLUND_RAPID_REPO_MASTER"})
        env.Set(name, written);
    }
    const Settings settings = LoadSettings();
    const std::string refusal =
        " address cannot be used as written: it is unclear which host it names: an '@' comes after a '/', '?' or '#'; "
        "write an '@' of the path or query as %40, and a '/', '?' or '#' of the user name or password as %2F, %3F or "
        "%23";
    EXPECT_EQ(MirrorAddressDisplayText(settings.map_mirror_url, "map mirror"),
              "http://127.0.0.1:8425/idx/maps/ (the map mirror" + refusal + ")");
    EXPECT_EQ(MirrorAddressDisplayText(settings.engine_mirror_url, "engine mirror"),
              "http://127.0.0.1:8425/idx/maps/ (the engine mirror" + refusal + ")");
    const RapidMaster master = RapidMasterForTool(settings);
    EXPECT_EQ(master.problem, "the rapid repository" + refusal);
    EXPECT_THAT(master.url, ::testing::Not(::testing::HasSubstr("S3cretPW")));
  }
}

TEST_F(SettingsPage, ThePrDownloaderSearchIsNotRepeatedEveryFrame) {
  CachedText cached;
  int searches = 0;
  auto find = [&] { return "found " + std::to_string(++searches); };
  double t = 10.0;
  EXPECT_EQ(cached.Get("a", t, find), "found 1");
  for (int frame = 0; frame < 100; ++frame) cached.Get("a", t += 1.0 / 120, find);
  EXPECT_EQ(searches, 1);
  // A changed setting or scan (the key), or the page opened again later.
  EXPECT_EQ(cached.Get("b", t += 0.01, find), "found 2");
  EXPECT_EQ(cached.Get("b", t += 5.0, find), "found 3");
  EXPECT_EQ(cached.Get("b", t += 0.01, find), "found 3");
}

}  // namespace
