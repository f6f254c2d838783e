// What a frame of the real program costs beside a floor: a bare SDL2 + GL
// clear-and-swap loop at the same size (1600x900) and rate (120), measured in
// the same run. For every page of the lobby (Battles with 5,000 battles, Chat
// with 10,000 lines in its channel, Log with 10,000 lines, Room with 100
// members and 5,000 lines) it reports:
//   idle_cpu      the process's CPU (all threads, the rasteriser's included)
//                 per second of wall clock while nothing on screen changes;
//   frame_ms      the process's CPU per frame when every frame must be drawn
//                 (the window is told its picture was lost before each one);
//   ratio         frame_ms over the floor's CPU per frame;
//   draws         indexed draws submitted per drawn frame;
//   rss_MiB       the resident set after the page.
// Run under a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench/frame_cost_bench
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/lobby_window/palvestrine_window.h"
#include "app/marvolund_app.h"
#include "app/startup.h"
#include "framework/core/core.h"
#include "framework/core/text_and_time.h"
#include "framework/render/rend.h"

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 900;
constexpr double kRate = 120.0;
constexpr int kFloorFrames = 240;
constexpr int kWarmFrames = 12;
constexpr int kChangingFrames = 48;
constexpr double kIdleSeconds = 2.0;

double ProcessCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double RssMiB() {
  long pages = 0;
  long resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void SleepUntil(int64_t deadlineNs) {
  const int64_t left = deadlineNs - MonotonicNs();
  if (left > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(left));
}

// The floor: a window of the same size, cleared and swapped at the same rate.
double FloorCpuPerFrameMs() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 0.0;
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  double perFrame = 0.0;
  if (window) {
    SDL_GLContext context = SDL_GL_CreateContext(window);
    SDL_GL_SetSwapInterval(0);
    const int64_t period = static_cast<int64_t>(1e9 / kRate);
    double cpuStart = 0.0;
    int64_t deadline = MonotonicNs();
    for (int frame = 0; frame < kFloorFrames + kWarmFrames; ++frame) {
      if (frame == kWarmFrames) cpuStart = ProcessCpu();
      SDL_Event event;
      while (SDL_PollEvent(&event)) {
      }
      glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      SDL_GL_SwapWindow(window);
      deadline += period;
      SleepUntil(deadline);
    }
    perFrame = (ProcessCpu() - cpuStart) * 1e3 / kFloorFrames;
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
  }
  SDL_Quit();
  return perFrame;
}

// 5,000 battles, 10,000 chat lines with 2,000 users, 10,000 log lines, a joined
// room of 100 members with 5,000 lines: the heaviest pages a busy server makes.
void Fill(PalvestrineWindow& window) {
  for (int i = 0; i < 10000; ++i)
    window.client.lobbyState.AppendProtocolLog("CLIENTSTATUS player" + std::to_string(i) +
                                                   " 0 and a tail long enough " +
                                                   std::string(static_cast<size_t>(i % 90), 'x'),
                                               i % 3 != 0);
  for (int i = 0; i < 5000; ++i) {
    palvestrine::BattleInfo b;
    b.id = 1000 + i;
    b.founder = (i % 3 ? "Host" : "[CL]autohost") + std::to_string((i * 7919) % 5000);
    b.mapName = "Map " + std::to_string(i % 400) + " with a name long enough to be cut";
    b.gameName = "Velmarch 1." + std::to_string(i % 9);
    b.engineVersion = "105.1." + std::to_string(i % 5);
    b.maxPlayers = 16;
    b.playerCount = i % 17;
    b.spectatorCount = i % 4;
    b.locked = i % 23 == 0;
    b.passworded = i % 29 == 0;
    b.syncState = i % 6;
    window.client.lobbyState.battles.push_back(std::move(b));
  }
  window.client.battleList.Assign(window.client.lobbyState.battles);
  for (int i = 0; i < 2000; ++i) {
    palvestrine::LobbyUser user;
    user.name = "player" + std::to_string(i);
    user.inGame = i % 7 == 0;
    window.client.lobbyState.users.push_back(std::move(user));
  }
  for (int i = 0; i < 10000; ++i) {
    std::string text = "message " + std::to_string(i) + " " + std::string(static_cast<size_t>(i % 160), 'm');
    if (i % 13 == 0) text += " see https://example.org/replays/" + std::to_string(i) + " for the replay";
    window.client.lobbyState.AppendChatMessage({"main", "player" + std::to_string(i % 2000), text, false, "12:00:00"});
  }
  window.client.lobbyState.currentChannel = "main";
  window.client.room.joinedBattleId = window.client.lobbyState.battles.front().id;
  window.client.settings.username = "member3";
  for (int i = 0; i < 100; ++i) {
    palvestrine::BattleMember member;
    member.name = "member" + std::to_string(i);
    member.spectator = i % 5 == 0;
    member.team = i % 16;
    member.ally = i % 2;
    member.colour = 0x10A0F0 + i;
    window.client.lobbyState.battleMembers.push_back(member);
  }
  for (int i = 0; i < 5000; ++i)
    window.client.lobbyState.AppendChatMessage(
        {"battle", "member" + std::to_string(i % 100),
         "line " + std::to_string(i) + " with words " + std::string(static_cast<size_t>(i % 120), 'y'), false,
         "12:00:00"});
}

// Frames that reached the screen. A build of the program from before frames
// could be left as they were draws every frame.
uint64_t g_updates = 0;
#ifdef FRAME_COST_BENCH_EVERY_FRAME_DRAWN
uint64_t DrawnFrames(const Rend&) { return g_updates; }
#else
uint64_t DrawnFrames(const Rend& rend) { return rend.framesDrawn; }
#endif

struct PageFigures {
  std::string name;
  double frameMs = 0.0;
  double idleCpu = 0.0;
  double idleDrawnPerSecond = 0.0;
  double draws = 0.0;
  double rss = 0.0;
};

struct Page {
  const char* name;
  palvestrine::LobbyTab tab;
};
const Page kPages[] = {{"Login", palvestrine::LobbyTab::Login},      {"Log", palvestrine::LobbyTab::Log},
                       {"Chat", palvestrine::LobbyTab::Chat},        {"Battles", palvestrine::LobbyTab::Battles},
                       {"Room", palvestrine::LobbyTab::Room},        {"Sync", palvestrine::LobbyTab::Sync},
                       {"Downloads", palvestrine::LobbyTab::Downloads}, {"Settings", palvestrine::LobbyTab::Settings}};
constexpr size_t kPageCount = sizeof(kPages) / sizeof(kPages[0]);

// Walks the pages from the application's update, which runs at the start of
// every frame: per page some frames to settle, an idle stretch, then frames
// that must each be drawn.
class PagedApp : public MarvolundApp {
 public:
  explicit PagedApp(const AppContext& context) : MarvolundApp(context, false) {}
  void Update(double seconds) override {
    MarvolundApp::Update(seconds);
    PalvestrineWindow* window = lobbyWindow();
    Rend* rend = g_core ? g_core->rend.get() : nullptr;
    if (!window || !rend) return;
    ++g_updates;
    // The first frame has been drawn when the second begins.
    if (++updates == 1) return;
    if (updates == 2) {
      firstFrameMs = static_cast<double>(MonotonicNs() - startNs) / 1e6;
      Fill(*window);
      return;
    }
    // The previous frame's figures.
    if (phase == Phase::Changing && step > 0) draws += rend->frameDrawCalls;
    ++step;
    switch (phase) {
      case Phase::Settle:
        if (step == 1) window->activeTab = kPages[page].tab;
        if (step >= kWarmFrames) Next(Phase::Idle);
        break;
      case Phase::Idle:
        if (MonotonicNs() - phaseStartNs >= static_cast<int64_t>(kIdleSeconds * 1e9)) {
          const double wall = static_cast<double>(MonotonicNs() - phaseStartNs) / 1e9;
          figures[page].idleCpu = (ProcessCpu() - phaseCpu) / wall;
          figures[page].idleDrawnPerSecond = static_cast<double>(DrawnFrames(*rend) - phaseDrawn) / wall;
          Next(Phase::Changing);
          rend->Invalidate();
        }
        break;
      case Phase::Changing:
        if (step > kChangingFrames) {
          figures[page].frameMs = (ProcessCpu() - phaseCpu) * 1e3 / kChangingFrames;
          figures[page].draws = draws / kChangingFrames;
          figures[page].rss = RssMiB();
          figures[page].name = kPages[page].name;
          draws = 0;
          if (++page == kPageCount) {
            if (g_core) g_core->running = false;
            return;
          }
          Next(Phase::Settle);
          step = 1;
          window->activeTab = kPages[page].tab;
        } else {
          rend->Invalidate();
        }
        break;
    }
  }

  enum class Phase { Settle, Idle, Changing };
  void Next(Phase next) {
    phase = next;
    step = 0;
    phaseStartNs = MonotonicNs();
    phaseCpu = ProcessCpu();
    if (g_core && g_core->rend) phaseDrawn = DrawnFrames(*g_core->rend);
  }

  int64_t startNs = MonotonicNs();
  double firstFrameMs = 0.0;
  int updates = 0;
  Phase phase = Phase::Settle;
  int step = 0;
  size_t page = 0;
  int64_t phaseStartNs = 0;
  double phaseCpu = 0.0;
  uint64_t phaseDrawn = 0;
  double draws = 0.0;
  PageFigures figures[kPageCount];
};

PagedApp* g_app = nullptr;

AppBase* CreatePagedApp(const AppContext& context) {
  g_app = new PagedApp(context);
  return g_app;
}

void BM_FrameCostPerPage(benchmark::State& state) {
  const std::filesystem::path home = std::filesystem::temp_directory_path() / "marvolund-frame-cost-bench";
  std::filesystem::remove_all(home);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("SPRING_MAP_MIRROR_URL", "http://127.0.0.1:1/maps", 1);
  for (auto _ : state) {
    const double floorMs = FloorCpuPerFrameMs();
    const char* argv[] = {"marvolund", nullptr};
    SetUpFolders(1, argv);
    const int64_t start = MonotonicNs();
    g_core = new Core();
    g_core->createApp = &CreatePagedApp;
    if (!g_core->Init()) {
      state.SkipWithError("start-up failed (is there a display?)");
      delete g_core;
      g_core = nullptr;
      break;
    }
    g_app->startNs = start;
    g_core->MainLoop();
    std::printf("floor %.2f ms CPU per frame; first lobby frame after %.0f ms\n", floorMs, g_app->firstFrameMs);
    std::printf("%-10s %12s %10s %8s %8s %8s %12s\n", "page", "frame_ms", "idle_cpu", "ratio", "draws", "rss_MiB",
                "idle_drawn/s");
    for (const PageFigures& f : g_app->figures) {
      std::printf("%-10s %12.2f %9.1f%% %8.1f %8.0f %8.0f %12.1f\n", f.name.c_str(), f.frameMs, f.idleCpu * 100.0,
                  floorMs > 0 ? f.frameMs / floorMs : 0.0, f.draws, f.rss, f.idleDrawnPerSecond);
      state.counters[f.name + "_frame_ms"] = f.frameMs;
      state.counters[f.name + "_idle_pct"] = f.idleCpu * 100.0;
      state.counters[f.name + "_ratio"] = floorMs > 0 ? f.frameMs / floorMs : 0.0;
      state.counters[f.name + "_draws"] = f.draws;
    }
    state.counters["floor_ms"] = floorMs;
    state.counters["first_frame_ms"] = g_app->firstFrameMs;
    g_core->Destroy();
    delete g_core;
    g_core = nullptr;
  }
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_FrameCostPerPage)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
