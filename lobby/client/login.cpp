// From a fresh connection to a logged-in session: the account actions, which
// queue themselves until the server's greeting, and the server's answers to
// login, registration and the agreement.

#include "lobby/client/lobby_client.h"
#include "lobby/session/agreement_text.h"
#include "lobby/session/chat_rules.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/server_line.h"

using namespace palvestrine;

bool LobbyClient::Connect() {
  SaveSettings(settings);
  account.handshakeSeen = false;
  account.userInfoRequested.clear();
  account.ranksUnsupported = false;
  account.problem.clear();
  if (!settings.username.empty() && HasPassword(settings)) account.loginPending = true;
  AppendLog("connecting to " + settings.server_host + ":" + std::to_string(settings.server_port), false);
  return connection.Connect(settings.server_host, settings.server_port);
}

void LobbyClient::Login() {
  if (lobbyState.loggedIn) {
    AppendLog("login ignored: already logged in as " + lobbyState.loginName, false);
  } else if (settings.username.empty()) {
    AppendLog("login blocked: username is empty", false);
  } else if (lobbyState.connected && account.handshakeSeen) {
    SaveSettings(settings);
    Send(BuildLoginCommand(settings));
  } else if (lobbyState.connected) {
    account.loginPending = true;
    AppendLog("login queued until server handshake", false);
  } else {
    account.loginPending = true;
    AppendLog("login queued until connected", false);
    connection.Connect(settings.server_host, settings.server_port);
  }
}

void LobbyClient::Register() {
  if (settings.username.empty()) {
    AppendLog("registration blocked: username is empty", false);
  } else if (!HasPassword(settings)) {
    AppendLog("registration blocked: password is empty", false);
  } else if (lobbyState.connected && account.handshakeSeen) {
    SaveSettings(settings);
    account.registrationPending = false;
    Send(BuildRegisterCommand(settings));
  } else if (lobbyState.connected) {
    account.registrationPending = true;
    account.confirmationPending = false;
    AppendLog("registration queued until server handshake", false);
  } else {
    account.registrationPending = true;
    account.confirmationPending = false;
    AppendLog("registration queued until connected", false);
    connection.Connect(settings.server_host, settings.server_port);
  }
}

void LobbyClient::ConfirmAgreement() {
  // An empty code is sent as it is: servers without e-mail verification send
  // none and expect CONFIRMAGREEMENT alone.
  if (!lobbyState.connected) {
    account.registrationPending = false;
    account.confirmationPending = true;
    AppendLog("confirmation queued until connected", false);
    connection.Connect(settings.server_host, settings.server_port);
  } else if (account.handshakeSeen) {
    account.confirmationPending = false;
    Send(BuildConfirmAgreementCommand(account.verificationCode));
  } else {
    account.registrationPending = false;
    account.confirmationPending = true;
    AppendLog("confirmation queued until server handshake", false);
  }
}

void LobbyClient::Logout() {
  account.Reset();
  room.Reset();
  progress.Reset();
  lobbyState.connected = false;
  lobbyState.loggedIn = false;
  lobbyState.battleMembers.clear();
  connection.Disconnect();
  AppendLog("logged out", false);
}

void LobbyClient::HandleTasServer(const ProtocolLine&) {
  account.handshakeSeen = true;
  // At most one queued action per greeting; a login waits behind the others.
  if (account.registrationPending) {
    Register();
  } else if (account.confirmationPending) {
    ConfirmAgreement();
  } else if (account.loginPending) {
    account.loginPending = false;
    Login();
  }
}

void LobbyClient::HandleAccepted(const ProtocolLine& line) {
  lobbyState.loggedIn = true;
  lobbyState.loginName = line.args.empty() ? settings.username : line.args[0];
  settings.username = lobbyState.loginName;
  account.registrationPending = false;
  account.confirmationPending = false;
  account.problem.clear();
  account.EndReconnect();
  account.ForgetAgreement();
  ConfirmPassword(settings);
  SaveSettings(settings);

  // The battle list fills again from the announcements that follow.
  lobbyState.battles.clear();
  battleList.Assign(lobbyState.battles);

  Send("MYSTATUS 0");
  Send(BuildJoinCommand("main"));
  Send("CHANNELS");
  account.channelListDue = Now() + Account::kChannelListSeconds;
  // Lines typed while the session was away wait for their channel's JOIN.
  for (LobbyChannel& channel : lobbyState.channels)
    if (!channel.waitingLines.empty() && channel.name != "main") JoinChatChannel(channel);

  // A room lost with the connection waits for its battle's announcement
  // (HandleBattleOpened); any other pending join goes now.
  if (room.pendingBattleId >= 0 && !room.rejoinPending) RejoinLostRoom();
}

void LobbyClient::RejoinLostRoom() {
  room.localReady = settings.last_ready;
  room.localSpectator = settings.last_spectator;
  room.statusRequestPending = true;
  if (room.pendingBattleId != settings.last_battle_id || settings.last_script_password.empty()) {
    settings.last_battle_id = room.pendingBattleId;
    settings.last_script_password = MakeScriptPassword();
    SaveSettings(settings);
  }
  Send(BuildJoinBattleCommand(room.pendingBattleId, "", settings.last_script_password));
  EnterRoomPage();
}

void LobbyClient::ForgetLostRoom(const std::string& why) {
  const std::string text = "Room " + std::to_string(room.pendingBattleId) + " is gone: " + why + ".";
  AppendLog("not rejoining room " + std::to_string(room.pendingBattleId) + ": " + why, false);
  Notify(2, "Room gone", text);
  room.Reset();
  lobbyState.battleMembers.clear();
  room.startRects.clear();
  autohost.Reset();
  if (ShownPage() == LobbyTab::Room) ShowPage(LobbyTab::Battles);
}

void LobbyClient::HandleDenied(const ProtocolLine& line) {
  lobbyState.loggedIn = false;
  account.confirmationPending = false;
  const std::string reason = line.raw.size() > 7 ? line.raw.substr(7) : "server denied request";
  AppendLog("login/confirmation denied: " + reason, false);
  account.problem = "login denied: " + reason;
  // Trying the same credentials again would be denied again.
  account.EndReconnect();
}

void LobbyClient::HandleAgreement(const ProtocolLine& line) {
  AppendLog("server agreement received; wait for AGREEMENTEND, then press Confirm Code", false);
  // A new agreement after a complete one replaces it.
  if (account.agreementComplete) account.ForgetAgreement();
  if (account.agreementLines.size() < Account::kMaxAgreementLines)
    account.agreementLines.push_back(line.raw.size() > 10 ? line.raw.substr(10) : "");
}

void LobbyClient::HandleAgreementEnd(const ProtocolLine&) {
  AppendLog("server agreement complete: enter the email verification code and press Confirm Code", false);
  account.agreementComplete = true;
  account.agreementText = AgreementPlainText(account.agreementLines);
  // The terms are read on the Login page, beside Confirm Code.
  ShowPage(LobbyTab::Login);
}

void LobbyClient::HandleRegistrationDenied(const ProtocolLine& line) {
  account.registrationPending = false;
  const std::string reason = line.raw.size() > 19 ? line.raw.substr(19) : "server refused registration";
  AppendLog("registration denied: " + reason, false);
  account.problem = "registration denied: " + reason;
  const std::string lower = AsciiLower(reason);
  if (lower.find("email") != std::string::npos &&
      (lower.find("required") != std::string::npos || lower.find("must") != std::string::npos)) {
    Notify(3, "Email required", "This lobby server requires an email address to register.");
  }
}

void LobbyClient::HandleRegistrationAccepted(const ProtocolLine&) {
  account.registrationPending = false;
  SaveSettings(settings);
  AppendLog("registration accepted: check your email for the verification code, then enter it and press Confirm Code",
            false);
  if (!lobbyState.loggedIn) Login();
}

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
  account.ranksUnsupported = true;
  for (LobbyUser& user : lobbyState.users) {
    if (user.rank < 0) user.rank = 0;
  }
  for (BattleMember& member : lobbyState.battleMembers) {
    if (member.rank < 0) member.rank = 0;
  }
  for (auto& [userName, member] : room.lastMemberByUser) {
    if (member.rank < 0) member.rank = 0;
  }
  AppendLog("Quillmere does not expose user ranks; showing its default rank 0", false);
}
