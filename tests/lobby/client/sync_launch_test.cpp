// The Sync command, the download events at the client (progress bars, the
// popups it asks for) and the waits of a launch for the autohost's
// authorization. Download events are reported to the client's own download
// manager as its worker would.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/lobby/client/room_steps.h"
#include "tests/support/real_engine.h"
#include "tests/support/test_time.h"

using test::ClientRoomTest;
using test::OpenedLine;

using namespace palvestrine;

namespace {

class SyncLaunchTest : public ClientRoomTest {
 protected:
  int Launches() const {
    int n = 0;
    for (const std::string& text : Logged()) n += text.rfind("launch auth: ", 0) == 0;
    return n;
  }
  void Tick(double seconds) {
    now += seconds;
    client.ExpireAutohostWaits();
  }
  void Event(int state, const std::string& text, bool rescan = false) {
    client.contentDownloads.Manager().Report({state, text, rescan});
    client.contentDownloads.PumpDownloadEvents();
  }
  // A sync finds no tool: a private home, an empty PATH, no pr-downloader.
  void NoDownloadTools(test::ScopedEnv& env) {
    env.Set("HOME", (home.dir.path() / "home").string()).Set("PATH", (home.dir.path() / "empty").string());
    client.settings.content_paths = {home.dir.path() / "content"};
    client.settings.pr_downloader_executable = (home.dir.path() / "none").string();
  }
  std::vector<int> Percents() const {
    return {client.contentDownloads.Progress().enginePercent, client.contentDownloads.Progress().gamePercent,
            client.contentDownloads.Progress().mapPercent};
  }
};

// A loopback TCP port that accepts connections (the kernel's backlog) and
// never answers.
struct SilentListener {
  SilentListener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 4) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port = ntohs(address.sin_port);
  }
  ~SilentListener() {
    if (fd >= 0) ::close(fd);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int fd = -1;
  int port = 0;
};

}  // namespace

// A launch while the autohost has not answered the authorization request
// starts nothing; the answer or the deadline decides, as for the request.
TEST_F(SyncLaunchTest, ALaunchWaitsForTheAnswerToAnOpenAuthorizationRequest) {
  EnterRoom();
  Feed({"CLIENTSTATUS Host 1"});
  struct Case {
    bool spectator;
    const char* reply;  // nullptr: none, the deadline passes
    int launches;
  };
  const std::vector<Case> cases = {
      {false, "Adding player Bob in game (team 1)", 1},
      {true, "Bob joined the game", 1},
      {false, "Unable to add in-game: no free slot", 0},
      {true, nullptr, 1},   // a spectator goes in after the deadline
      {false, nullptr, 0},  // a player is cancelled
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.spectator ? "spec " : "player ") + (c.reply ? c.reply : "(deadline)"));
    const int before = Launches();
    client.launch.RequestGameReconnect(c.spectator);
    ASSERT_TRUE(client.autohost.ReconnectPending());
    EXPECT_EQ(Sent().back(), c.spectator ? "SAYBATTLE !joinAs spec" : "SAYBATTLE !joinAs #1");
    const size_t sent = Sent().size();
    client.launch.LaunchBattle();
    client.launch.RequestSpadsStart();
    EXPECT_EQ(Logged().back(), "launch waiting: the SPADS authorization request is still unanswered");
    EXPECT_EQ(Launches(), before);
    EXPECT_EQ(Sent().size(), sent) << "no second request";
    Tick(7.9);
    EXPECT_TRUE(client.autohost.ReconnectPending());
    EXPECT_EQ(Launches(), before);
    if (c.reply) {
      Feed({std::string("SAIDBATTLE Host ") + c.reply});
    } else {
      Tick(0.1);
    }
    EXPECT_FALSE(client.autohost.ReconnectPending());
    EXPECT_EQ(client.autohost.ReconnectDeadline(), 0);
    EXPECT_EQ(Launches(), before + c.launches);
    EXPECT_FALSE(client.autohost.ReconnectAuthorized()) << "one launch per authorization";
  }
}

TEST_F(SyncLaunchTest, StartAndVoteRequests) {
  EnterRoom();
  client.launch.RequestSpadsStart();
  EXPECT_EQ(Sent().back(), "SAYBATTLE !start");
  EXPECT_TRUE(client.autohost.StartRequested());
  EXPECT_EQ(Launches(), 0);
  client.launch.Vote(true);
  EXPECT_EQ(Sent().back(), "SAYBATTLE !vote y");
  EXPECT_EQ(client.autohost.VoteCooldownUntil(), now + 10);
  client.launch.Vote(false);
  EXPECT_EQ(Sent().back(), "SAYBATTLE !vote n");
  EXPECT_EQ(Logged().back(), "sent vote: no");
}

TEST_F(SyncLaunchTest, ProgressBarsFollowTheDownloadEvents) {
  // The bars follow the items the downloads name in their events; a text
  // that only mentions a download moves none. Every text is logged as it is.
  struct Step {
    DownloadEvent event;
    std::vector<int> percents;  // engine, game, map
  };
  DownloadEvent engineFailed = ItemEvent(DownloadItem::Engine, "105.1", "failed: no source");
  engineFailed.outcome = ItemOutcome::Failed;
  DownloadEvent mapArrived = ItemPercentEvent(DownloadItem::Map, "Red Rock", 100);
  mapArrived.outcome = ItemOutcome::Arrived;
  const std::vector<Step> steps = {
      {{Running, "sync started for battle 12", false}, {-1, -1, -1}},
      {{Running, "map download Red Rock", false}, {-1, -1, -1}},
      {ItemPercentEvent(DownloadItem::Game, "Velmarch 1.4", 0), {-1, 0, -1}},
      {ItemEvent(DownloadItem::Game, "Velmarch 1.4", "pr-downloader"), {-1, 0, -1}},
      {ItemEvent(DownloadItem::Map, "Red Rock", "trying Red Rock.sd7"), {-1, 0, 0}},
      {ItemPercentEvent(DownloadItem::Map, "Red Rock", 45), {-1, 0, 45}},
      {engineFailed, {0, 0, 45}},
      {mapArrived, {0, 0, -1}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.event.text);
    client.contentDownloads.Manager().Report(s.event);
    client.contentDownloads.PumpDownloadEvents();
    EXPECT_EQ(Percents(), s.percents);
    EXPECT_EQ(client.contentDownloads.StatusText(), s.event.text);
    EXPECT_EQ(Logged().back(), s.event.text);
  }
  EXPECT_TRUE(client.contentDownloads.Progress().engineFailed);
  EXPECT_FALSE(client.contentDownloads.Progress().gameFailed || client.contentDownloads.Progress().mapFailed);
  // The map bar belongs to the map its events name: another battle's map
  // shows none.
  EXPECT_TRUE(client.contentDownloads.MapPercentIsFor("Red Rock"));
  EXPECT_TRUE(client.contentDownloads.MapPercentIsFor("red_rock"));
  EXPECT_FALSE(client.contentDownloads.MapPercentIsFor("Blue Lake"));
  client.contentDownloads.Manager().Report(ItemPercentEvent(DownloadItem::Map, "Blue_Lake.sd7", 12));
  client.contentDownloads.PumpDownloadEvents();
  EXPECT_TRUE(client.contentDownloads.MapPercentIsFor("Blue Lake"));
  EXPECT_FALSE(client.contentDownloads.MapPercentIsFor("Red Rock"));
}

// Download events change no local content: the battles are checked again,
// and the list's copy made again, once, when a rescan's content is taken over.
TEST_F(SyncLaunchTest, DownloadEventsLeaveTheBattlesToTheRescan) {
  Feed({OpenedLine(12, "Host"), OpenedLine(13, "alice", "Missing Map")});
  ASSERT_NE(client.listing.ListedBattle(13), nullptr);
  EXPECT_FALSE(client.listing.ListedBattle(13)->mapLocal);
  const uint64_t copies = client.battleList.Revision();
  Event(Running, "map download Missing Map");
  Event(Running, "downloading Missing Map 40%");
  Event(Complete, "map download complete", true);
  EXPECT_EQ(client.battleList.Revision(), copies);
  test::EditLocalContent(client.localContent, [](LocalContentDatabase& db) {
    db.maps.push_back({"Missing Map", "Missing_Map.sd7", "", "/d/maps/Missing_Map.sd7"});
  });
  EXPECT_EQ(client.battleList.Revision(), copies + 1);
  EXPECT_TRUE(client.listing.ListedBattle(13)->mapLocal);
}

TEST_F(SyncLaunchTest, SyncPicksTheRoomsBattleOnTheRoomPageAndTheSelectedRowElsewhere) {
  ListRoom();
  // Battle 13 lacks its map; 12 has everything.
  Feed({OpenedLine(13, "alice", "Missing Map"), "JOINBATTLE 12 hash", "JOINEDBATTLE 12 Bob"});
  client.battleList.selected = 1;
  ASSERT_EQ(client.battleList.At(1)->id, 13);

  SwitchPage(LobbyTab::Room);
  client.contentDownloads.SyncSelectedBattle();
  EXPECT_TRUE(LoggedLine("All required content appears local."));
  EXPECT_TRUE(LoggedLine("sync complete: required content already appears local"));
  EXPECT_EQ(Percents(), (std::vector<int>{-1, -1, -1}));
  Apply();
  EXPECT_FALSE(popupOpen);

  EXPECT_FALSE(LoggedLine("sync queued for battle 13"));

  client.choices.Leave();
  Feed({"BATTLECLOSED 12", "BATTLECLOSED 13"});
  client.contentDownloads.SyncSelectedBattle();
  EXPECT_EQ(Logged().back(), "sync blocked: no current or selected battle");
}

// Runs offline: the queued sync's worker finds no download source but a
// loopback port where nothing listens.
TEST_F(SyncLaunchTest, AQueuedSyncOpensItsPopupAndAFailedOneTheSyncFailedPopup) {
  if (!test::RunningOffline()) return;
  test::ScopedEnv env;
  NoDownloadTools(env);
  client.settings.map_mirror_url = "http://127.0.0.1:1/maps";
  client.settings.engine_mirror_url = "http://127.0.0.1:1/engines";
  ListRoom();
  Feed({OpenedLine(13, "alice", "Missing Map")});
  SwitchPage(LobbyTab::Battles);
  client.battleList.selected = 1;
  client.contentDownloads.SyncSelectedBattle();
  Apply();
  EXPECT_TRUE(LoggedLine("sync queued for battle 13"));
  EXPECT_TRUE(popupOpen && popupFollowsSync);
  EXPECT_EQ(popupTitle, "Battle sync in progress");
  EXPECT_EQ(Percents(), (std::vector<int>{-1, -1, 0}));
  EXPECT_TRUE(LoggedLine("sync progress will appear here; content will rescan automatically when complete"));

  // Pressed again while it runs: the manager is busy, no second popup state.
  client.contentDownloads.SyncSelectedBattle();
  const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(60));
  while (client.contentDownloads.Manager().State() == Running && std::chrono::steady_clock::now() < deadline) {
    client.contentDownloads.PumpDownloadEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  client.contentDownloads.PumpDownloadEvents();
  Apply();
  EXPECT_EQ(popupTitle, "Sync failed");
  EXPECT_EQ(popupText.rfind("sync failed\n", 0), 0u) << popupText;
  EXPECT_TRUE(LoggedLine("map not found on server, cannot download: Missing Map"));
  EXPECT_EQ(client.contentDownloads.Progress().mapPercent, 0);
}

TEST_F(SyncLaunchTest, ASyncAskedForWhileAnotherDownloadRunsDoesNotPretendToFollowIt) {
  if (!test::RunningOffline()) return;
  test::ScopedEnv env;
  NoDownloadTools(env);
  // A mirror that takes the connection and never answers keeps the index
  // refresh running.
  SilentListener mirror;
  ASSERT_GT(mirror.port, 0);
  client.settings.map_mirror_url = "http://127.0.0.1:" + std::to_string(mirror.port) + "/maps";
  ListRoom();
  Feed({OpenedLine(13, "alice", "Missing Map")});
  SwitchPage(LobbyTab::Battles);
  client.battleList.selected = 1;
  client.contentDownloads.RefreshMapMirrorIndex();
  client.contentDownloads.SyncSelectedBattle();
  ASSERT_EQ(client.contentDownloads.Manager().State(), Running);
  // Only a map index refresh runs: no sync is "already running".
  EXPECT_FALSE(LoggedLine("sync already running"));
  EXPECT_TRUE(LoggedLine("sync waits: the download manager is busy with a map index; press Sync again when it ends"));
  EXPECT_TRUE(LoggedLine("sync did not start: the download manager is busy; press Sync again when it is free"));
  Apply();
  EXPECT_FALSE(popupOpen);
  EXPECT_EQ(Percents(), (std::vector<int>{-1, -1, -1}));

  // The mirror hangs up and the refresh ends before the environment it reads
  // is put back.
  ::close(mirror.fd);
  mirror.fd = -1;
  const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(120));
  while (client.contentDownloads.Manager().State() == Running && std::chrono::steady_clock::now() < deadline) {
    client.contentDownloads.PumpDownloadEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(client.contentDownloads.Manager().State(), Running);
}
