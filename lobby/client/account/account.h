#pragma once
// The account side of one connection: the server's greeting, the login,
// registration and agreement waiting for it, the user information asked
// for, and the automatic reconnect. Its state is private: readers for the
// view and the tests, and the changes the account rules make. The player's
// actions (account_actions.cpp) and the server's answers (account_lines.cpp)
// reach the rest of the client only through its Wiring.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "lobby/client/account/announcements.h"
#include "lobby/client/account/connection_trust.h"
#include "lobby/client/services/client_services.h"
#include "lobby/client/services/lobby_tab.h"
#include "lobby/session/field_bounds.h"
#include "lobby/session/lobby_state.h"
#include "lobby/session/protocol.h"
#include "lobby/session/settings.h"

namespace palvestrine {

class BattleRoom;
class Chat;
class LobbyConnection;

class Account {
 public:
  // What the account takes from the client that holds it, handed over once
  // when the client is made: the shared services, the concerns it calls and
  // what the client does after a login and a logout.
  struct Wiring {
    ClientServices* services = nullptr;
    // The session's connected and logged-in flags, login name, server and
    // users; the stored credentials and server.
    LobbyState* session = nullptr;
    Settings* settings = nullptr;
    // The connection the account opens and closes.
    LobbyConnection* connection = nullptr;
    // The room: read for the status text (the room joined or to rejoin);
    // its unknown ranks become 0 when the server tells no ranks.
    BattleRoom* room = nullptr;
    // The chat, whose oldest unanswered line the server may refuse.
    Chat* chat = nullptr;
    // Logged in: the battle list, the channels and a lost room come back.
    std::function<void()> afterLogin;
    // Logged out: the room and the downloads' progress go.
    std::function<void()> afterLogout;
    // Logged in as another account than the last login of this run: what
    // the first one said, typed and joined goes (before afterLogin).
    std::function<void()> anotherAccount;
  };

  Account() = default;
  explicit Account(Wiring wiring) : wiring_(std::move(wiring)) {}

  // How often the channel list is asked for again (channels opened after the
  // login appear then).
  static constexpr double kChannelListSeconds = 60.0;
  // The terms are kept to this many lines and bytes of text; the rest is
  // dropped and the terms shown say so. Real terms are a few KiB.
  static constexpr size_t kMaxAgreementLines = 4000;
  static constexpr size_t kMaxAgreementBytes = 128 << 10;
  // Those bounds in words, as the terms shown and the log say them.
  static std::string AgreementBound();

  // --- readers --------------------------------------------------------------
  // The server greeted this connection (TASSERVER).
  bool HandshakeSeen() const { return handshakeSeen_; }
  // Sent once connected and greeted.
  bool LoginPending() const { return loginPending_; }
  bool RegistrationPending() const { return registrationPending_; }
  bool ConfirmationPending() const { return confirmationPending_; }
  // The e-mail verification code as typed.
  const std::string& VerificationCode() const { return verificationCode_; }
  // When the automatic reconnect fires; 0 none.
  double ReconnectDue() const { return reconnectDue_; }
  // A dropped session is being brought back: attempts go on until a login
  // is accepted or denied, the player logs out or the server is changed.
  bool Reconnecting() const { return reconnecting_; }
  // Exact user names asked with GETUSERINFO on this connection.
  const std::unordered_set<std::string>& UserInfoRequested() const { return userInfoRequested_; }
  // The server said it does not tell user ranks.
  bool RanksUnsupported() const { return ranksUnsupported_; }
  // The protocol log's count of lines appended when the last LOGIN was
  // sent: the lines from there on are that login's.
  uint64_t LoginLogMark() const { return loginLogMark_; }
  // Why the last connection, login or registration failed, in the player's
  // words; the Login page's status line shows it until the next try.
  const std::string& Problem() const { return problem_; }
  // When the channel list is asked for again; 0 none.
  double ChannelListDue() const { return channelListDue_; }
  // The server's terms as their AGREEMENT lines arrive, and their readable
  // text once AGREEMENTEND has come: the Login page shows it until the login
  // is accepted.
  const std::vector<std::string>& AgreementLines() const { return agreementLines_; }
  bool AgreementComplete() const { return agreementComplete_; }
  const std::string& AgreementText() const { return agreementText_; }
  // The terms ran past their bounds; the rest was not kept.
  bool AgreementCut() const { return agreementCut_; }

  // --- the connection's security (connection_security.cpp) -------------------------
  // What the last connection's security came to and the questions it asks.
  const ConnectionTrust& Trust() const { return trust_; }
  // The server chosen now, as the trust file names it.
  std::string TrustKey() const;
  // A new connection is judged before any of its lines is read: a refused
  // one (a changed certificate, no TLS without the player's leave) is
  // closed, the reconnect ends, and the Login page asks.
  void JudgeConnection(const ConnectionSecurity* security);
  // The Login page's two questions, each open only while the last
  // connection to the server chosen now was refused for its reason and the
  // player has neither answered nor opened another connection since.
  bool MayAcceptCertificate() const;
  bool MayLoginWithoutTls() const;
  // The player's yes to them: the new certificate is kept, or the server may
  // be logged in to without TLS; the connection is opened again. Nothing
  // while its question is not open.
  void AcceptNewCertificate();
  void LoginWithoutTls();

  // --- the connection and the queued actions -----------------------------------
  // A socket opened or closed: the next greeting is awaited, and terms the
  // server brought up on the old one do not count on the new one.
  void ForgetHandshake() {
    handshakeSeen_ = false;
    termsOnConnection_ = false;
    registrationSent_ = false;
    unaskedRegistrationLogged_ = false;
  }
  // The code as the player typed it.
  void SetVerificationCode(std::string code) { verificationCode_ = std::move(code); }

  // --- the server's answers ------------------------------------------------------
  // Logged in: nothing waits, no problem, no reconnect, no terms; the channel
  // list is asked again after a while.
  void LoginAccepted(double now);
  // The login or confirmation was denied for `reason`; trying the same
  // credentials again would be denied again, so the reconnect ends.
  void LoginDenied(const std::string& reason);
  // One AGREEMENT line; a new agreement after a complete one replaces it.
  void AddAgreementLine(std::string line);
  // AGREEMENTEND: the terms are readable text.
  void CompleteAgreement();
  // The user's information is asked once per connection: true the first time.
  // At most kMaxUsers names are asked for on one connection.
  bool TakeUserInfoRequest(const std::string& name) {
    return userInfoRequested_.size() < kMaxUsers && userInfoRequested_.insert(name).second;
  }
  // The channel list is due again while logged in: taken, the next one
  // scheduled.
  bool TakeDueChannelList(double now, bool loggedIn);

  // --- the reconnect -------------------------------------------------------------
  // A session that was logged in with stored credentials reconnects 2 s
  // after it dropped to `server` ("host:port"): the login is queued for the
  // new greeting. Nothing when a reconnect is already due or going on. True
  // when one was scheduled.
  bool ScheduleReconnect(bool hadCredentials, double now, const std::string& server = "");
  // An attempt failed (the connect, or the connection before the login):
  // the next one waits 2, 4, 8, 16, then 30 s. True when one was scheduled.
  bool RetryReconnect(double now);
  // The scheduled reconnect is due (and the session disconnected): it is
  // taken, so it fires once, and the login waits for the new greeting. A
  // server changed meanwhile (`server` differs) ends the attempts instead.
  bool TakeDueReconnect(double now, bool connected, const std::string& server = "");
  // Logged out: nothing waits for a greeting and no reconnect is due.
  void Reset();
  // Everything back to a new client's; the wiring stays.
  void Clear();

  // --- the player's actions (account_actions.cpp) --------------------------------
  // What each may be used in. Connect opens a connection: not while one is
  // open (a second would drop the session and its room). Login and Register
  // speak for an account: not while one is logged in. Either may once the
  // server address changed since the connection opened (the old one is
  // closed first).
  bool MayConnect() const;
  bool MayLogin() const;
  // Saves the settings and connects: a new greeting, users and ranks are
  // asked again, the last problem goes; the login is queued with credentials.
  bool Connect();
  void Login();
  void Register();
  // Sends the verification code; with none it sends CONFIRMAGREEMENT alone
  // (servers without e-mail verification expect that; one that wants a code
  // refuses and its reason is logged). A server takes it only on a
  // connection whose login brought its terms up: on any other (a new one,
  // or one the server dropped and the client opened again) the login goes
  // first and the code follows the terms (AGREEMENTEND). Without the user
  // name and password the Login page says what to do.
  void ConfirmAgreement();
  // Forgets every pending request and the room, and closes the connection.
  void Logout();
  // Stored credentials: the login waits for the greeting of a connection
  // opened at once.
  void AutoConnect();
  // "host:port".
  std::string ServerAddressText() const;
  // A typed or pasted address ("[scheme://]host[:port][/path]") becomes the
  // server host and port of the settings and the session; not saved.
  void ApplyServerAddress(const std::string& text);
  // The Login page's host and port fields as typed, each taken by the
  // settings and the session at once; saved by the next connect or login.
  // The host is kept as typed, an empty one too. The port's digits are
  // clamped to 65535; a text that is no number (an emptied field) makes it 0.
  void SetServerHost(std::string host);
  void SetServerPort(std::string_view digits);
  // The credentials fields as typed (credentials.cpp): the user name is the
  // session's login name too; the password is kept only as its digest,
  // saved once the server accepted it; the e-mail is for a registration.
  void SetUserName(std::string name);
  void SetTypedPassword(std::string_view password);
  void SetRegistrationEmail(std::string email);
  // One of the two server presets (0 the community's server, 1 the game's);
  // saved, not reconnected.
  void ApplyServerPreset(int index);
  // A failed connect becomes the problem, for the Login page, and a
  // reconnect going on tries again later.
  void NoteConnectionError(const std::string& text);
  // The due reconnect opens the connection again.
  void PumpReconnect();
  std::string ConnectionStatusText() const;
  // The status says a failure (drawn in the failure colour): disconnected,
  // or the last connection, login or registration failed.
  bool StatusIsFailure() const;
  // True when connected and logged in; otherwise logs "<action> blocked: ...".
  bool RequireLoggedIn(const std::string& action) const;

  // --- the server's lines (account_lines.cpp) -------------------------------------
  // The greeting takes at most one queued action: a registration, else a
  // confirmation, else the login; a login behind another waits for a later
  // greeting.
  void HandleTasServer(const ProtocolLine& line);
  void HandleAccepted(const ProtocolLine& line);
  void HandleDenied(const ProtocolLine& line);
  void HandleAgreement(const ProtocolLine& line);
  void HandleAgreementEnd(const ProtocolLine& line);
  void HandleRegistrationDenied(const ProtocolLine& line);
  void HandleRegistrationAccepted(const ProtocolLine& line);
  void HandleFailed(const ProtocolLine& line);
  // A message from the server's staff or software: logged and notified.
  void HandleServerMessage(const ProtocolLine& line);
  // A message box (a text, then after a tab an address it may name) and a
  // broadcast to every user: logged and notified the same way.
  void HandleServerMessageBox(const ProtocolLine& line);
  void HandleBroadcast(const ProtocolLine& line);
  static constexpr size_t kShownServerMessageBytes = 400;

 private:
  // The terms are gone (logged in, logged out).
  void ForgetAgreement();
  // Another account logged in: what was the first one's goes (the server
  // messages' notifications counted against it, its verification code).
  void ForgetAccount();
  // An announcement from the server: logged whole, notified within the
  // announcements' bound.
  void Announce(const std::string& kind, const std::string& title, const std::string& text, int milliseconds);
  // Logged in again, denied, or refused for its security: no more attempts.
  void EndReconnect();
  // A registration (or confirmation) waits for the connection, opened for
  // it, or the greeting, in place of a waiting confirmation (registration).
  void QueueForGreeting(bool registration);
  // Connects to the server of the settings, remembered as the connection's.
  bool OpenConnection();
  // A server address changed while connected: the old connection is closed
  // (logged out) before an account action speaks to the new one.
  void LeaveChangedServer();
  // Connected to another server than the settings now name.
  bool ServerChanged() const;

  Wiring wiring_;
  std::string connectedServer_;
  ConnectionTrust trust_;
  // The name the last login of this run was accepted under.
  std::string acceptedName_;
  // An ACCEPTED while logged in was logged as ignored (once a login).
  bool extraAcceptLogged_ = false;
  uint64_t loginLogMark_ = 0;
  bool handshakeSeen_ = false;
  bool loginPending_ = false;
  bool registrationPending_ = false;
  // A REGISTER went on this connection and its answer has not come: only
  // then is a REGISTRATIONACCEPTED the answer to one.
  bool registrationSent_ = false;
  // One that was not was logged as ignored (once a connection).
  bool unaskedRegistrationLogged_ = false;
  bool confirmationPending_ = false;
  // The server brought its terms up on this connection (a login answered
  // with AGREEMENT): only then does it take a confirmation.
  bool termsOnConnection_ = false;
  std::string verificationCode_;
  double reconnectDue_ = 0.0;
  bool reconnecting_ = false;
  int reconnectAttempts_ = 0;
  std::string reconnectServer_;
  std::unordered_set<std::string> userInfoRequested_;
  bool ranksUnsupported_ = false;
  std::string problem_;
  double channelListDue_ = 0.0;
  std::vector<std::string> agreementLines_;
  size_t agreementBytes_ = 0;
  bool agreementCut_ = false;
  bool agreementComplete_ = false;
  std::string agreementText_;
  Announcements announcements_;
};

}  // namespace palvestrine
