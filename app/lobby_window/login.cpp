// From a fresh connection to a logged-in session: the account actions, which
// queue themselves until the server's greeting, and the server's answers to
// login, registration and the agreement.

#include "app/lobby_window/palvestrine_window.h"
#include "lobby/session/lobby_helpers.h"

using namespace palvestrine;

// Starts a connection from the current settings, saving them first. The result tells how the
// connection attempt went, not whether a login followed.
bool PalvestrineWindow::Connect() {
  SaveSettings(client.settings);
  // The new connection has sent no greeting yet. If this stayed true from an earlier one, Login
  // and Register would send their commands too early instead of queueing.
  client.account.handshakeSeen = false;
  client.account.userInfoRequested.clear();
  client.account.ranksUnsupported = false;
  // With a name and a password stored, connecting also logs in: HandleTasServer finds this flag
  // when the greeting arrives.
  if (!client.settings.username.empty() && HasPassword(client.settings)) client.account.loginPending = true;
  AppendLog("connecting to " + client.settings.server_host + ":" + std::to_string(client.settings.server_port), false);
  return client.connection.Connect(client.settings.server_host, client.settings.server_port);
}

// The command goes out only when connected and greeted. Otherwise loginPending is left set, and
// HandleTasServer calls this again once the greeting has come, which then takes the sending
// branch.
void PalvestrineWindow::Login() {
  if (client.lobbyState.loggedIn) {
    AppendLog("login ignored: already logged in as " + client.lobbyState.loginName, false);
  } else if (client.settings.username.empty()) {
    AppendLog("login blocked: username is empty", false);
  } else if (client.lobbyState.connected && client.account.handshakeSeen) {
    SaveSettings(client.settings);
    Send(BuildLoginCommand(client.settings));
  } else if (client.lobbyState.connected) {
    client.account.loginPending = true;
    AppendLog("login queued until server handshake", false);
  } else {
    client.account.loginPending = true;
    AppendLog("login queued until connected", false);
    client.connection.Connect(client.settings.server_host, client.settings.server_port);
  }
}

// Works in the same three steps as Login: send when greeted, queue while waiting for the greeting,
// or queue and connect. The name and password are checked first, on the queued second run as well.
void PalvestrineWindow::Register() {
  if (client.settings.username.empty()) {
    AppendLog("registration blocked: username is empty", false);
  } else if (!HasPassword(client.settings)) {
    AppendLog("registration blocked: password is empty", false);
  } else if (client.lobbyState.connected && client.account.handshakeSeen) {
    SaveSettings(client.settings);
    // Cleared before sending, so that a later greeting does not register again.
    client.account.registrationPending = false;
    Send(BuildRegisterCommand(client.settings));
  } else if (client.lobbyState.connected) {
    client.account.registrationPending = true;
    // A queued registration and a queued confirmation replace each other: the latest request wins.
    // ConfirmAgreement clears registrationPending in the same way.
    client.account.confirmationPending = false;
    AppendLog("registration queued until server handshake", false);
  } else {
    client.account.registrationPending = true;
    client.account.confirmationPending = false;
    AppendLog("registration queued until connected", false);
    client.connection.Connect(client.settings.server_host, client.settings.server_port);
  }
}

void PalvestrineWindow::ConfirmAgreement() {
  // An empty code is sent as it is: servers without e-mail verification send
  // none and expect CONFIRMAGREEMENT alone.
  if (!client.lobbyState.connected) {
    client.account.registrationPending = false;
    client.account.confirmationPending = true;
    AppendLog("confirmation queued until connected", false);
    client.connection.Connect(client.settings.server_host, client.settings.server_port);
  } else if (client.account.handshakeSeen) {
    client.account.confirmationPending = false;
    Send(BuildConfirmAgreementCommand(client.account.verificationCode));
  } else {
    client.account.registrationPending = false;
    client.account.confirmationPending = true;
    AppendLog("confirmation queued until server handshake", false);
  }
}

void PalvestrineWindow::Logout() {
  client.account.Reset();
  client.room.Reset();
  client.progress.Reset();
  // Both flags must fall: with loggedIn still set, the next Login would stop at its "already
  // logged in" branch, and with connected set it would wait for a greeting instead of connecting.
  client.lobbyState.connected = false;
  client.lobbyState.loggedIn = false;
  client.lobbyState.battleMembers.clear();
  client.connection.Disconnect();
  AppendLog("logged out", false);
}

void PalvestrineWindow::HandleTasServer(const ProtocolLine&) {
  // Set before the queued action runs, because Register, ConfirmAgreement and Login test it;
  // otherwise they would only queue themselves again.
  client.account.handshakeSeen = true;
  // At most one queued action per greeting; a login waits behind the others.
  if (client.account.registrationPending) {
    Register();
  } else if (client.account.confirmationPending) {
    ConfirmAgreement();
  } else if (client.account.loginPending) {
    // Login does not clear this flag when it sends, unlike the other two actions with theirs, so
    // it is cleared here.
    client.account.loginPending = false;
    Login();
  }
}

void PalvestrineWindow::HandleAccepted(const ProtocolLine& line) {
  client.lobbyState.loggedIn = true;
  // The server's form of the name wins over the typed one and is saved as the username. An answer
  // without arguments leaves the typed name in use.
  client.lobbyState.loginName = line.args.empty() ? client.settings.username : line.args[0];
  client.settings.username = client.lobbyState.loginName;
  client.account.registrationPending = false;
  client.account.confirmationPending = false;
  SaveSettings(client.settings);

  // The battle list fills again from the announcements that follow.
  client.lobbyState.battles.clear();
  // Passes the emptied list on, so that battleList does not keep the rows of the previous session.
  client.battleList.Assign(client.lobbyState.battles);

  Send("MYSTATUS 0");
  Send(BuildJoinCommand("main"));
  Send("CHANNELS");

  // A battle chosen before the login is joined now. A negative id means none is waiting; 0 counts
  // as a battle.
  if (client.room.pendingBattleId >= 0) {
    client.room.localReady = client.settings.last_ready;
    client.room.localSpectator = client.settings.last_spectator;
    client.room.statusRequestPending = true;
    // The script password is kept when the same battle is joined again. With last_battle_id 12, a
    // pending 12 reuses the stored password, while a pending 15 gets a new one, saved before the
    // join command is sent.
    if (client.room.pendingBattleId != client.settings.last_battle_id || client.settings.last_script_password.empty()) {
      client.settings.last_battle_id = client.room.pendingBattleId;
      client.settings.last_script_password = MakeScriptPassword();
      SaveSettings(client.settings);
    }
    Send(BuildJoinBattleCommand(client.room.pendingBattleId, "", client.settings.last_script_password));
    SwitchToRoomPage();
  }
}

void PalvestrineWindow::HandleDenied(const ProtocolLine& line) {
  client.lobbyState.loggedIn = false;
  client.account.confirmationPending = false;
  // "DENIED " is 7 characters, so "DENIED Bad password" gives "Bad password". A bare "DENIED" has
  // only 6 and gets the fallback text.
  const std::string reason = line.raw.size() > 7 ? line.raw.substr(7) : "server denied request";
  AppendLog("login/confirmation denied: " + reason, false);
}

void PalvestrineWindow::HandleAgreement(const ProtocolLine&) {
  // Nothing is sent in answer: the agreement is confirmed only when ConfirmAgreement runs.
  AppendLog("server agreement received; wait for AGREEMENTEND, then press Confirm Code", false);
}

void PalvestrineWindow::HandleAgreementEnd(const ProtocolLine&) {
  AppendLog("server agreement complete: enter the email verification code and press Confirm Code", false);
}

void PalvestrineWindow::HandleRegistrationDenied(const ProtocolLine& line) {
  client.account.registrationPending = false;
  // "REGISTRATIONDENIED " is 19 characters; what follows is the server's reason.
  const std::string reason = line.raw.size() > 19 ? line.raw.substr(19) : "server refused registration";
  AppendLog("registration denied: " + reason, false);
  const std::string lower = AsciiLower(reason);
  // The hint needs "email" together with "required" or "must", in either order. "Email address
  // required" matches, while "Email already in use" stays a log line only.
  if (lower.find("email") != std::string::npos &&
      (lower.find("required") != std::string::npos || lower.find("must") != std::string::npos)) {
    Notify(3, "Email required", "This lobby server requires an email address to register.");
  }
}

void PalvestrineWindow::HandleRegistrationAccepted(const ProtocolLine&) {
  client.account.registrationPending = false;
  SaveSettings(client.settings);
  AppendLog("registration accepted: check your email for the verification code, then enter it and press Confirm Code",
            false);
  // The check spares a user who is already logged in the "login ignored" line.
  if (!client.lobbyState.loggedIn) Login();
}

// Acts only on a refused user info request: the line must name getuserinfo and carry one of three
// refusal texts. Other failures leave the ranks untouched.
void PalvestrineWindow::HandleFailed(const ProtocolLine& line) {
  const std::string lower = AsciiLower(line.raw);
  if (lower.find("getuserinfo") == std::string::npos) return;
  if (lower.find("unsupported by quillmere") == std::string::npos &&
      lower.find("permission denied") == std::string::npos && lower.find("not authorized") == std::string::npos) {
    return;
  }
  // Stays set until Connect clears it, so a different server is asked afresh.
  client.account.ranksUnsupported = true;
  // A negative rank stands for one not yet known: -1 becomes 0, while a known 3 stays. Users,
  // battle members and the room's remembered members each hold their own rank, so all three are
  // walked.
  for (LobbyUser& user : client.lobbyState.users) {
    if (user.rank < 0) user.rank = 0;
  }
  for (BattleMember& member : client.lobbyState.battleMembers) {
    if (member.rank < 0) member.rank = 0;
  }
  for (auto& [userName, member] : client.room.lastMemberByUser) {
    if (member.rank < 0) member.rank = 0;
  }
  AppendLog("Quillmere does not expose user ranks; showing its default rank 0", false);
}
