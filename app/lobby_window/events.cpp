// The lobby window's event pump: connection events become log lines, calls
// of the server-line dispatcher and disconnect handling.

#include "app/lobby_window/palvestrine_window.h"
#include "lobby/session/line_masking.h"

using namespace palvestrine;

void PalvestrineWindow::PumpEvents() {
  PumpDownloadEvents();
  // A flood is spread over frames: each frame handles events in small batches
  // until its time or count budget is spent, the rest waits in the
  // connection's queue (which, full, stops reading the socket).
  const auto start = std::chrono::steady_clock::now();
  const auto allowance = eventTimeBudget.Allowance(start);
  size_t handled = 0;
  while (handled < kMaxEventsPerFrame) {
    const std::vector<LobbyEvent> batch = client.connection.TakeEvents(kEventBatch);
    if (batch.empty()) break;
    for (const LobbyEvent& event : batch) HandleConnectionEvent(event);
    handled += batch.size();
    if (std::chrono::steady_clock::now() - start >= allowance) break;
  }
  // A closed socket whose last events are still queued is told by them.
  if (client.lobbyState.connected && !client.connection.IsConnected() && client.connection.QueuedEvents() == 0) {
    HandleDisconnected("socket watchdog noticed closed connection");
  }
}

void PalvestrineWindow::HandleConnectionEvent(const LobbyEvent& event) {
  {
    switch (event.kind) {
      case LobbyEventKind::Connected:
        client.lobbyState.connected = true;
        client.account.handshakeSeen = false;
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
        AppendLog(MaskSentLine(event.text, client.settings), false);
        break;
      case LobbyEventKind::Error:
        AppendLog("ERROR " + event.text, true);
        break;
      case LobbyEventKind::Info:
        AppendLog(event.text, true);
        break;
    }
  }
}

void PalvestrineWindow::HandleDisconnected(const std::string& reason) {
  const bool hadCredentials = client.lobbyState.loggedIn && !client.settings.username.empty() && HasPassword(client.settings);
  if (client.room.joinedBattleId >= 0) {
    client.room.pendingBattleId = client.room.joinedBattleId;
    client.room.rejoinPending = true;
  }
  client.lobbyState.connected = false;
  client.lobbyState.loggedIn = false;
  // A long session's users and battles are given back; the next login
  // announces them again.
  client.lobbyState.ForgetSession();
  client.battleList.Assign(client.lobbyState.battles);
  client.room.battleByUser.clear();
  client.room.lastMemberByUser = decltype(client.room.lastMemberByUser)();
  client.room.lastMemberNames.clear();
  client.account.handshakeSeen = false;
  client.room.statusRequestPending = false;
  client.room.editAwaitingHost = false;
  client.autohost.EndReconnectRequest(false);
  AppendLog("DISCONNECTED " + reason, true);
  if (client.room.rejoinPending && client.room.pendingBattleId >= 0) {
    AppendLog("room state is stale; will rejoin room " + std::to_string(client.room.pendingBattleId) + " after relogin", false);
  }
  client.account.ScheduleReconnect(hadCredentials, Now());
}
