// The room's watch of the user's own autohost commands: a start request, the
// autobalance switch, the option and start-box commands.

#include "framework/core/ascii_text.h"
#include "lobby/client/lobby_client.h"
#include "lobby/session/autohost_options.h"
#include "lobby/session/name_keys.h"

using namespace palvestrine;

// The whole key of the trimmed line has to equal one of the two words; a key that merely contains
// one does not match.
bool palvestrine::IsStartCommand(const std::string& line) {
  const std::string key = NormalizeName(AsciiTrim(line));
  return key == "start" || key == "forcestart";
}

void LobbyClient::WatchOwnRoomLine(const std::string& line) {
  if (IsStartCommand(line)) {
    if (IsCurrentBattleRunning()) {
      AppendLog("start command sent while battle is running; launching locally", false);
      // With a battle already running there is no start to wait for, so the launch happens here,
      // and is skipped when the own client is in the game already.
      if (!IsOwnClientInGame()) LaunchBattle();
    } else {
      autohost.NoteStartRequested();
      AppendLog("start command sent; waiting for SPADS start confirmation before launching", false);
    }
  }
  if (IsAutobalanceOnText(line)) {
    autohost.SetAutobalance(true);
    AppendLog("autobalance marked enabled; team/ally editing disabled", false);
  } else if (IsAutobalanceOffText(line)) {
    autohost.SetAutobalance(false);
    AppendLog("autobalance marked disabled; team/ally editing enabled", false);
  }
  // Both calls get each line, whatever matched above.
  ApplyAutohostOptionCommand(line);
  ApplyStartBoxSplitCommand(line);
}
