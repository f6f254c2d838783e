/*
 * Launches the battle's engine and follows its process until it ends. Start writes the script,
 * launches on it and keeps the process with its pid, and a pid above 0 is what marks an engine as
 * tracked. Poll drops that pid when the process is over, and IsRunning and End go through Poll, so
 * either may log an end and call gameEnded.
 */
#include "lobby/client/engine/engine_run.h"

#include <utility>

namespace palvestrine {

bool EngineRun::Start(const BattleInfo& battle, const LocalContentDatabase& content, const Settings& settings) {
  std::string error;
  const std::filesystem::path script = scriptWriter_.WriteBattleScript(battle, settings, error);
  if (script.empty()) {
    wiring_.services->Log(error);
    return false;
  }
  EngineLaunchResult result = launcher_.Launch(battle, content, settings, script);
  wiring_.services->Log(result.message);
  if (!result.ok || result.pid <= 0) return false;
  process_ = std::move(result.process);
  pid_ = result.pid;
  return true;
}

void EngineRun::Poll() {
  if (pid_ <= 0) return;
  const platform::ChildStatus status = process_.Poll();
  const std::string pid = std::to_string(pid_);
  switch (status.state) {
    case platform::ChildState::Running: return;
    case platform::ChildState::Exited:
      wiring_.services->Log("engine process " + pid + " exited code " + std::to_string(status.exitCode));
      break;
    case platform::ChildState::Signalled:
      // A kill is a failure, never an exit code.
      wiring_.services->Log("engine process " + pid + " killed by signal " + std::to_string(status.signal) + " (" +
                            platform::SignalDescription(status.signal) + ")");
      break;
    case platform::ChildState::Lost:
      wiring_.services->Log("engine process tracking ended: waitpid failed for pid " + pid + ": " + status.error);
      pid_ = -1;
      return;
    case platform::ChildState::NotStarted: pid_ = -1; return;
  }
  // Cleared before the callback: if gameEnded asks IsRunning, the nested Poll returns at once and
  // the end is not reported twice.
  pid_ = -1;
  wiring_.gameEnded();
}

bool EngineRun::IsRunning() {
  Poll();
  return pid_ > 0;
}

void EngineRun::End() {
  if (!IsRunning()) return;
  wiring_.services->Log("ending engine process " + std::to_string(pid_) + " as the lobby shuts down");
  process_.Terminate(kShutdownGraceSeconds);
  // Picks up the end that Terminate brought about, so gameEnded can run during the shutdown too.
  Poll();
}

}  // namespace palvestrine
