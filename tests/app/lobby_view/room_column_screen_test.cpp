// The room column and the icons drawn in a real window: the preview of a
// real map (compiled by the engine's map compiler) prepared on the job
// system and orbited by a pointer drag, the frames the renderer draws with it
// on the Battles page, the download bars, and the faction and rank icon
// caches with their textures.
#include <SDL2/SDL_opengl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/job_system.h"
#include "framework/core/log.h"
#include "tests/app/lobby_view/view_screen_fixture.h"
#include "tests/lobby/mappreview/fixture_maps.h"
#include "tests/support/gl_test_window.h"
#include "tests/support/room_lines.h"
#include "tests/support/test_time.h"

namespace fs = std::filesystem;

namespace {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

class RoomColumnScreenTest : public ViewScreenTest {
 protected:
  void SetUp() override {
    ViewScreenTest::SetUp();
    core.core().jobs = MakeOwned<JobSystem>();
    core.core().jobs->Start(2);
    battle.id = 3;
    battle.mapName = "Map2";
    battle.mapHash = "1";
    battle.gameName = "TestGame 1.0";
    battle.engineVersion = "106.0";
    battle.mapLocal = true;
    palvestrine::MapRecord map;
    map.name = "Map2";
    map.file_name = "Map2.sdz";
    map.path = test::FixtureMap(2, ".sdz");
    test::EditLocalContent(window.client.localContent, [&](palvestrine::LocalContentDatabase& db) { db.maps = {map}; });
  }
  void TearDown() override {
    core.core().jobs->Stop(false);
    core.core().jobs->RunMainThreadCallbacks(0);
    ViewScreenTest::TearDown();
  }
  void DrawColumn() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    view->hitRegions.clear();
    view->BeginFrame();
    view->roomPage.DrawColumn(battle, c, top, right, bottom);
  }
  // Frames until the preview is installed and its picture drawn (by its
  // thread of its own) for what the box shows now (or the wait ends).
  bool DrawUntilPreviewReady() {
    const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(60));
    const palvestrine::MapPreview& map = view->mapBox.State().map;
    while (std::chrono::steady_clock::now() < deadline) {
      core.core().jobs->RunMainThreadCallbacks(0);
      DrawColumn();
      if (map.Viewer().IsLoaded() && !map.IsPending()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  static std::vector<unsigned char> Screen() { return test::ReadBackBuffer(kWidth, kHeight); }
  static int PixelX(double x) { return static_cast<int>((x + 1.0) / 2.0 * kWidth); }
  static int PixelY(double y) { return static_cast<int>((y + 1.0) / 2.0 * kHeight); }
  static Rgb At(const std::vector<unsigned char>& screen, int x, int y) {
    const unsigned char* p = &screen[(static_cast<size_t>(y) * kWidth + x) * 4];
    return {p[0], p[1], p[2]};
  }
  // The pixels of the map box, a few pixels inside its border.
  std::vector<Rgb> BoxPixels() {
    const std::vector<unsigned char> screen = Screen();
    std::vector<Rgb> box;
    for (int y = PixelY(view->mapBox.State().rect.bottom) + 4; y < PixelY(view->mapBox.State().rect.top) - 4; ++y)
      for (int x = PixelX(view->mapBox.State().rect.left) + 4; x < PixelX(view->mapBox.State().rect.right) - 4; ++x)
        box.push_back(At(screen, x, y));
    return box;
  }
  // The share of pixel columns from x1 to x2 with a bar-red pixel between y1 and y2.
  static double RedShare(const std::vector<unsigned char>& screen, double x1, double x2, double y1, double y2) {
    int red = 0;
    int columns = 0;
    for (int x = PixelX(x1) + 1; x < PixelX(x2) - 1; ++x, ++columns) {
      for (int y = PixelY(y2) + 1; y < PixelY(y1) - 1; ++y) {
        const Rgb p = At(screen, x, y);
        if (p.r > 220 && p.g < 40 && p.b < 40) {
          ++red;
          break;
        }
      }
    }
    return columns ? static_cast<double>(red) / columns : 0.0;
  }

  palvestrine::BattleInfo battle;
  const double c = 0.7;
  const double top = 0.9;
  const double right = 0.97;
  const double bottom = -0.95;
};

bool IsWater(const Rgb& p) { return p.b > p.r + 30 && p.b > p.g; }
bool IsLand(const Rgb& p) { return (p.g > p.b || p.r > p.b) && p.r + p.g + p.b > 60; }

}  // namespace

TEST_F(RoomColumnScreenTest, ShowsTheRealMapsTerrainAndWaterAndADragOrbitsIt) {
  ASSERT_TRUE(DrawUntilPreviewReady()) << view->mapBox.State().map.Status();
  EXPECT_TRUE(view->mapBox.State().map.Status().empty());
  DrawColumn();
  const std::vector<Rgb> before = BoxPixels();
  int water = 0;
  int land = 0;
  for (const Rgb& p : before) {
    water += IsWater(p) ? 1 : 0;
    land += IsLand(p) ? 1 : 0;
  }
  EXPECT_GT(water, 200) << "the fixture's lake";
  EXPECT_GT(land, 2000) << "its slopes";

  // A left press in the box and a drag to the right orbit the camera.
  const double yaw = view->mapBox.State().map.Camera().yaw;
  // The pointer pass acts inside the view's rectangle: the whole window.
  view->x1 = -1.0;
  view->y1 = 1.0;
  view->x2 = 1.0;
  view->y2 = -1.0;
  palvestrine::ViewPointer press;
  press.x = (view->mapBox.State().rect.left + view->mapBox.State().rect.right) / 2;
  press.y = (view->mapBox.State().rect.top + view->mapBox.State().rect.bottom) / 2;
  press.down[0] = true;
  view->ProcessPointer(press);
  palvestrine::ViewPointer drag = press;
  drag.wasDown[0] = true;
  drag.x += 0.2;
  view->ProcessPointer(drag);
  EXPECT_NE(view->mapBox.State().map.Camera().yaw, yaw);
  ASSERT_TRUE(DrawUntilPreviewReady()) << "the turned picture";
  DrawColumn();
  const std::vector<Rgb> after = BoxPixels();
  ASSERT_EQ(after.size(), before.size());
  size_t changed = 0;
  for (size_t i = 0; i < after.size(); ++i) {
    changed += (after[i].r != before[i].r || after[i].g != before[i].g || after[i].b != before[i].b) ? 1 : 0;
  }
  EXPECT_GT(changed, after.size() / 20) << "the picture turned";
}

TEST_F(RoomColumnScreenTest, WithoutALocalMapTheBoxSaysSoInsteadOfAPicture) {
  battle.mapName = "Nowhere";
  battle.mapLocal = false;
  DrawColumn();
  EXPECT_EQ(view->mapBox.State().map.Status(), "map viewer unavailable: local map not found");
  // The status panel (0.045, 0.032, 0.026) fills the box's middle.
  int panel = 0;
  for (const Rgb& p : BoxPixels())
    panel += (std::abs(p.r - 11) <= 2 && std::abs(p.g - 8) <= 2 && std::abs(p.b - 7) <= 2);
  EXPECT_GT(panel, 1000);
}

TEST_F(RoomColumnScreenTest, DownloadBarsFillToTheirPercentCappedAtAHundred) {
  window.client.contentDownloads.ShowProgress(palvestrine::DownloadItem::Engine, 140);
  window.client.contentDownloads.ShowProgress(palvestrine::DownloadItem::Game, -1);
  window.client.contentDownloads.ShowProgress(palvestrine::DownloadItem::Map, 50);
  battle.mapName = "Nowhere";
  DrawColumn();
  const std::vector<unsigned char> screen = Screen();
  const double r0 = right - c;
  // Measured between the label and the percent text: from 0.3 to 0.07
  // before the right edge, where the bar's half lies at 0.35.
  const double from = r0 + 0.3;
  const double to = right - 0.07;
  const double firstBar = view->mapBox.State().rect.bottom - 0.136;
  EXPECT_NEAR(RedShare(screen, from, to, firstBar, firstBar - 0.026), 1.0, 0.01) << "engine at 140: full";
  const double secondBar = firstBar - 0.054;
  EXPECT_NEAR(RedShare(screen, from, to, secondBar, secondBar - 0.026), (0.5 * c - 0.3) / (to - from), 0.02)
      << "map at 50, right below";
  const double thirdBar = secondBar - 0.054;
  EXPECT_EQ(RedShare(screen, r0, right, thirdBar, thirdBar - 0.026), 0.0) << "no third bar";
}

// A map download that arrived leaves no bar; one that failed leaves a full
// red one until the map is fetched again.
TEST_F(RoomColumnScreenTest, AFinishedDownloadLeavesNoBarAndAFailedOneAFullRedBar) {
  battle.mapName = "Nowhere";
  palvestrine::ContentDownloads& downloads = window.client.contentDownloads;
  // Each event as the download worker reports it.
  auto follow = [&](const palvestrine::DownloadEvent& event) {
    downloads.Manager().Report(event);
    downloads.PumpDownloadEvents();
  };
  const double r0 = right - c;
  const double from = r0 + 0.3;
  const double to = right - 0.07;
  auto firstBarShare = [&] {
    DrawColumn();
    const double firstBar = view->mapBox.State().rect.bottom - 0.136;
    return RedShare(Screen(), from, to, firstBar, firstBar - 0.026);
  };
  follow(palvestrine::ItemPercentEvent(palvestrine::DownloadItem::Map, "Red Rock", 50));
  EXPECT_NEAR(firstBarShare(), (0.5 * c - 0.3) / (to - from), 0.02) << "under way: half";
  palvestrine::DownloadEvent arrived = palvestrine::ItemPercentEvent(palvestrine::DownloadItem::Map, "Red Rock", 100);
  arrived.outcome = palvestrine::ItemOutcome::Arrived;
  follow(arrived);
  EXPECT_EQ(firstBarShare(), 0.0) << "arrived: no bar left";
  palvestrine::DownloadEvent failed = palvestrine::ItemEvent(palvestrine::DownloadItem::Map, "Red Rock", "failed: x");
  failed.outcome = palvestrine::ItemOutcome::Failed;
  follow(failed);
  EXPECT_EQ(downloads.Progress().mapPercent, 0);
  EXPECT_NEAR(firstBarShare(), 1.0, 0.01) << "failed: full red";
  follow(palvestrine::ItemPercentEvent(palvestrine::DownloadItem::Map, "Red Rock", 0));
  EXPECT_EQ(firstBarShare(), 0.0) << "fetched again: an empty bar";
}

// The side panel's bar lies 0.016 to 0.042 below where its commands would
// start without it, full at 140.
TEST_F(RoomColumnScreenTest, TheSidePanelsMapDownloadBarIsFullAbove100) {
  battle.mapName = "Nowhere";
  window.client.lobbyState.battles.push_back(battle);
  window.client.battleList.Assign(window.client.lobbyState.battles);
  window.client.battleList.selected = 0;
  window.activeTab = palvestrine::LobbyTab::Battles;
  window.client.contentDownloads.ShowProgress(palvestrine::DownloadItem::Map, 140, "Nowhere");
  DrawFrame();
  const palvestrine::ViewHitRegion& join = Region("JoinBattle");
  const double trackTop = join.y1 + 0.086 - 0.016;
  const double x = view->mapBox.State().rect.left;
  const double end = view->mapBox.State().rect.right;
  const std::vector<unsigned char> screen = Screen();
  EXPECT_NEAR(RedShare(screen, x, end, trackTop, trackTop - 0.026), 1.0, 0.01);
  window.client.contentDownloads.ShowProgress(palvestrine::DownloadItem::Map, 25);
  DrawFrame();
  EXPECT_NEAR(RedShare(Screen(), x, end, trackTop, trackTop - 0.026), 0.25, 0.02);
}

TEST_F(RoomColumnScreenTest, RankIconsLoadOncePerRankAndOutOfRangeRanksShareOne) {
  const fs::path ranks = fs::path(Paths::GetAssetsDir()) / "marvolund" / "ranks" / "24";
  fs::create_directories(ranks);
  fs::copy(fs::path(std::getenv("MARVOLUND_SOURCE_DIR")) / "assets" / "marvolund" / "ranks" / "24", ranks,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::remove(ranks / "rank3.png");

  palvestrine::FactionIconEntry& unknown = view->icons.RankIcon(9);
  EXPECT_TRUE(unknown.valid);
  EXPECT_NE(unknown.texture, 0u);
  EXPECT_EQ(unknown.width, 24);
  EXPECT_EQ(&view->icons.RankIcon(-3), &unknown);
  EXPECT_EQ(unknown.source, "asset:" + (ranks / "rank_unknown.png").string());
  EXPECT_NE(&view->icons.RankIcon(2), &unknown);
  EXPECT_TRUE(view->icons.RankIcon(7).valid);

  auto failures = [] {
    int n = 0;
    for (const Log::Entry& entry : Log::GetHistory())
      n += entry.message.find("rank icon load failed: rank=3 path='") != std::string::npos ? 1 : 0;
    return n;
  };
  EXPECT_FALSE(view->icons.RankIcon(3).valid);
  EXPECT_FALSE(view->icons.RankIcon(3).valid);
  EXPECT_EQ(failures(), 1) << "a missing rank icon is looked for once";
}

TEST_F(RoomColumnScreenTest, FactionIconsAreCachedDrawnAndDroppedWithANewScan) {
  palvestrine::FactionIconEntry& icon = view->icons.FactionIcon("Nobody");
  ASSERT_TRUE(icon.valid);
  EXPECT_EQ(icon.source, "generated");
  const GLuint texture = icon.texture;
  EXPECT_EQ(glIsTexture(texture), GL_TRUE);
  EXPECT_EQ(&view->icons.FactionIcon("NOBODY"), &icon) << "one entry per name key";
  EXPECT_EQ(view->icons.FactionIcon("Nobody").texture, texture);

  // The emblem's middle is its blue disc.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  palvestrine::DrawIconTexture(texture, -0.2, 0.2, 0.2, -0.2);
  const Rgb middle = At(Screen(), kWidth / 2, kHeight / 2);
  EXPECT_NEAR(middle.r, 75, 6);
  EXPECT_NEAR(middle.g, 180, 6);
  EXPECT_NEAR(middle.b, 251, 6);

  // Taking over a new local scan empties the cache and deletes its textures.
  window.client.settings.content_paths = {home.dir.path() / "spring"};
  window.actions.scanLocal.Activate();
  for (int i = 0; i < 2000 && window.client.localContent.ScanRunning(); ++i) {
    window.Run([&] { window.client.localContent.PollScan(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(window.client.localContent.ScanRunning());
  EXPECT_TRUE(view->icons.Caches().faction.empty());
  EXPECT_EQ(glIsTexture(texture), GL_FALSE);
}

// On the Battles page with the selected battle's preview in the side panel,
// frames go through the renderer as the program draws them: an idle frame
// draws nothing, and a change elsewhere (another battle's player count) is
// drawn in its box alone without drawing the terrain again, with the pixels
// of the same frame drawn whole.
TEST_F(RoomColumnScreenTest, AnIdlePreviewDrawsNoFrameAndAChangeElsewhereOnlyItsBox) {
  Rend& rend = *core.core().rend;
  palvestrine::BattleInfo other;
  other.id = 4;
  other.title = "Another room";
  other.founder = "Someone";
  other.mapName = "Nowhere";
  other.gameName = battle.gameName;
  other.engineVersion = battle.engineVersion;
  other.maxPlayers = 16;
  other.playerCount = 1;
  battle.maxPlayers = 16;
  battle.playerCount = 10;
  window.client.lobbyState.battles = {battle, other};
  window.client.battleList.Assign(window.client.lobbyState.battles);
  ASSERT_TRUE(window.client.battleList.SelectId(battle.id));
  window.activeTab = palvestrine::LobbyTab::Battles;
  rend.hooks.drawOverlays = [this] { view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0); };
  const palvestrine::MapPreview& map = view->mapBox.State().map;
  const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(60));
  while (std::chrono::steady_clock::now() < deadline && !(map.Viewer().IsLoaded() && !map.IsPending())) {
    core.core().jobs->RunMainThreadCallbacks(0);
    rend.RenderFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(map.Viewer().IsLoaded()) << map.Status();
  ASSERT_GT(view->mapBox.State().rect.left, 0.0) << "the side panel's box";
  rend.RenderFrame();
  if (!core.core().sdl->CanPresentBox()) GTEST_SKIP() << "the window system cannot show a box of the back buffer";

  const uint64_t drawn = rend.framesDrawn;
  const uint64_t terrain = map.Viewer().terrainDraws;
  for (int i = 0; i < 3; ++i) {
    rend.RenderFrame();
    EXPECT_FALSE(rend.frameSubmitted) << "idle frame " << i;
  }
  EXPECT_EQ(rend.framesDrawn, drawn) << "nothing changed: nothing drawn";
  EXPECT_EQ(map.Viewer().terrainDraws, terrain);

  window.client.lobbyState.battles[1].playerCount = 2;
  window.client.battleList.Assign(window.client.lobbyState.battles);
  const uint64_t partial = rend.framesPartial;
  rend.RenderFrame();
  ASSERT_TRUE(rend.frameSubmitted);
  EXPECT_EQ(rend.framesPartial - partial, 1u) << "drawn in the changed box alone";
  EXPECT_EQ(map.Viewer().terrainDraws, terrain) << "the preview kept its picture";
  const int boxLeft = PixelX(view->mapBox.State().rect.left);
  EXPECT_TRUE(rend.lastBox[0] + rend.lastBox[2] <= boxLeft ||
              rend.lastBox[0] >= PixelX(view->mapBox.State().rect.right))
      << "the row's box lies beside the preview";
  const std::vector<unsigned char> boxOnly = Screen();

  // The same frame drawn whole, the terrain drawn anew (by the preview's
  // thread: shown by the frame that finds it done).
  view->mapBox.State().map.Viewer().keptPicture = {};
  rend.Invalidate();
  const auto redrawn = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(60));
  do {
    ASSERT_LT(std::chrono::steady_clock::now(), redrawn) << "the picture was never drawn again";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    rend.RenderFrame();
  } while (map.IsPending());
  EXPECT_EQ(map.Viewer().terrainDraws, terrain + 1);
  EXPECT_EQ(Screen(), boxOnly) << "the box-only frame left the same pixels";
  rend.hooks.drawOverlays = {};
}

// While the preview's map is prepared (its job waiting behind others) and
// while the viewer's thread uploads and draws it, nothing asks the loop for a
// frame: a loop turning for them would spin through every moment of a long
// unpacking. The job's result and the viewer's thread wake the loop when
// they are done, and the few frames they bring finish the preview. The
// schedule's clock stands still, so that only what asks for a frame now
// (not an animation's later moment) makes one due.
TEST_F(RoomColumnScreenTest, APreviewUnderWayElsewhereAsksForNoFrameAndItsResultsWakeTheLoop) {
  Rend& rend = *core.core().rend;
  JobSystem& jobs = *core.core().jobs;
  const int64_t frozenAt = rend.redraw.Now();
  rend.redraw.SetClock([frozenAt] { return frozenAt; });
  window.client.lobbyState.battles = {battle};
  window.client.battleList.Assign(window.client.lobbyState.battles);
  ASSERT_TRUE(window.client.battleList.SelectId(battle.id));
  window.activeTab = palvestrine::LobbyTab::Battles;
  rend.hooks.drawOverlays = [this] { view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0); };
  const palvestrine::MapPreview& map = view->mapBox.State().map;
  // Both workers held (until the test lets them go, whatever happens).
  std::atomic<bool> held{true};
  const std::unique_ptr<std::atomic<bool>, void (*)(std::atomic<bool>*)> letGo(
      &held, [](std::atomic<bool>* h) { *h = false; });
  for (int i = 0; i < 2; ++i)
    jobs.Submit(
        [&held] {
          while (held.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        "held");
  // The page's first frame (which may ask for one more as it settles).
  rend.RequestFrame();
  rend.RenderFrame();
  rend.RenderFrame();
  ASSERT_TRUE(map.IsPending()) << map.Status();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(rend.FrameDue()) << "a frame asked for while the map is prepared (" << i << ")";
    rend.RenderFrame();
  }

  held = false;
  // The loop's turns as it takes them: a frame when something asked for one.
  int turns = 0;
  int frames = 0;
  const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(120));
  while (!(map.Viewer().IsLoaded() && !map.IsPending() && map.Viewer().keptPicture.held)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline)
        << "the preview was never drawn (" << map.Status() << ") in " << frames << " frames";
    ++turns;
    const uint64_t callbacks = jobs.RunMainThreadCallbacks(0);
    const int events = core.core().sdl->PumpEvents();
    if (callbacks > 0 || events > 0) rend.RequestFrame();
    if (!rend.FrameDue()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    rend.RenderFrame();
    ++frames;
  }
  EXPECT_LE(frames, 10) << "frames in " << turns << " turns of the loop";
  rend.hooks.drawOverlays = {};
}
