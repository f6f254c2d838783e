// The window's map and engine download commands: the Downloads selection
// kept by archive name across an index refresh, name matching and the map
// search, a battle map that waits for the index and for a busy download
// manager, the default engine's platform rule and the rapid repository.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/lobby_view/palvestrine_view.h"
#include "lobby/session/windows_conventions.h"
#include "tests/app/lobby_window/lobby_window_fixture.h"
#include "tests/lobby/downloads/download_test_files.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/read_file.h"
#include "tests/support/room_lines.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"
#include "tests/support/write_file.h"

using namespace palvestrine;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

// Builds index entries whose addresses point to port 1 of the local machine, where no server is
// expected, so a queued download ends soon without leaving the machine.
std::vector<MapIndexEntry> Index(const std::vector<std::string>& names) {
  std::vector<MapIndexEntry> index;
  for (const std::string& name : names) index.push_back({name, "http://127.0.0.1:1/maps/" + name, {}});
  return index;
}

// Tests drive the real download manager but place the index by hand, so selection and matching can
// be checked without a mirror. A test that starts a job has to wait for its worker before it goes
// on or ends.
class MapDownloads : public LobbyWindowTest {
 protected:
  MapDownloads() {
    window.client.settings.map_mirror_url = test::kNoMapMirror;
    window.client.settings.content_paths = {install.path()};
  }
  // The platform switch is global, not part of the window. Resetting it here keeps a test that
  // stops halfway from passing the Windows rules on to the next one.
  ~MapDownloads() override { SetWindowsPlatform(false); }
  // The manager's index replaced as a finished refresh leaves it.
  void SetIndex(const std::vector<std::string>& names) {
    std::vector<MapIndexEntry> index = Index(names);
    // Hands the list over through the same call that ends a worker, which also sets the manager's
    // state; hence the tests wait for a running job before replacing the index.
    window.client.contentDownloads.Manager().FinishWorker(Complete, &index);
  }
  std::vector<std::string> Selected() const {
    return {window.client.contentDownloads.MirrorSelection().begin(),
            window.client.contentDownloads.MirrorSelection().end()};
  }
  // A listed, selected battle on that map.
  void SelectBattle(const std::string& map, const std::string& engine = "") {
    // The battle goes into both the session state and the list shown to the user, and row 0 is
    // selected only after Assign has given the list that row.
    BattleInfo battle;
    battle.id = 7;
    battle.mapName = map;
    battle.engineVersion = engine;
    window.client.lobbyState.battles = {battle};
    window.client.battleList.Assign(window.client.lobbyState.battles);
    window.client.battleList.selected = 0;
  }
  int Count(const std::string& line) const {
    const std::vector<std::string> logged = Logged();
    return static_cast<int>(std::count(logged.begin(), logged.end(), line));
  }
  // Pumps until the condition holds (or a minute passed).
  bool PumpUntil(const std::function<bool()>& done) {
    // Uses the real steady clock, not the test's now, because the worker runs in real time. The
    // condition is tested before the first pump, so one that already holds returns at once.
    const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(60));
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // Pumping is what hands a worker's results to the window; sleeping alone would leave the
      // condition unchanged.
      window.Run([&] { return window.client.PumpEvents(); });
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  void WaitIdle() {
    // A failed ASSERT leaves only this helper, not the calling test, though the failure is still
    // recorded.
    ASSERT_TRUE(PumpUntil([this] { return window.client.contentDownloads.Manager().State() != Running; }));
  }

  // Being a member of the derived class, the folder is removed before the base fixture and its
  // window are destroyed, so no download should still be writing into it at that point.
  test::TempDir install;
};

TEST_F(MapDownloads, SelectionClicksWithCtrlAndShift) {
  SetIndex({"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7"});
  // The two flags are Ctrl and Shift. A plain click selects row 3 alone and makes it the anchor
  // from which the Shift click below reaches row 6.
  window.Run([&] { return window.client.contentDownloads.SelectMirrorMapRow(3, false, false); });
  window.Run([&] { return window.client.contentDownloads.SelectMirrorMapRow(6, false, true); });
  EXPECT_THAT(Selected(), ElementsAre("m3", "m4", "m5", "m6"));
  // Ctrl toggles one row: m4 was selected, so it is taken out and the others stay.
  window.Run([&] { return window.client.contentDownloads.SelectMirrorMapRow(4, true, false); });
  EXPECT_THAT(Selected(), ElementsAre("m3", "m5", "m6"));
  // The anchor is the Ctrl-clicked row now.
  window.Run([&] { return window.client.contentDownloads.SelectMirrorMapRow(1, false, true); });
  // Shift adds to the selection: rows 1 to 4 join m3, m5 and m6, which gives m1 to m6 without a
  // gap.
  EXPECT_THAT(Selected(), ElementsAre("m1", "m2", "m3", "m4", "m5", "m6"));
  // Beyond the end: the last row; negative: nothing.
  window.Run([&] { return window.client.contentDownloads.SelectMirrorMapRow(40, false, false); });
  // Row 40 is clamped to 7, the last of the eight rows.
  EXPECT_THAT(Selected(), ElementsAre("m7"));
  EXPECT_EQ(window.client.contentDownloads.MirrorLastName(), "m7");
  window.Run([&] { return window.client.contentDownloads.SelectMirrorMapRow(-5, false, false); });
  EXPECT_TRUE(Selected().empty());
  EXPECT_EQ(window.client.contentDownloads.MirrorLastName(), "");
}

TEST_F(MapDownloads, ASelectionSurvivesAnIndexRefreshByName) {
  SetIndex({"alpha.sd7", "beta.sd7", "gamma.sd7", "delta.sd7"});
  // Selects beta and then, with Shift, gamma. Kept as row numbers, the selection would point to
  // abc and alpha after the refresh.
  window.Run([&] { return window.client.contentDownloads.SelectMirrorMapRow(1, false, false); });
  window.Run([&] { return window.client.contentDownloads.SelectMirrorMapRow(2, false, true); });
  // The refresh lists new maps first and drops gamma: rows 1 and 2 are now
  // other maps.
  SetIndex({"aaa.sd7", "abc.sd7", "alpha.sd7", "beta.sd7", "delta.sd7"});
  // Replacing the index by hand tells the window nothing; this event stands for the message that
  // makes it drop names the index no longer lists.
  window.Run([&] {
    return window.client.contentDownloads.HandleMapDownloadEvent(
        MapIndexEvent(MapIndexOutcome::Refreshed, "map mirror refresh complete: 5 maps"));
  });
  EXPECT_THAT(Selected(), ElementsAre("beta.sd7"));
  window.actions.downloadSelected.Activate();
  EXPECT_EQ(window.client.contentDownloads.StatusText(), "map download queued: beta.sd7");
  // The job must be over before the index is replaced again, as SetIndex reports a finished worker
  // to the manager.
  WaitIdle();

  // Shift extends from the anchor's name wherever it moved.
  window.Run([&] { return window.client.contentDownloads.SelectMirrorMapRow(0, false, false); });
  SetIndex({"zzz.sd7", "yyy.sd7", "aaa.sd7", "abc.sd7", "alpha.sd7"});
  // The anchor is aaa, clicked at row 0 and now at row 2, so Shift to row 4 takes three maps. An
  // anchor kept as row 0 would have added zzz and yyy as well.
  window.Run([&] { return window.client.contentDownloads.SelectMirrorMapRow(4, false, true); });
  EXPECT_THAT(Selected(), ElementsAre("aaa.sd7", "abc.sd7", "alpha.sd7"));

  // With no selection the last clicked map, while the index still lists it.
  // Ctrl-clicks take each selected map out again; alpha was clicked last.
  for (int row : {2, 3, 4})
    window.Run([&] { return window.client.contentDownloads.SelectMirrorMapRow(row, true, false); });
  ASSERT_TRUE(Selected().empty());
  // alpha, the last map clicked, is gone from this index, so the fallback has nothing to download
  // and the command is refused.
  SetIndex({"zzz.sd7", "yyy.sd7"});
  window.actions.downloadSelected.Activate();
  EXPECT_TRUE(LoggedLine("map download blocked: select a map in Downloads first"));
}

// The Downloads page's view over the window, its map rows pressed as the
// player presses them.
class MapRowClicks : public MapDownloads {
 protected:
  MapRowClicks() {
    view = AttachLobbyView(window);
    window.view = view;
    window.activeTab = LobbyTab::Downloads;
  }
  void ClickRow(int row, bool ctrl = false, bool shift = false) {
    // The rows come once the index view made on its worker is in.
    view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
    // The first Draw starts the index view and this waits for its worker; only the second Draw can
    // place the rows, so all three steps are needed before looking for one.
    view->downloadsPage.State().data.WaitForIndex();
    view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
    // Finds the row by the action and argument of its clickable area, so the test does not depend
    // on the page's layout.
    const auto found = std::find_if(view->hitRegions.begin(), view->hitRegions.end(), [&](const ViewHitRegion& r) {
      return r.action == "SelectMirrorRow" && r.arg == row;
    });
    // Has to come before found is used, as the end iterator must not be dereferenced. On failure
    // only ClickRow returns.
    ASSERT_NE(found, view->hitRegions.end());
    ViewPointer p;
    // The middle of the area is well clear of its edges and of the neighbouring rows.
    p.x = (found->x1 + found->x2) / 2;
    p.y = (found->y1 + found->y2) / 2;
    // The press carries the test's clock, so the tests decide by changing now whether two presses
    // are close enough for a double click.
    p.now = now;
    p.ctrl = ctrl;
    p.shift = shift;
    p.down[0] = true;
    view->ProcessPointer(p);
  }
  PalvestrineView* view = nullptr;
};

TEST_F(MapRowClicks, CtrlAndShiftPressesOnRowsSelectAsInAList) {
  SetIndex({"m0.sd7", "m1.sd7", "m2.sd7", "m3.sd7", "m4.sd7"});
  ClickRow(1);
  // A full second between presses keeps each one a single click; the next test uses 0.2 seconds to
  // get a double click.
  now += 1.0;
  ClickRow(3, true);
  EXPECT_THAT(Selected(), ElementsAre("m1.sd7", "m3.sd7")) << "Ctrl adds a row";
  now += 1.0;
  ClickRow(1, true);
  EXPECT_THAT(Selected(), ElementsAre("m3.sd7")) << "Ctrl takes a selected row out";
  now += 1.0;
  ClickRow(0);
  now += 1.0;
  ClickRow(2, false, true);
  EXPECT_THAT(Selected(), ElementsAre("m0.sd7", "m1.sd7", "m2.sd7")) << "Shift reaches from the last row pressed";
  // Confirms that none of the presses was taken as a double click, which would have queued a
  // download.
  EXPECT_EQ(window.client.contentDownloads.Manager().Jobs().size(), 0u);
}

TEST_F(MapRowClicks, ASecondClickOnARowThatNowListsAnotherMapOnlySelectsIt) {
  SetIndex({"alpha.sd7", "beta.sd7"});
  auto clickRow = [&](int row) { ClickRow(row); };
  clickRow(1);
  EXPECT_THAT(Selected(), ElementsAre("beta.sd7"));
  // A new map moves in front, so row 1 changes from beta to alpha between two quick presses.
  SetIndex({"aaa.sd7", "alpha.sd7", "beta.sd7"});
  now += 0.2;
  clickRow(1);
  EXPECT_THAT(Selected(), ElementsAre("alpha.sd7"));
  EXPECT_EQ(window.client.contentDownloads.Manager().Jobs().size(), 0u) << "row 1 was another map at the first click";
  // Now both presses fall on alpha within 0.2 seconds, so this one counts as the second half of a
  // double click and starts the download.
  now += 0.2;
  clickRow(1);
  EXPECT_EQ(window.client.contentDownloads.StatusText(), "map download queued: alpha.sd7");
  WaitIdle();
}

TEST_F(MapDownloads, NameMatchingTable) {
  struct Case {
    const char* map;
    std::vector<std::string> index;
    int row;
  };
  // Case, underscores, folders and the extension do not count, and the first matching row wins, as
  // the two DeltaSiegeDry rows show. A final ".0" may be missing or run together, so "3.0" fits
  // both "_3" and "_30". A real version difference does not match: "Redux 3" is not "redux", and
  // "Tundra" is not "tundra_v2". The expected value -1 means no match.
  const Case cases[] = {
      {"DeltaSiegeDry", {"x.sd7", "deltasiegedry.sd7", "Delta_Siege_Dry.sdz"}, 1},
      {"DeltaSiegeDry", {"Delta_Siege_Dry.sdz", "deltasiegedry.sd7"}, 0},
      {"Comet Catcher Redux 3.0", {"comet_catcher_redux_3.sd7"}, 0},
      {"Comet Catcher Redux 3.0", {"comet_catcher_redux_30.sd7"}, 0},
      {"Comet Catcher Redux 3", {"comet_catcher_redux.sd7"}, -1},
      {"Tundra", {"tundra_v2.sd7"}, -1},
      {"Tundra", {"maps/Tundra.sd7"}, 0},
      {"tundra.sd7", {"TUNDRA.SD7"}, 0},
      {"Tundra", {}, -1},
      {"", {".sd7"}, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(palvestrine::ContentDownloads::FindMirrorMapMatch(c.map, Index(c.index)), c.row) << c.map;
}

TEST_F(MapDownloads, BattleMapFoundOrNotFound) {
  window.actions.downloadMap.Activate();
  EXPECT_TRUE(LoggedLine("map download blocked: no selected battle map"));

  SetIndex({"other.sd7", "Delta_Siege_Dry.sdz"});
  // The index is filled but holds nothing similar, so the command must refuse with a popup and not
  // start a refresh.
  SelectBattle("Nowhere Fields");
  window.actions.downloadMap.Activate();
  EXPECT_TRUE(LoggedLine("map download blocked: Pellum index has no close match for Nowhere Fields"));
  EXPECT_TRUE(window.popupOpen);
  EXPECT_EQ(window.popupTitle, "Sync failed");
  EXPECT_EQ(window.popupText,
            "Map not found on server, cannot download.\n\nMap: Nowhere Fields\n\nRefresh the map index or check "
            "whether the server uses a different map version/name.");
  // A refused download must not leave a progress bar partly filled.
  EXPECT_EQ(window.client.contentDownloads.Progress().mapPercent, 0);
  // Closes the popup of the failed case before the successful one runs in the same window.
  window.CloseModalPopup();

  SelectBattle("DeltaSiegeDry");
  window.actions.downloadMap.Activate();
  EXPECT_TRUE(LoggedLine("map download matched: DeltaSiegeDry -> Delta_Siege_Dry.sdz"));
  // The matched archive also becomes the Downloads selection, under its name in the index and not
  // under the battle's map name.
  EXPECT_THAT(Selected(), ElementsAre("Delta_Siege_Dry.sdz"));
  EXPECT_EQ(window.client.contentDownloads.StatusText(), "map download queued: Delta_Siege_Dry.sdz");
  WaitIdle();
}

TEST_F(MapDownloads, SearchListsAtMostFiveCloseMatchesAndOpensDownloads) {
  SelectBattle("Tundra");
  // Without an index the search still fills the search field and switches the page; only the log
  // tells the user to refresh.
  window.actions.findMap.Activate();
  EXPECT_EQ(window.mapSearch, "Tundra");
  EXPECT_EQ(window.activeTab, LobbyTab::Downloads);
  EXPECT_TRUE(LoggedLine("map search: refresh the Pellum index to find Tundra"));

  // Seven entries match, in index order v1, v2, Tun, big_tundra, v3, v4 and v5; the limit of five
  // cuts off the last two.
  SetIndex({"tundra_v1.sd7", "x.sd7", "tundra_v2.sd7", "Tun.sd7", "big_tundra.sdz", "tundra_v3.sd7", "tundra_v4.sd7",
            "tundra_v5.sd7", "---.sd7"});
  window.actions.findMap.Activate();
  const std::vector<std::string> logged = Logged();
  const auto head = std::find(logged.begin(), logged.end(), "map search close matches for Tundra:");
  // Guards the head + 1 below, which would step past the end if the heading were missing. The
  // comparison then takes in everything logged after it, so a sixth match would fail the test.
  ASSERT_NE(head, logged.end());
  // "Tun" is inside the key; "---" has no stem key and matches nothing.
  EXPECT_THAT(std::vector<std::string>(head + 1, logged.end()),
              ElementsAre("  tundra_v1.sd7", "  tundra_v2.sd7", "  Tun.sd7", "  big_tundra.sdz", "  tundra_v3.sd7"));

  SetIndex({"x.sd7"});
  window.actions.findMap.Activate();
  EXPECT_TRUE(LoggedLine("map search: no close Pellum matches for Tundra"));
}

TEST_F(MapDownloads, DefaultEnginePlatformRules) {
  struct Case {
    bool windows;
    int platform;
    const char* refusal;  // null: accepted
  };
  // An engine built for the other system is refused in both directions, while one of unknown
  // platform is accepted on either.
  const Case cases[] = {
      {false, EnginePlatformLinux, nullptr},
      {false, EnginePlatformUnknown, nullptr},
      {false, EnginePlatformWindows, "engine selection blocked: windows engine is not valid for this build"},
      {true, EnginePlatformWindows, nullptr},
      {true, EnginePlatformUnknown, nullptr},
      {true, EnginePlatformLinux, "engine selection blocked: linux engine is not valid for this build"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.windows) + " " + std::to_string(c.platform));
    SetWindowsPlatform(c.windows);
    // Reset for each case, so that a refusal can be told from an earlier success by the path that
    // is still there.
    window.client.settings.engine_executable = "/before/spring";
    test::EditLocalContent(window.client.localContent, [&](LocalContentDatabase& db) {
      db.engines = {{"105.1", "/opt/engine/105.1/spring", c.platform}};
    });
    window.actions.useEngine.Activate(0);
    if (c.refusal) {
      EXPECT_EQ(Logged().back(), c.refusal);
      EXPECT_EQ(window.client.settings.engine_executable, "/before/spring");
    } else {
      EXPECT_EQ(Logged().back(), "default engine executable set to /opt/engine/105.1/spring");
      EXPECT_EQ(window.client.settings.engine_executable, "/opt/engine/105.1/spring");
      // Acceptance has to reach the settings file as well as memory, or the choice would be lost
      // at the next start.
      EXPECT_THAT(test::ReadFile(home.SettingsFile()), HasSubstr("/opt/engine/105.1/spring"));
    }
  }
  SetWindowsPlatform(false);
  // One engine is listed, so the only valid row is 0; these are the nearest values on either side.
  for (int row : {-1, 1}) {
    window.actions.useEngine.Activate(row);
    EXPECT_EQ(Logged().back(), "engine selection blocked: invalid engine row");
  }
}

TEST_F(MapDownloads, RapidRepositoryChoice) {
  window.client.settings.rapid_repo_master_url = "https://mine.example/repos.gz";
  // The name is accepted in any case and stored in lower case. A master list address the user has
  // set survives this choice.
  window.Run([&] { window.client.contentDownloads.SetRapidRepoSource("DOVRAK"); });
  EXPECT_EQ(window.client.settings.rapid_repo_source, "dovrak");
  EXPECT_EQ(window.client.settings.rapid_repo_master_url, "https://mine.example/repos.gz");
  EXPECT_EQ(Logged().back(), "rapid repo source set to Dovrak");
  // Going back to the default drops the user's address, which is why the same "dovrak" choice
  // below now fills in kDovrakMasterListUrl.
  window.Run([&] { window.client.contentDownloads.SetRapidRepoSource("springrts"); });
  EXPECT_EQ(window.client.settings.rapid_repo_source, "springrts");
  EXPECT_EQ(window.client.settings.rapid_repo_master_url, "");
  EXPECT_EQ(Logged().back(), "rapid repo source set to SpringRTS default");
  window.Run([&] { window.client.contentDownloads.SetRapidRepoSource("dovrak"); });
  EXPECT_EQ(window.client.settings.rapid_repo_master_url, kDovrakMasterListUrl);
  EXPECT_THAT(test::ReadFile(home.SettingsFile()), HasSubstr(kDovrakMasterListUrl));
}

TEST_F(MapDownloads, EngineDownloadNeedsABattleEngine) {
  window.actions.downloadEngine.Activate();
  EXPECT_EQ(Logged().back(), "engine download blocked: no selected battle engine");
  SelectBattle("Tundra", "");
  window.actions.downloadEngine.Activate();
  EXPECT_EQ(Logged().back(), "engine download blocked: no selected battle engine");
}

// "Download engine" fetches the engine of the battle the page shows: on
// the Sync page the selected row, in the room the joined battle - never the
// other one.
TEST_F(MapDownloads, EngineDownloadActsOnTheBattleThePageShows) {
  test::TempDir bin;
  test::ScopedEnv env;
  // An empty folder as the whole PATH, together with the cleared mirror address, makes the queued
  // jobs end without fetching an engine. ScopedEnv limits the change to this test.
  env.Set("PATH", bin.path().string());  // no pr-downloader is found
  window.client.settings.engine_mirror_url.clear();
  BattleInfo joined;
  joined.id = 18;
  joined.title = "Joined room";
  joined.engineVersion = "18.0";
  BattleInfo shown;
  shown.id = 30;
  shown.title = "Selected row";
  shown.engineVersion = "30.0";
  window.client.lobbyState.battles = {joined, shown};
  window.client.battleList.Assign(window.client.lobbyState.battles);
  // Row 1 is the battle with id 30 while the room is battle 18, so the two pages must lead to
  // different engines.
  window.client.battleList.selected = 1;
  window.client.room.Enter(18);
  // Sync comes twice, so a version remembered from the visit to the room would be caught in the
  // third step.
  const struct {
    LobbyTab page;
    const char* version;
  } cases[] = {{LobbyTab::Sync, "30.0"}, {LobbyTab::Room, "18.0"}, {LobbyTab::Sync, "30.0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    window.activeTab = c.page;
    window.actions.downloadEngine.Activate();
    EXPECT_EQ(Logged().back(), std::string("engine sync queued for ") + c.version);
    ASSERT_FALSE(window.client.contentDownloads.Manager().Jobs().empty());
    // The newest job is at the front of the list, and its first log line names the battle it was
    // made for.
    EXPECT_THAT(window.client.contentDownloads.Manager().Jobs().front().log.front(),
                HasSubstr(c.page == LobbyTab::Sync ? "Selected row" : "Joined room"));
    // The manager has to be idle again before the next command, which would otherwise meet a busy
    // manager.
    WaitIdle();
  }
}

// A listening socket that never answers: a download from it runs until the
// socket closes.
class StalledServer {
 public:
  StalledServer() {
    // No port is given, so the system picks a free one and getsockname reads it back. If a step
    // fails port_ stays 0, which the test checks before using the address.
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd_, 8) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~StalledServer() { Close(); }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    // Makes a second call harmless: after an explicit Close the destructor must not close the same
    // number again, as it may by then belong to another file.
    fd_ = -1;
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/maps"; }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(MapDownloads, APendingBattleMapWaitsForABusyManagerAndGoesOn) {
  test::ScopedEnv env;
  env.Set("PATH", "/usr/bin:/bin");
  test::TempDir site;
  // Sets up a small working mirror with one archive and a page linking to it, which is what the
  // refresh reads to build the index.
  test::WriteFile(site.path() / "maps" / "Harbor.sdz", test::ArchiveBytes("PK\x03\x04", 5000));
  test::WriteFile(site.path() / "maps" / "index.html", "<a href=\"Harbor.sdz\">Harbor.sdz</a>\n");
  test::LoopbackHttpServer mirror(site.path());
  window.client.settings.map_mirror_url = mirror.url() + "/maps/";

  // Another job holds the manager.
  StalledServer stalled;
  ASSERT_GT(stalled.port(), 0);
  // A copy of the settings aims only this job at the stalled server; the window's own settings
  // keep the working mirror.
  Settings other = window.client.settings;
  other.map_mirror_url = stalled.url();
  std::string message;
  // Running proves that the job took the manager, without which the battle map below would have
  // nothing to wait for.
  ASSERT_EQ(window.client.contentDownloads.Manager().QueueMapDownload(other, "Stuck.sd7", message), Running);

  SelectBattle("Harbor");
  // The index is still empty, so the map needs a refresh first, and the refresh cannot start while
  // the other job runs. The request is kept as pending, not refused.
  window.actions.downloadMap.Activate();
  EXPECT_TRUE(window.client.contentDownloads.Progress().mapDownloadPending);
  EXPECT_TRUE(LoggedLine("map download queued: refreshing the Pellum index first"));
  const std::string waiting = "map download pending: waiting for the download manager to finish its current job";
  EXPECT_EQ(Count(waiting), 1);
  // Each pump finds the manager still busy; the waiting message must not be logged again every
  // time.
  for (int i = 0; i < 5; ++i) window.Run([&] { return window.client.PumpEvents(); });
  EXPECT_EQ(Count(waiting), 1) << "reported once";
  EXPECT_TRUE(window.client.contentDownloads.Progress().mapDownloadPending);

  // Closing the listening socket breaks the stalled connection, so that job fails and frees the
  // manager for the pending map.
  stalled.Close();
  const std::filesystem::path map = install.path() / "maps" / "Harbor.sdz";
  ASSERT_TRUE(PumpUntil([&] { return LoggedLine("map download matched: Harbor -> Harbor.sdz"); }))
      << testing::PrintToString(Logged());
  // The refresh was started exactly once after the wait, and the pending mark is cleared as soon
  // as the match is made.
  EXPECT_EQ(Count("map download pending: refreshing the Pellum index"), 1);
  EXPECT_FALSE(window.client.contentDownloads.Progress().mapDownloadPending);
  WaitIdle();
  // Comparing whole files shows that the download is complete and went to the maps folder of the
  // content path.
  EXPECT_EQ(test::ReadFile(map), test::ReadFile(site.path() / "maps" / "Harbor.sdz"));
  // The one failure reported is the stalled job's own (the battle map's job
  // downloaded its one map).
  ASSERT_TRUE(window.popupOpen);
  // It names the map that failed and why.
  EXPECT_EQ(window.popupText.rfind("map download incomplete: 0/1 maps downloaded\nfailed: Stuck.sd7: ", 0), 0u)
      << window.popupText;
}

// The fixture's mirror setting offers no index, so the refresh that the command starts fails and
// the wait for the map must end with it.
TEST_F(MapDownloads, AFailedIndexRefreshDropsThePendingMap) {
  SelectBattle("Harbor");
  window.actions.downloadMap.Activate();
  ASSERT_TRUE(window.client.contentDownloads.Progress().mapDownloadPending);
  ASSERT_TRUE(PumpUntil([this] { return !window.client.contentDownloads.Progress().mapDownloadPending; }));
  WaitIdle();
  // Further pumps give a leftover request the chance to start again; the single job counted below
  // is the failed refresh itself.
  for (int i = 0; i < 3; ++i) window.Run([&] { return window.client.PumpEvents(); });
  EXPECT_EQ(window.client.contentDownloads.Manager().Jobs().size(), 1u) << "no second refresh";
}

}  // namespace
