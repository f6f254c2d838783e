// The server's answers to the greeting, the login, the registration and the
// agreement, and its refusals and messages.

#include <utility>

#include "framework/core/ascii_text.h"
#include "lobby/client/account/account.h"
#include "lobby/client/chat/chat.h"
#include "lobby/client/room/battle_room.h"
#include "lobby/session/chat_rules.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/server_line.h"

namespace palvestrine {

void Account::HandleTasServer(const ProtocolLine&) {
  handshakeSeen_ = true;
  if (registrationPending_) {
    Register();
  } else if (confirmationPending_) {
    ConfirmAgreement();
  } else if (loginPending_) {
    loginPending_ = false;
    Login();
  }
}

void Account::HandleAccepted(const ProtocolLine& line) {
  LobbyState& session = *wiring_.session;
  Settings& settings = *wiring_.settings;
  // The server accepts a login once: another ACCEPTED while logged in
  // answers nothing the client asked, so it sends and keeps nothing (each
  // answered would send the login's burst again, past the flood limit).
  if (session.loggedIn) {
    if (!std::exchange(extraAcceptLogged_, true))
      wiring_.services->Log("ACCEPTED ignored: already logged in as " + session.loginName);
    return;
  }
  extraAcceptLogged_ = false;
  session.loggedIn = true;
  session.loginName = line.args.empty() ? settings.username : line.args[0];
  settings.username = session.loginName;
  // A relogin of the same account keeps its chat and room; another starts
  // with nothing of the first.
  const bool another = !acceptedName_.empty() && acceptedName_ != session.loginName;
  acceptedName_ = session.loginName;
  if (another) {
    ForgetAccount();
    wiring_.anotherAccount();
  }
  LoginAccepted(wiring_.services->Now());
  ConfirmPassword(settings);
  wiring_.services->StoreSettings();
  wiring_.services->Send("MYSTATUS 0");
  wiring_.chat->JoinHomeAtLogin();
  wiring_.services->Send("CHANNELS");
  wiring_.afterLogin();
}

void Account::HandleDenied(const ProtocolLine& line) {
  std::string reason = TextAfterWords(line);
  if (reason.empty()) reason = "server denied request";
  // DENIED answers a login or a code; while logged in with no code sent it
  // answers nothing the client asked, and taken it would silence the chat of
  // a live connection.
  if (wiring_.session->loggedIn && !confirmationPending_) {
    wiring_.services->Log("DENIED ignored: already logged in as " + wiring_.session->loginName + " (" +
                          std::string(CutField(reason, 200)) + ")");
    return;
  }
  wiring_.session->loggedIn = false;
  wiring_.services->Log("login/confirmation denied: " + reason);
  LoginDenied(reason);
  // Said where the player is, as every other refusal.
  wiring_.services->Notify(3, "Login denied", reason);
}

void Account::HandleAgreement(const ProtocolLine& line) {
  wiring_.services->Log("server agreement received; wait for AGREEMENTEND, then press Confirm Code");
  termsOnConnection_ = true;
  AddAgreementLine(line.raw.size() > 10 ? line.raw.substr(10) : "");
}

void Account::HandleAgreementEnd(const ProtocolLine&) {
  wiring_.services->Log("server agreement complete: enter the email verification code and press Confirm Code");
  termsOnConnection_ = true;
  CompleteAgreement();
  if (AgreementCut())
    wiring_.services->Log("the server's agreement runs past " + AgreementBound() + "; the rest is not kept");
  // The terms are read on the Login page, beside Confirm Code; a player on
  // another page stays there and is told.
  if (wiring_.services->ShownPage() != LobbyTab::Login && !confirmationPending_)
    wiring_.services->Notify(2, "Terms to accept",
                             "The server asks you to accept its terms before you log in: read them on the Login page, "
                             "then enter the code from your e-mail and press Confirm Code.",
                             15000);
  // Confirm Code was pressed before the terms came up on this connection.
  if (confirmationPending_) ConfirmAgreement();
}

void Account::HandleRegistrationDenied(const ProtocolLine& line) {
  std::string reason = TextAfterWords(line);
  if (reason.empty()) reason = "server refused registration";
  wiring_.services->Log("registration denied: " + reason);
  registrationPending_ = false;
  registrationSent_ = false;
  problem_ = "registration denied: " + reason;
  const std::string lower = AsciiLower(reason);
  if (lower.find("email") != std::string::npos &&
      (lower.find("required") != std::string::npos || lower.find("must") != std::string::npos)) {
    wiring_.services->Notify(3, "Email required", "This lobby server requires an email address to register.", 7000);
    return;
  }
  wiring_.services->Notify(3, "Registration denied", reason);
}

void Account::HandleRegistrationAccepted(const ProtocolLine&) {
  // Only the answer to a registration sent on this connection logs in: each
  // unasked one would send a LOGIN (or open a connection) again.
  if (!std::exchange(registrationSent_, false)) {
    if (!std::exchange(unaskedRegistrationLogged_, true))
      wiring_.services->Log("REGISTRATIONACCEPTED ignored: no registration was sent on this connection");
    return;
  }
  // A success replaces the failure shown before it.
  registrationPending_ = false;
  problem_.clear();
  wiring_.services->StoreSettings();
  wiring_.services->Log(
      "registration accepted: check your email for the verification code, then enter it and press Confirm Code");
  if (!wiring_.session->loggedIn) Login();
}

void Account::HandleFailed(const ProtocolLine& line) {
  LineRoute route = LineRoute::Channel;
  if (std::string reason; ReadSayRefusal(TextAfterWords(line), route, reason)) {
    wiring_.chat->RefuseOldestLine(route, reason);
    return;
  }
  const std::string lower = AsciiLower(line.raw);
  if (lower.find("getuserinfo") == std::string::npos) return;
  if (lower.find("unsupported by quillmere") == std::string::npos &&
      lower.find("permission denied") == std::string::npos && lower.find("not authorized") == std::string::npos) {
    return;
  }
  ranksUnsupported_ = true;
  for (LobbyUser& user : wiring_.session->users) {
    if (user.rank < 0) user.rank = 0;
  }
  for (BattleMember& member : wiring_.session->battleMembers) {
    if (member.rank < 0) member.rank = 0;
  }
  wiring_.room->ZeroUnknownRanks();
  wiring_.services->Log("Quillmere does not expose user ranks; showing its default rank 0");
}

void Account::HandleServerMessage(const ProtocolLine& line) {
  const std::string text = TextAfterWords(line);
  if (text.empty()) return;
  // Often the reason a request came to nothing ("A TLS connection is
  // required to host battles"): said where the player is, not only logged.
  Announce("server message", "Server message", text, 12000);
}

void Account::HandleServerMessageBox(const ProtocolLine& line) {
  const std::string whole = TextAfterWords(line);
  const size_t tab = whole.find('\t');
  const std::string text = AsciiTrim(std::string_view(whole).substr(0, tab));
  const std::string link =
      tab == std::string::npos ? std::string() : AsciiTrim(std::string_view(whole).substr(tab + 1));
  if (text.empty() && link.empty()) return;
  // The address is shown, never opened: the player may copy it.
  Announce("server message box", "Server message", link.empty() ? text : text + "\n" + link, 20000);
}

void Account::HandleBroadcast(const ProtocolLine& line) {
  const std::string text = AsciiTrim(TextAfterWords(line));
  if (text.empty()) return;
  Announce("server broadcast", "Server broadcast", text, 12000);
}

void Account::Announce(const std::string& kind, const std::string& title, const std::string& text, int milliseconds) {
  wiring_.services->Log(kind + ": " + text);
  switch (announcements_.Admit(wiring_.services->Now())) {
    case Announcements::Turn::Shown:
      wiring_.services->Notify(2, title, std::string(CutField(text, kShownServerMessageBytes)), milliseconds);
      break;
    case Announcements::Turn::FirstHeld:
      wiring_.services->Notify(2, "More server messages",
                               "The server sends many messages: the further ones are on the Log page.", milliseconds);
      break;
    case Announcements::Turn::Held: break;
  }
}

}  // namespace palvestrine
