// The player's account actions, which queue themselves until the server's
// greeting, the connection they open, and the status line that tells where
// the session stands.

#include <algorithm>
#include <cmath>

#include "lobby/client/account/account.h"
#include "lobby/client/room/battle_room.h"
#include "lobby/session/lobby_connection.h"

namespace palvestrine {

bool Account::OpenConnection() {
  // Recorded before the connect, so ServerChanged later compares the settings with the address
  // this connection was opened to, even if the player edits the host or port meanwhile.
  connectedServer_ = ServerAddressText();
  if (!wiring_.connection->Connect(wiring_.settings->server_host, wiring_.settings->server_port)) return false;
  // The new connection is judged for itself.
  trust_.Withdraw();
  return true;
}

bool Account::ServerChanged() const {
  // An address edited while disconnected is no change, since there is no old connection to leave.
  return wiring_.session->connected && !connectedServer_.empty() && connectedServer_ != ServerAddressText();
}

bool Account::MayConnect() const { return !wiring_.session->connected || ServerChanged(); }

bool Account::MayLogin() const { return !wiring_.session->loggedIn || ServerChanged(); }

void Account::LeaveChangedServer() {
  if (!ServerChanged()) return;
  // Whatever comes next belongs to the new server, never the old one.
  wiring_.services->Log("lobby server changed from " + connectedServer_ + " to " + ServerAddressText() +
                        "; closing the old connection");
  // Logout resets every pending flag, so callers run this first and queue their own action
  // afterwards; the other way round the action would be lost.
  Logout();
}

bool Account::Connect() {
  LeaveChangedServer();
  const Settings& settings = *wiring_.settings;
  wiring_.services->StoreSettings();
  handshakeSeen_ = false;
  userInfoRequested_.clear();
  ranksUnsupported_ = false;
  problem_.clear();
  // Only queues the login, as nothing can be sent before the greeting. Without a user name or
  // password the connection still opens, but no login is added to the queue.
  if (!settings.username.empty() && HasPassword(settings)) loginPending_ = true;
  wiring_.services->Log("connecting to " + settings.server_host + ":" + std::to_string(settings.server_port));
  return OpenConnection();
}

void Account::AutoConnect() {
  loginPending_ = true;
  wiring_.services->Log("auto connecting as " + wiring_.settings->username);
  OpenConnection();
}

// Sends at once on a greeted connection and otherwise leaves loginPending_ set for the greeting.
// The checks run from the most to the least advanced session state, so a connection is opened only
// when there is none.
void Account::Login() {
  LeaveChangedServer();
  const LobbyState& session = *wiring_.session;
  if (session.loggedIn) {
    wiring_.services->Log("login ignored: already logged in as " + session.loginName);
  } else if (wiring_.settings->username.empty()) {
    wiring_.services->Log("login blocked: username is empty");
  } else if (session.connected && handshakeSeen_) {
    wiring_.services->StoreSettings();
    // Read before Send, so that whatever sending appends to the protocol log falls after the mark
    // and belongs to this login.
    loginLogMark_ = session.protocolLog.Appended();
    wiring_.services->Send(BuildLoginCommand(*wiring_.settings));
  } else if (session.connected) {
    loginPending_ = true;
    wiring_.services->Log("login queued until server handshake");
  } else {
    loginPending_ = true;
    wiring_.services->Log("login queued until connected");
    OpenConnection();
  }
}

void Account::Register() {
  LeaveChangedServer();
  if (wiring_.settings->username.empty()) {
    wiring_.services->Log("registration blocked: username is empty");
  } else if (!HasPassword(*wiring_.settings)) {
    wiring_.services->Log("registration blocked: password is empty");
  } else if (wiring_.session->connected && handshakeSeen_) {
    wiring_.services->StoreSettings();
    registrationPending_ = false;
    // Set before the command goes out, so an answer can be matched to a registration made on this
    // connection.
    registrationSent_ = true;
    wiring_.services->Send(BuildRegisterCommand(*wiring_.settings));
  } else {
    QueueForGreeting(true);
  }
}

void Account::ConfirmAgreement() {
  // An empty code is sent as it is: servers without e-mail verification send
  // none and expect CONFIRMAGREEMENT alone.
  LeaveChangedServer();
  const LobbyState& session = *wiring_.session;
  // Without a greeting nothing can be sent yet, so the confirmation is queued and a connection is
  // opened if needed.
  if (!session.connected || !handshakeSeen_) return QueueForGreeting(false);
  if (termsOnConnection_ || session.loggedIn) {
    confirmationPending_ = false;
    wiring_.services->Send(BuildConfirmAgreementCommand(verificationCode_));
    return;
  }
  // A connection whose login has not brought the terms up (the server drops
  // one that does not log in within a minute): the login brings them up
  // again, and the code follows them.
  if (wiring_.settings->username.empty() || !HasPassword(*wiring_.settings)) {
    // Dropped here because a flag left set would keep the status at "confirming the code", which
    // is tested before the problem text and would hide it.
    confirmationPending_ = false;
    problem_ = "Confirm Code needs the new account's user name and password: enter them, then press Confirm Code";
    wiring_.services->Log("confirmation blocked: user name or password is empty");
    return;
  }
  confirmationPending_ = true;
  registrationPending_ = false;
  // The connection is already greeted at this point, so Login sends right away and no login has to
  // wait for a greeting. The confirmation flag stays set to carry the code past the login.
  loginPending_ = false;
  wiring_.services->Log("confirmation waits for the server's terms: logging in first");
  Login();
}

void Account::QueueForGreeting(bool registration) {
  // The two flags are set as opposites, so the later of two queued requests wins. A waiting login
  // is left as it is.
  registrationPending_ = registration;
  confirmationPending_ = !registration;
  const std::string action = registration ? "registration" : "confirmation";
  if (wiring_.session->connected) {
    wiring_.services->Log(action + " queued until server handshake");
  } else {
    wiring_.services->Log(action + " queued until connected");
    OpenConnection();
  }
}

void Account::Logout() {
  Reset();
  wiring_.afterLogout();
  // The session flags are cleared here directly, so ServerChanged is false as soon as this
  // returns, and a Login or Connect that came through LeaveChangedServer goes on as disconnected.
  wiring_.session->connected = false;
  wiring_.session->loggedIn = false;
  wiring_.session->battleMembers.clear();
  wiring_.connection->Disconnect();
  wiring_.services->Log("logged out");
}

// Only texts with one of these prefixes count as a failed connect; any other leaves the problem
// and the reconnect alone. For example, "connect failed: timed out" becomes "cannot reach
// host:port: timed out".
void Account::NoteConnectionError(const std::string& text) {
  for (const char* prefix : {"connect failed: ", "getaddrinfo failed: ", "TLS failed: "}) {
    const std::string p = prefix;
    if (text.rfind(p, 0) != 0) continue;
    problem_ = (p == "TLS failed: " ? "no secure connection to " : "cannot reach ") + ServerAddressText() + ": " +
               text.substr(p.size());
    // Does nothing unless a dropped session is being brought back, so a failed manual connect is
    // not repeated by itself.
    RetryReconnect(wiring_.services->Now());
  }
}

void Account::PumpReconnect() {
  // Taking the reconnect clears its due time, which is what lets RetryReconnect schedule another
  // if this attempt fails. Passing the current address ends the series when the player has chosen
  // another server.
  if (!TakeDueReconnect(wiring_.services->Now(), wiring_.session->connected, ServerAddressText())) return;
  // A negative id means that no room waits to be rejoined.
  const int lostRoom = wiring_.room->PendingBattleId();
  wiring_.services->Log(lostRoom < 0 ? std::string("auto reconnecting to lobby server")
                                     : "auto reconnecting to rejoin battle " + std::to_string(lostRoom));
  OpenConnection();
}

std::string Account::ConnectionStatusText() const {
  const LobbyState& session = *wiring_.session;
  const BattleRoom& room = *wiring_.room;
  // The countdown comes before the plain disconnected text and leaves out the last problem. With
  // 3.2 s left it shows 4s, and an overdue attempt shows 0s.
  if (reconnectDue_ > 0 && !session.connected) {
    const double left = std::max(0.0, reconnectDue_ - wiring_.services->Now());
    // The smallest whole number of seconds not below the time left.
    std::string text = "reconnecting in " + std::to_string(static_cast<long long>(std::ceil(left))) + "s";
    // The counter holds attempts already taken, so the one being waited for is one higher: the
    // first wait shows attempt 1.
    if (reconnecting_) text += " (attempt " + std::to_string(reconnectAttempts_ + 1) + ")";
    if (room.PendingBattleId() >= 0) text += " | will rejoin room " + std::to_string(room.PendingBattleId());
    return text;
  }
  const std::string problem = problem_.empty() ? "" : " | " + problem_;
  if (!session.connected) return "disconnected" + problem;
  // Tested before the waiting login, since a confirmation may need a login first and the code is
  // what the player asked for.
  if (confirmationPending_ && !session.loggedIn) return "connected | confirming the code";
  if (loginPending_ && !session.loggedIn) return "connected | waiting for login handshake";
  if (!session.loggedIn) return "connected | not logged in" + problem;
  std::string text = "connected | logged in";
  // A room being restored also has a pending id, so this case must come before the last one, or it
  // would read as a fresh join.
  if (room.RejoinPending() && room.PendingBattleId() >= 0) {
    text += " | restoring room " + std::to_string(room.PendingBattleId());
  } else if (room.JoinedBattleId() >= 0) {
    text += " | room " + std::to_string(room.JoinedBattleId());
  } else if (room.PendingBattleId() >= 0) {
    text += " | joining room " + std::to_string(room.PendingBattleId());
  }
  return text;
}

// A reconnect countdown counts as a failure too, because the session is disconnected while it
// runs.
bool Account::StatusIsFailure() const { return !wiring_.session->connected || !problem_.empty(); }

bool Account::RequireLoggedIn(const std::string& action) const {
  if (wiring_.session->connected && wiring_.session->loggedIn) return true;
  // The status text gives the reason, for example "<action> blocked: connected | not logged in".
  wiring_.services->Log(action + " blocked: " + ConnectionStatusText());
  return false;
}

}  // namespace palvestrine
