// A stress run of the map preview's thread: the real program at rate 120,
// logged in to the tests' scripted lobby server, switching the selected
// battle between a size-4 and a size-2 map (their textures differ in size,
// so the texture kept from the map before is freed, not filled again) and
// now and then joining the battle (the room's box has another size, so the
// picture targets are made anew) and leaving it. Most switches wait for the
// preview to be drawn; every fourth goes on after a few frames, while the
// install or the picture is still under way.
//
// Each run is a child process of this one, so that a crash ends one run and
// is counted: a run that dies by a signal is a crash, and the next run goes
// on from the step after the last one finished. It prints the preview changes
// made (switches and joins), the crashes and the step each came at; the
// child's output is kept in a log folder, named at the end, for the crash's
// backtrace. Exits 1 when any run crashed or stalled.
//
// Needs an X11 display and the fixture scripts of tests/fixtures (the source
// tree named in MARVOLUND_SOURCE_DIR), from the source tree:
//   MARVOLUND_SOURCE_DIR=$PWD xvfb-run -a -s "-noreset -screen 0 1920x1080x24"
//     build/bench/bench/preview_switch_stress [steps]
// (400 steps by default: 320 switches and 80 joins).

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/lobby_view/palvestrine_view.h"
#include "app/lobby_window/palvestrine_window.h"
#include "app/marvolund_app.h"
#include "app/startup.h"
#include "bench/support/home.h"
#include "framework/core/core.h"
#include "framework/core/environment.h"
#include "framework/core/text_and_time.h"
#include "framework/render/rend.h"
#include "lobby/mappreview/map_preview.h"
#include "lobby/session/password_digest.h"
#include "tests/lobby/mappreview/fixture_maps.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/write_file.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kDefaultSteps = 400;
constexpr double kGuardSeconds = 120.0;
// Frames a step waits after its preview is drawn, and at most before a quick
// switch goes on.
constexpr int kFramesAfterDrawn = 3;
constexpr int kQuickFrames = 6;

double Seconds(int64_t fromNs) { return static_cast<double>(MonotonicNs() - fromNs) / 1e9; }

// Battle ids are the map sizes.
int StepBattle(int step) { return step % 2 == 0 ? 4 : 2; }
bool StepJoins(int step) { return step % 5 == 4; }
bool StepQuick(int step) { return step % 4 == 1; }

// What the crash was doing, on the child's standard error.
void PrintBacktrace(int signal) {
  void* frames[64];
  const int n = backtrace(frames, 64);
  const char line[] = "preview_switch_stress: crashed; backtrace:\n";
  (void)!write(2, line, sizeof(line) - 1);
  backtrace_symbols_fd(frames, n, 2);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

class StressApp : public MarvolundApp {
 public:
  StressApp(const AppContext& context, test::FakeLobbyServer& server, int from, int to, int progressFd)
      : MarvolundApp(context, false), server_(server), step_(from), to_(to), progressFd_(progressFd) {}

  void Update(double seconds) override {
    MarvolundApp::Update(seconds);
    PalvestrineWindow* window = lobbyWindow();
    Rend* rend = g_core ? g_core->rend.get() : nullptr;
    if (!window || !rend || !window->view) return;
    auto* view = static_cast<PalvestrineView*>(window->view);
    if (Seconds(phaseNs_) > kGuardSeconds) return Fail(kPhaseNames[static_cast<int>(phase_)]);
    rend->RequestFrame();
    switch (phase_) {
      case Phase::Login:
        if (!Listed(*window)) return;
        return Begin(*window);
      case Phase::Joining:
        if (window->client.room.JoinedBattleId() != StepBattle(step_)) return;
        window->activeTab = palvestrine::LobbyTab::Room;
        return Next(Phase::Showing);
      case Phase::Showing: {
        ++frames_;
        // The room's copy of the battle may name the map's hash otherwise:
        // the map's name is what tells.
        const palvestrine::MapPreview& map = view->mapBox.State().map;
        const std::string mapKey = "Map" + std::to_string(StepBattle(step_)) + " ";
        const bool drawn = map.LoadedKey().rfind(mapKey, 0) == 0 && !map.IsPending() && map.Viewer().keptPicture.held;
        if (!drawn && !map.IsPending() && !map.Status().empty() && map.LoadedKey().empty())
          return Fail(map.Status().c_str());
        if (drawn && drawnAt_ < 0) drawnAt_ = frames_;
        const bool enough = StepQuick(step_) ? frames_ >= QuickFrames() || drawnAt_ >= 0
                                             : drawnAt_ >= 0 && frames_ - drawnAt_ >= kFramesAfterDrawn;
        if (!enough) return;
        if (!StepJoins(step_)) return Finish(*window);
        server_.Push("FORCEQUITBATTLE\nLEFTBATTLE " + std::to_string(StepBattle(step_)) + " bob\n");
        return Next(Phase::Leaving);
      }
      case Phase::Leaving:
        if (window->client.room.JoinedBattleId() >= 0) return;
        return Finish(*window);
    }
  }

  bool done = false;
  std::string error;

 private:
  enum class Phase { Login, Joining, Showing, Leaving };
  static constexpr const char* kPhaseNames[] = {"no login", "no join", "no preview drawn", "not left"};

  void Begin(PalvestrineWindow& window) {
    if (step_ >= to_) {
      done = true;
      g_core->running = false;
      return;
    }
    const int battle = StepBattle(step_);
    if (StepJoins(step_)) {
      server_.Push("JOINBATTLE " + std::to_string(battle) + " hash\nJOINEDBATTLE " + std::to_string(battle) +
                   " bob\nREQUESTBATTLESTATUS\n");
      return Next(Phase::Joining);
    }
    window.activeTab = palvestrine::LobbyTab::Battles;
    window.client.battleList.SelectId(battle);
    Next(Phase::Showing);
  }

  void Finish(PalvestrineWindow& window) {
    const std::string line = "step " + std::to_string(step_) + "\n";
    (void)!write(progressFd_, line.data(), line.size());
    ++step_;
    Begin(window);
  }

  int QuickFrames() const { return 1 + step_ % kQuickFrames; }

  bool Listed(PalvestrineWindow& window) const {
    int found = 0;
    for (const palvestrine::BattleInfo& b : window.client.lobbyState.battles)
      if ((b.id == 2 || b.id == 4) && b.mapLocal) ++found;
    return found == 2;
  }

  void Next(Phase next) {
    phase_ = next;
    phaseNs_ = MonotonicNs();
    frames_ = 0;
    drawnAt_ = -1;
  }

  void Fail(const char* why) {
    error = why;
    g_core->running = false;
  }

  test::FakeLobbyServer& server_;
  int step_;
  const int to_;
  const int progressFd_;
  Phase phase_ = Phase::Login;
  int64_t phaseNs_ = MonotonicNs();
  int frames_ = 0;
  int drawnAt_ = -1;
};

// One run: steps [from, to) of the program; 0 when they were all made.
int RunChild(int from, int to, int progressFd, const fs::path& maps) {
  for (int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE}) ::signal(signal, &PrintBacktrace);
  bench::PrepareHome();
  const fs::path home = EnvironmentValueOr("HOME", "");
  const fs::path content = home / "content" / "maps";
  fs::create_directories(content);
  test::FakeLobbyServer server;
  server.SendLine("TASSERVER 0.38 * 8201 0").AwaitLine("LOGIN").SendLine("ACCEPTED bob");
  for (const int s : {2, 4}) {
    const std::string name = "Map" + std::to_string(s);
    fs::copy_file(maps / (name + ".sd7"), content / (name + ".sd7"), fs::copy_options::overwrite_existing);
    server.SendLine("ADDUSER Host" + std::to_string(s) + " DE 0 " + std::to_string(s) + " SPADS");
    server.SendLine("BATTLEOPENED " + std::to_string(s) + " 0 0 Host" + std::to_string(s) + " 10.0.0." +
                    std::to_string(s) + " 8452 16 0 0 -1234 recoil\t105.1\t" + name + " 1.0\t" + name +
                    " room\tVelmarch 1.4");
  }
  server.SendLine("ADDUSER bob DE 0 4 Marvolund").SendLine("LOGININFOEND");
  server.Reply("JOIN", {"JOIN main", "CLIENTS main bob"});
  test::WriteFile(EnvironmentValueOr("XDG_CONFIG_HOME", "") + "/Marvolund/marvolund.json",
                  "{\"username\": \"bob\", \"password_digest\": \"" + palvestrine::PasswordDigest("hunter2") + "\"}");
  ::setenv("PALVESTRINE_HOST", "127.0.0.1", 1);
  ::setenv("PALVESTRINE_PORT", std::to_string(server.port()).c_str(), 1);
  ::setenv("SPRING_CONTENT_PATH", (home / "content").c_str(), 1);

  static test::FakeLobbyServer* g_server = &server;
  static int g_from = from, g_to = to, g_fd = progressFd;
  static StressApp* g_app = nullptr;
  const char* argv[] = {"marvolund", nullptr};
  SetUpFolders(1, argv);
  g_core = new Core();
  g_core->createApp = [](const AppContext& context) -> AppBase* {
    g_app = new StressApp(context, *g_server, g_from, g_to, g_fd);
    return g_app;
  };
  if (!g_core->Init()) {
    std::fprintf(stderr, "preview_switch_stress: start-up failed (is there a display?)\n");
    return 2;
  }
  g_core->MainLoop();
  const bool done = g_app && g_app->done;
  if (!done) std::fprintf(stderr, "preview_switch_stress: %s\n", g_app ? g_app->error.c_str() : "no application");
  g_core->Destroy();
  delete g_core;
  g_core = nullptr;
  return done ? 0 : 2;
}

struct RunResult {
  int lastStep = -1;  // the last step the run finished
  bool crashed = false;
  int status = 0;
};

// Runs steps [from, to) in a child process, its output to `log`.
RunResult SpawnRun(int from, int to, const fs::path& maps, const fs::path& log) {
  RunResult result;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return result;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "MARVOLUND_STRESS_", 17) != 0) env.emplace_back(*e);
  env.push_back("MARVOLUND_STRESS_RUN=" + std::to_string(from) + " " + std::to_string(to) + " " +
                std::to_string(pipeFds[1]));
  env.push_back("MARVOLUND_STRESS_MAPS=" + maps.string());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  char* argv[] = {const_cast<char*>(self.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    result.status = -1;
    return result;
  }
  std::string lines;
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof(buffer));
    if (n > 0) {
      lines.append(buffer, static_cast<size_t>(n));
      size_t end;
      while ((end = lines.find('\n')) != std::string::npos) {
        result.lastStep = std::atoi(lines.c_str() + 5);
        lines.erase(0, end + 1);
        if (result.lastStep % 50 == 49) std::fprintf(stderr, "%d steps made\n", result.lastStep + 1);
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.crashed = WIFSIGNALED(status);
  result.status = WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* run = std::getenv("MARVOLUND_STRESS_RUN")) {
    int from = 0, to = 0, fd = -1;
    if (std::sscanf(run, "%d %d %d", &from, &to, &fd) != 3) return 2;
    return RunChild(from, to, fd, EnvironmentValueOr("MARVOLUND_STRESS_MAPS", ""));
  }
  const int steps = argc > 1 ? std::atoi(argv[1]) : kDefaultSteps;
  if (steps <= 0) {
    std::fprintf(stderr, "usage: preview_switch_stress [steps]\n");
    return 2;
  }
  // The maps are made once, for every run.
  const fs::path maps = test::FixtureMapFolder(2).parent_path();
  for (const int s : {2, 4}) fs::copy_file(test::FixtureMap(s, ".sd7"), maps / ("Map" + std::to_string(s) + ".sd7"));
  std::string logs = (fs::temp_directory_path() / "preview-switch-stress-XXXXXX").string();
  if (!::mkdtemp(logs.data())) return 2;

  int crashes = 0, stalls = 0, runs = 0;
  std::vector<std::string> crashSteps;
  int next = 0;
  while (next < steps) {
    const fs::path log = fs::path(logs) / ("run-" + std::to_string(++runs) + ".log");
    const RunResult r = SpawnRun(next, steps, maps, log);
    const int failedAt = r.lastStep + 1 > next ? r.lastStep + 1 : next;
    if (r.crashed) {
      ++crashes;
      crashSteps.push_back(std::to_string(failedAt) + " (signal " + std::to_string(r.status) + ", " + log.string() +
                           ")");
      std::fprintf(stderr, "crash at step %d: signal %d, see %s\n", failedAt, r.status, log.c_str());
    } else if (r.status != 0) {
      ++stalls;
      std::fprintf(stderr, "run stopped at step %d with status %d, see %s\n", failedAt, r.status, log.c_str());
    }
    // A step that ended a run is passed over: the next run starts after it.
    next = r.status == 0 ? steps : failedAt + 1;
    if (stalls > 3) break;
  }
  int switches = 0, joins = 0;
  for (int s = 0; s < next && s < steps; ++s) (StepJoins(s) ? joins : switches) += 1;
  std::printf("preview changes %d (switches %d, joins %d), runs %d, crashes %d, stopped runs %d\n", switches + joins,
              switches, joins, runs, crashes, stalls);
  for (const std::string& at : crashSteps) std::printf("  crash at step %s\n", at.c_str());
  std::printf("logs in %s\n", logs.c_str());
  return crashes > 0 || stalls > 0 ? 1 : 0;
}
