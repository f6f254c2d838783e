// The lobby window's event pump: connection events become log lines, calls
// of the server-line dispatcher and disconnect handling.

#include "app/lobby_window/palvestrine_window.h"
#include "lobby/session/line_masking.h"

using namespace palvestrine;

void PalvestrineWindow::PumpEvents() {
  for (const LobbyEvent& event : connection.TakeEvents()) {
    switch (event.kind) {
      case LobbyEventKind::Connected:
        lobbyState.connected = true;
        handshakeSeen = false;
        AppendLog("CONNECTED " + event.text, true);
        break;
      case LobbyEventKind::Disconnected:
        HandleDisconnected(event.text);
        break;
      case LobbyEventKind::LineReceived:
        AppendLog(MaskReceivedLine(event.text), true);
        HandleServerLine(event.text);
        break;
      case LobbyEventKind::LineSent:
        AppendLog(MaskSentLine(event.text, settings), false);
        break;
      case LobbyEventKind::Error:
        AppendLog("ERROR " + event.text, true);
        break;
      case LobbyEventKind::Info:
        AppendLog(event.text, true);
        break;
    }
  }
  if (lobbyState.connected && !connection.IsConnected()) {
    HandleDisconnected("socket watchdog noticed closed connection");
  }
}

void PalvestrineWindow::HandleDisconnected(const std::string& reason) {
  const bool hadCredentials = lobbyState.loggedIn && !settings.username.empty() && HasPassword(settings);
  if (joinedBattleId >= 0) {
    pendingBattleId = joinedBattleId;
    rejoinPending = true;
  }
  lobbyState.connected = false;
  lobbyState.loggedIn = false;
  handshakeSeen = false;
  statusRequestPending = false;
  editAwaitingHost = false;
  ResetReconnectRequest(false);
  AppendLog("DISCONNECTED " + reason, true);
  if (rejoinPending && pendingBattleId >= 0) {
    AppendLog("room state is stale; will rejoin room " + std::to_string(pendingBattleId) + " after relogin", false);
  }
  if (hadCredentials && reconnectDue <= 0) {
    loginPending = true;
    reconnectDue = Now() + 2.0;
  }
}
