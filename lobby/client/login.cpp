// From a fresh connection to a logged-in session: the account actions, which
// queue themselves until the server's greeting, and the server's answers to
// login, registration and the agreement.

#include "lobby/client/lobby_client.h"
#include "lobby/session/chat_rules.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/server_line.h"

using namespace palvestrine;

// Carries a login, registration or confirmation from the user's request to the server's answer. A
// request goes out at once when the greeting has been seen. Otherwise it is left pending in
// account, a connection is opened if there is none, and the greeting runs the same method again.
// An accepted login rebuilds the session: name, battle list, channels and a room still pending.
// The answers change lobbyState, account and room, and log lines and notices tell the player the
// result.
bool LobbyClient::OpenConnection() {
  connectedServer_ = ServerAddressText();
  return connection.Connect(settings.server_host, settings.server_port);
}

// Callers run this before they look at the connection state. When the configured address differs
// from the one last connected to, Logout clears the connected flag, so the caller falls through to
// its queue-and-connect branch. It must come before the request is queued, because Logout also
// resets the account.
void LobbyClient::LeaveChangedServer() {
  if (!lobbyState.connected || connectedServer_.empty() || connectedServer_ == ServerAddressText()) return;
  // Whatever comes next belongs to the new server, never the old one.
  AppendLog(
      "lobby server changed from " + connectedServer_ + " to " + ServerAddressText() + "; closing the old connection",
      false);
  Logout();
}

// The flag given to BeginConnect is true only with both a user name and a stored password; a name
// alone connects without it.
bool LobbyClient::Connect() {
  StoreSettings();
  account.BeginConnect(!settings.username.empty() && HasPassword(settings));
  AppendLog("connecting to " + settings.server_host + ":" + std::to_string(settings.server_port), false);
  return OpenConnection();
}

// The order of the tests matters: an existing session or an empty name ends the request before
// anything is queued or sent. The pending flag is set before OpenConnection, so the request is
// already recorded when the greeting arrives.
void LobbyClient::Login() {
  LeaveChangedServer();
  if (lobbyState.loggedIn) {
    AppendLog("login ignored: already logged in as " + lobbyState.loginName, false);
  } else if (settings.username.empty()) {
    AppendLog("login blocked: username is empty", false);
  } else if (lobbyState.connected && account.HandshakeSeen()) {
    StoreSettings();
    Send(BuildLoginCommand(settings));
  } else if (lobbyState.connected) {
    account.SetLoginPending(true);
    AppendLog("login queued until server handshake", false);
  } else {
    account.SetLoginPending(true);
    AppendLog("login queued until connected", false);
    OpenConnection();
  }
}

void LobbyClient::Register() {
  LeaveChangedServer();
  if (settings.username.empty()) {
    AppendLog("registration blocked: username is empty", false);
  } else if (!HasPassword(settings)) {
    AppendLog("registration blocked: password is empty", false);
  } else if (lobbyState.connected && account.HandshakeSeen()) {
    // Settings are saved here only when the command goes out directly; a queued registration
    // reaches this line when the greeting calls Register again.
    StoreSettings();
    account.SetRegistrationPending(false);
    Send(BuildRegisterCommand(settings));
  } else if (lobbyState.connected) {
    account.QueueRegistration();
    AppendLog("registration queued until server handshake", false);
  } else {
    account.QueueRegistration();
    AppendLog("registration queued until connected", false);
    OpenConnection();
  }
}

void LobbyClient::ConfirmAgreement() {
  // An empty code is sent as it is: servers without e-mail verification send
  // none and expect CONFIRMAGREEMENT alone.
  LeaveChangedServer();
  if (!lobbyState.connected) {
    account.QueueConfirmation();
    AppendLog("confirmation queued until connected", false);
    OpenConnection();
  } else if (account.HandshakeSeen()) {
    account.SetConfirmationPending(false);
    Send(BuildConfirmAgreementCommand(account.VerificationCode()));
  } else {
    account.QueueConfirmation();
    AppendLog("confirmation queued until server handshake", false);
  }
}

// Clears the connection flags itself, so a caller that goes on at once, as after
// LeaveChangedServer, already sees a closed session. The battle list is not touched here; the next
// accepted login empties it.
void LobbyClient::Logout() {
  account.Reset();
  room.Reset();
  contentDownloads.ForgetPendingMap();
  lobbyState.connected = false;
  lobbyState.loggedIn = false;
  lobbyState.battleMembers.clear();
  connection.Disconnect();
  AppendLog("logged out", false);
}

// The queued action goes through its full method again, so its checks apply to the settings as
// they are now: a name emptied while waiting still blocks the login.
void LobbyClient::HandleTasServer(const ProtocolLine&) {
  switch (account.TakeGreeting()) {
    case Account::QueuedAction::Register: Register(); break;
    case Account::QueuedAction::Confirm: ConfirmAgreement(); break;
    case Account::QueuedAction::Login: Login(); break;
    case Account::QueuedAction::None: break;
  }
}

void LobbyClient::HandleAccepted(const ProtocolLine& line) {
  lobbyState.loggedIn = true;
  // The server's spelling of the name wins over the typed one, and it reaches the settings before
  // they are stored below.
  lobbyState.loginName = line.args.empty() ? settings.username : line.args[0];
  settings.username = lobbyState.loginName;
  account.LoginAccepted(Now());
  ConfirmPassword(settings);
  StoreSettings();

  // The battle list fills again from the announcements that follow.
  lobbyState.battles.clear();
  battleList.Assign(lobbyState.battles);

  Send("MYSTATUS 0");
  Send(BuildJoinCommand("main"));
  Send("CHANNELS");
  // The channels the lost session was in, and those holding lines typed
  // while it was away, are joined again.
  for (LobbyChannel& channel : lobbyState.channels)
    if ((channel.rejoin || !channel.waitingLines.empty()) && channel.name != "main") JoinChatChannel(channel);

  // A room lost with the connection waits a while for its battle's
  // announcement (HandleBattleOpened); any other pending join goes now.
  if (room.PendingBattleId() >= 0 && room.RejoinPending()) room.SetRejoinUntil(Now() + BattleRoom::kRejoinWaitSeconds);
  // A negative pending id means there is no room to join, so neither this line nor the wait above
  // applies.
  if (room.PendingBattleId() >= 0 && !room.RejoinPending()) RejoinLostRoom();
}

// The script password is kept when the pending room is the one stored last. With room 12 stored
// and room 15 pending, or with no password stored, a new one is made and saved before the join is
// sent, so the settings match what the server receives.
void LobbyClient::RejoinLostRoom() {
  room.SetRejoinUntil(0.0);
  room.SetLocalReady(settings.last_ready);
  room.SetLocalSpectator(settings.last_spectator);
  room.SetStatusRequestPending(true);
  if (room.PendingBattleId() != settings.last_battle_id || settings.last_script_password.empty()) {
    settings.last_battle_id = room.PendingBattleId();
    settings.last_script_password = MakeScriptPassword();
    StoreSettings();
  }
  Send(BuildJoinBattleCommand(room.PendingBattleId(), "", settings.last_script_password));
  EnterRoomPage();
}

// Both texts are built from the pending id before ForgetRoom runs. The page changes only if the
// player is looking at the room.
void LobbyClient::ForgetLostRoom(const std::string& why) {
  const std::string text = "Room " + std::to_string(room.PendingBattleId()) + " is gone: " + why + ".";
  AppendLog("not rejoining room " + std::to_string(room.PendingBattleId()) + ": " + why, false);
  Notify(2, "Room gone", text);
  room.ForgetRoom();
  if (ShownPage() == LobbyTab::Room) ShowPage(LobbyTab::Battles);
}

void LobbyClient::HandleDenied(const ProtocolLine& line) {
  lobbyState.loggedIn = false;
  // Skips "DENIED" and its space, 7 bytes: "DENIED Bad password" gives "Bad password", while a
  // bare "DENIED" gets the default text.
  const std::string reason = line.raw.size() > 7 ? line.raw.substr(7) : "server denied request";
  AppendLog("login/confirmation denied: " + reason, false);
  account.LoginDenied(reason);
}

void LobbyClient::HandleAgreement(const ProtocolLine& line) {
  AppendLog("server agreement received; wait for AGREEMENTEND, then press Confirm Code", false);
  // A line with no text still adds an empty one, which keeps the blank lines between paragraphs of
  // the terms.
  account.AddAgreementLine(line.raw.size() > 10 ? line.raw.substr(10) : "");
}

void LobbyClient::HandleAgreementEnd(const ProtocolLine&) {
  AppendLog("server agreement complete: enter the email verification code and press Confirm Code", false);
  account.CompleteAgreement();
  // The terms are read on the Login page, beside Confirm Code.
  ShowPage(LobbyTab::Login);
}

void LobbyClient::HandleRegistrationDenied(const ProtocolLine& line) {
  const std::string reason = line.raw.size() > 19 ? line.raw.substr(19) : "server refused registration";
  AppendLog("registration denied: " + reason, false);
  account.RegistrationDenied(reason);
  const std::string lower = AsciiLower(reason);
  // Matched in lower case: "Email address is required" raises the notice, while "Email already in
  // use" is only logged and kept as the denial reason.
  if (lower.find("email") != std::string::npos &&
      (lower.find("required") != std::string::npos || lower.find("must") != std::string::npos)) {
    Notify(3, "Email required", "This lobby server requires an email address to register.");
  }
}

void LobbyClient::HandleRegistrationAccepted(const ProtocolLine&) {
  account.RegistrationAccepted();
  StoreSettings();
  AppendLog("registration accepted: check your email for the verification code, then enter it and press Confirm Code",
            false);
  if (!lobbyState.loggedIn) Login();
}

// Handles two refusals: a chat line the server would not take, and a user info request it does not
// support or permit. Any other failure changes nothing here.
void LobbyClient::HandleFailed(const ProtocolLine& line) {
  if (std::string reason; ReadSayRefusal(TextAfterWords(line, 0), reason)) {
    RefuseOldestLine(reason);
    return;
  }
  const std::string lower = AsciiLower(line.raw);
  if (lower.find("getuserinfo") == std::string::npos) return;
  if (lower.find("unsupported by quillmere") == std::string::npos &&
      lower.find("permission denied") == std::string::npos && lower.find("not authorized") == std::string::npos) {
    return;
  }
  account.MarkRanksUnsupported();
  for (LobbyUser& user : lobbyState.users) {
    // Negative means the rank is unknown: -1 becomes 0, while a rank of 3 stays.
    if (user.rank < 0) user.rank = 0;
  }
  for (BattleMember& member : lobbyState.battleMembers) {
    if (member.rank < 0) member.rank = 0;
  }
  room.ZeroUnknownRanks();
  AppendLog("Quillmere does not expose user ranks; showing its default rank 0", false);
}

void LobbyClient::HandleServerMessage(const ProtocolLine& line) {
  const std::string text = TextAfterWords(line, 0);
  if (text.empty()) return;
  // Often the reason a request came to nothing ("A TLS connection is
  // required to host battles"): said where the player is, not only logged.
  AppendLog("server message: " + text, false);
  // The notice is cut to a byte limit and stays for 12 seconds; the log line above has the full
  // text.
  Notify(2, "Server message", text.substr(0, kShownServerMessageBytes), 12000);
}

// Being connected but not logged in does not count as a failure unless the account reports a
// problem.
bool LobbyClient::StatusIsFailure() const { return !lobbyState.connected || !account.Problem().empty(); }
