#pragma once
// The real program at rate 120, logged in to the tests' scripted lobby
// server, changing the map preview step by step: the selected battle
// switches between a size-4 and a size-2 map (their textures differ in size,
// so the texture kept from the map before is freed, not filled again), and
// every fifth step joins the battle (the room's box has another size, so the
// picture targets are made anew) and leaves it. Most switches wait for the
// preview to be drawn; every fourth goes on after a few frames, while the
// install or the picture is still under way. Shared by the benchmarks that
// make hundreds of preview changes; each runs it in a process of its own.

#include <filesystem>
#include <functional>
#include <string>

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
#include "platform/heap_release.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/write_file.h"

namespace bench::preview_switch {

constexpr double kGuardSeconds = 120.0;
// Frames a step waits after its preview is drawn, and at most before a quick
// switch goes on.
constexpr int kFramesAfterDrawn = 3;
constexpr int kQuickFrames = 6;

// Battle ids are the map sizes.
inline int StepBattle(int step) { return step % 2 == 0 ? 4 : 2; }
inline bool StepJoins(int step) { return step % 5 == 4; }
inline bool StepQuick(int step) { return step % 4 == 1; }

// What a run does besides the steps: `onStep` after each step made (with the
// program's window), and whether the preview has its thread of its own (as
// the program ships) or makes everything on the main thread.
struct Options {
  std::function<void(int step, PalvestrineWindow& window)> onStep;
  bool previewThread = true;
};

class SwitchApp : public MarvolundApp {
 public:
  SwitchApp(const AppContext& context, test::FakeLobbyServer& server, int from, int to, Options options)
      : MarvolundApp(context, false), server_(server), step_(from), to_(to), options_(std::move(options)) {}

  void Update(double seconds) override {
    MarvolundApp::Update(seconds);
    PalvestrineWindow* window = lobbyWindow();
    Rend* rend = g_core ? g_core->rend.get() : nullptr;
    if (!window || !rend || !window->view) return;
    auto* view = static_cast<PalvestrineView*>(window->view);
    if (Seconds(phaseNs_) > kGuardSeconds) return Fail(kPhaseNames[static_cast<int>(phase_)]);
    rend->RequestFrame();
    // From the first frame on, before any install.
    view->mapBox.State().map.Viewer().offMainThread = options_.previewThread;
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

  static double Seconds(int64_t fromNs) { return static_cast<double>(MonotonicNs() - fromNs) / 1e9; }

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
    if (options_.onStep) options_.onStep(step_, window);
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
  Options options_;
  Phase phase_ = Phase::Login;
  int64_t phaseNs_ = MonotonicNs();
  int frames_ = 0;
  int drawnAt_ = -1;
};

// Runs steps [from, to) of the program, with the heap as the program sets it
// at start and the maps Map2.sd7 and Map4.sd7 of `maps`; 0 when they were
// all made, 2 (the reason on standard error) when not.
inline int RunSteps(int from, int to, const std::filesystem::path& maps, Options options) {
  namespace fs = std::filesystem;
  platform::SetHeapReturnPolicy();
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

  static test::FakeLobbyServer* g_server = nullptr;
  static int g_from = 0, g_to = 0;
  static Options* g_options = nullptr;
  static SwitchApp* g_app = nullptr;
  g_server = &server;
  g_from = from;
  g_to = to;
  g_options = &options;
  const char* argv[] = {"marvolund", nullptr};
  SetUpFolders(1, argv);
  g_core = new Core();
  g_core->createApp = [](const AppContext& context) -> AppBase* {
    g_app = new SwitchApp(context, *g_server, g_from, g_to, *g_options);
    return g_app;
  };
  if (!g_core->Init()) {
    std::fprintf(stderr, "preview switches: start-up failed (is there a display?)\n");
    return 2;
  }
  g_core->MainLoop();
  const bool done = g_app && g_app->done;
  if (!done) std::fprintf(stderr, "preview switches: %s\n", g_app ? g_app->error.c_str() : "no application");
  g_core->Destroy();
  delete g_core;
  g_core = nullptr;
  return done ? 0 : 2;
}

}  // namespace bench::preview_switch
