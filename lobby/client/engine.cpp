// The start script and the engine process: the window launches one engine at
// a time, polls it once per frame without waiting, and reports its end.

#include "lobby/client/lobby_client.h"
#include "platform/child_process.h"

using namespace palvestrine;

namespace {

// Seconds the engine gets to end on SIGTERM when the lobby shuts down.
constexpr double kEngineShutdownGraceSeconds = 3.0;

}  // namespace

void LobbyClient::StartBattleEngine(const BattleInfo& battle) {
  std::string error;
  const std::filesystem::path script = scriptWriter.WriteBattleScript(battle, settings, error);
  if (script.empty()) {
    AppendLog(error, false);
    return;
  }
  EngineLaunchResult result = engineLauncher.Launch(battle, localContent.Database(), settings, script);
  AppendLog(result.message, false);
  if (result.ok && result.pid > 0) {
    engineProcess = std::move(result.process);
    enginePid = result.pid;
  }
}

void LobbyClient::PollEngineProcess() {
  if (enginePid <= 0) return;
  const platform::ChildStatus status = engineProcess.Poll();
  const std::string pid = std::to_string(enginePid);
  switch (status.state) {
    case platform::ChildState::Running: return;
    case platform::ChildState::Exited:
      AppendLog("engine process " + pid + " exited code " + std::to_string(status.exitCode), false);
      break;
    case platform::ChildState::Signalled:
      // A kill is a failure, never an exit code.
      AppendLog("engine process " + pid + " killed by signal " + std::to_string(status.signal) + " (" +
                    platform::SignalDescription(status.signal) + ")",
                false);
      break;
    case platform::ChildState::Lost:
      AppendLog("engine process tracking ended: waitpid failed for pid " + pid + ": " + status.error, false);
      enginePid = -1;
      return;
    case platform::ChildState::NotStarted: enginePid = -1; return;
  }
  enginePid = -1;
  if (settings.unready_on_game_end && room.JoinedBattleId() >= 0 && room.LocalReady()) {
    AppendLog("game ended; setting local state to unready", false);
    SetLocalBattleStatus(false, room.LocalSpectator());
  }
}

bool LobbyClient::IsEngineRunning() {
  PollEngineProcess();
  return enginePid > 0;
}

void LobbyClient::EndEngineProcess() {
  if (!IsEngineRunning()) return;
  AppendLog("ending engine process " + std::to_string(enginePid) + " as the lobby shuts down", false);
  engineProcess.Terminate(kEngineShutdownGraceSeconds);
  PollEngineProcess();
}
