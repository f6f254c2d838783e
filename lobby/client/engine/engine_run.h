#pragma once
// The engine run: the battle's start script, one engine at a time started
// from an argument vector and tracked by the process id of its spawn, polled
// once per frame without waiting, and ended when the lobby shuts down (no
// child outlives the program).

#include <functional>
#include <string>

#include "lobby/client/services/client_services.h"
#include "lobby/content/engine_launcher.h"
#include "lobby/content/start_script.h"
#include "platform/child_process.h"

namespace palvestrine {

class EngineRun {
 public:
  // What the engine run takes from the client that holds it, handed over
  // once when the client is made: the shared services, and what the client
  // does when a game ends (it may turn the user unready).
  struct Wiring {
    ClientServices* services = nullptr;
    std::function<void()> gameEnded;
  };
  // Seconds the engine gets to end on SIGTERM when the lobby shuts down.
  static constexpr double kShutdownGraceSeconds = 3.0;

  explicit EngineRun(Wiring wiring) : wiring_(std::move(wiring)) {}
  EngineRun(const EngineRun&) = delete;
  EngineRun& operator=(const EngineRun&) = delete;

  // The process id of the tracked engine; -1 while none is tracked.
  int Pid() const { return pid_; }

  // Writes the battle's start script and starts the engine on it; what
  // happened is logged. True when an engine is now tracked.
  bool Start(const BattleInfo& battle, const LocalContentDatabase& content, const Settings& settings);
  // Once per frame: reports the tracked engine's end (exit code, or the
  // signal that ended it) and tells the client that the game ended; a lost
  // or never started process is only no longer tracked.
  void Poll();
  // The tracked engine is still running (its end is reported first when it
  // has just ended).
  bool IsRunning();
  // A running engine is ended (SIGTERM, then SIGKILL) and its end reported.
  void End();

 private:
  Wiring wiring_;
  StartScriptWriter scriptWriter_;
  EngineLauncher launcher_;
  platform::ChildProcess process_;
  int pid_ = -1;
};

}  // namespace palvestrine
