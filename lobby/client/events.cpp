// The client's event pump: connection events become log lines, calls
// of the server-line dispatcher and disconnect handling.

#include <algorithm>

#include "lobby/client/lobby_client.h"
#include "lobby/session/line_masking.h"

using namespace palvestrine;

void LobbyClient::PumpEvents() {
  contentDownloads.PumpDownloadEvents();
  // A flood is spread over frames: each frame handles events in small batches
  // until its time or count budget is spent, the rest waits in the
  // connection's queue (which, full, stops reading the socket).
  const auto start = std::chrono::steady_clock::now();
  const auto allowance = eventTimeBudget.Allowance(start);
  size_t handled = 0;
  while (handled < kMaxEventsPerFrame) {
    const std::vector<LobbyEvent> batch =
        connection.TakeEvents(std::min(kEventBatch, kMaxEventsPerFrame - handled), kEventBatchBytes);
    if (batch.empty()) break;
    for (const LobbyEvent& event : batch) HandleConnectionEvent(event);
    handled += batch.size();
    if (std::chrono::steady_clock::now() - start >= allowance) break;
  }
  // A closed socket whose last events are still queued is told by them.
  if (lobbyState.connected && !connection.IsConnected() && connection.QueuedEvents() == 0) {
    HandleDisconnected("socket watchdog noticed closed connection");
  }
}

void LobbyClient::HandleConnectionEvent(const LobbyEvent& event) {
  switch (event.kind) {
    case LobbyEventKind::Connected:
      lobbyState.connected = true;
      account.ForgetHandshake();
      AppendLog("CONNECTED " + event.text, true);
      account.JudgeConnection(event.security.get());
      break;
    case LobbyEventKind::Disconnected: HandleDisconnected(event.text); break;
    case LobbyEventKind::LineReceived:
      AppendLog(MaskReceivedLine(event.text), true, event.dropped);
      // A connection the account refused is not listened to: its greeting
      // would send a credential, its other lines are a stranger's.
      if (!account.Trust().Refused()) HandleServerLine(event.text, event.dropped);
      break;
    case LobbyEventKind::LineSent: AppendLog(MaskSentLine(event.text, settings), false); break;
    case LobbyEventKind::Error:
      AppendLog("ERROR " + event.text, true);
      account.NoteConnectionError(event.text);
      break;
    case LobbyEventKind::Info: AppendLog(event.text, true); break;
  }
}

void LobbyClient::HandleDisconnected(const std::string& reason) {
  const bool hadCredentials = lobbyState.loggedIn && !settings.username.empty() && HasPassword(settings);
  room.MarkLost(listing.ListedBattle(room.JoinedBattleId()));
  lobbyState.connected = false;
  lobbyState.loggedIn = false;
  // A long session's users and battles are given back; the next login
  // announces them again.
  lobbyState.ForgetSession();
  battleList.Assign(lobbyState.battles);
  room.ForgetUsers();
  account.ForgetHandshake();
  room.SetStatusRequestPending(false);
  room.SetEditAwaitingHost(false);
  autohost.EndReconnectRequest(false);
  AppendLog("DISCONNECTED " + reason, true);
  if (room.RejoinPending() && room.PendingBattleId() >= 0) {
    AppendLog("room state is stale; will rejoin room " + std::to_string(room.PendingBattleId()) + " after relogin",
              false);
  }
  // A dropped session starts the attempts; an attempt whose connection
  // dropped before the login waits for the next one.
  if (!account.ScheduleReconnect(hadCredentials, Now(), account.ServerAddressText())) account.RetryReconnect(Now());
}

void LobbyClient::SendNewest(const std::string& line) {
  if (inLoginBurst_) return SendInLoginBurst(line);
  const double now = Now();
  PromptLines& prompt = newestPrompt_[line.substr(0, line.find(' '))];
  if (now < prompt.since || now - prompt.since >= kNewestPromptSeconds) prompt = {now, 0};
  // The first few go at once (an autohost waits for the answer to its
  // request, a player clicks twice); those close behind them wait for room
  // under the flood limit, only the newest kept.
  const bool paced = prompt.count >= kNewestPromptLines;
  if (!paced) ++prompt.count;
  connection.SendNewestLine(line, paced);
}
