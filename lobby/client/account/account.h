#pragma once
// The account side of one connection: the server's greeting, the login,
// registration and agreement waiting for it, the user information asked
// for, and the automatic reconnect. Its state is private: readers for the
// view and the tests, and the changes the account rules make.

#include <string>
#include <unordered_set>
#include <vector>

namespace palvestrine {

class Account {
 public:
  // How often the channel list is asked for again (channels opened after the
  // login appear then).
  static constexpr double kChannelListSeconds = 60.0;
  // Agreement lines beyond this are dropped.
  static constexpr size_t kMaxAgreementLines = 4000;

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
  // The attempts made since the session dropped, and the server they go to.
  int ReconnectAttempts() const { return reconnectAttempts_; }
  const std::string& ReconnectServer() const { return reconnectServer_; }
  // Exact user names asked with GETUSERINFO on this connection.
  const std::unordered_set<std::string>& UserInfoRequested() const { return userInfoRequested_; }
  // The server said it does not tell user ranks.
  bool RanksUnsupported() const { return ranksUnsupported_; }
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

  // --- the connection and the queued actions -----------------------------------
  // A connection is opened by the player: a new greeting, users and ranks are
  // asked again, the last problem goes; the login is queued with credentials.
  void BeginConnect(bool hasCredentials);
  // A socket opened or closed: the next greeting is awaited.
  void ForgetHandshake() { handshakeSeen_ = false; }
  // The server greeted: which queued action goes now. At most one per
  // greeting; a login waits behind the others and is taken when it goes.
  enum class QueuedAction { None, Register, Confirm, Login };
  QueuedAction TakeGreeting();
  void SetLoginPending(bool pending) { loginPending_ = pending; }
  void SetRegistrationPending(bool pending) { registrationPending_ = pending; }
  void SetConfirmationPending(bool pending) { confirmationPending_ = pending; }
  // A registration (or confirmation) waits for the connection or the
  // greeting; it replaces a waiting confirmation (or registration).
  void QueueRegistration();
  void QueueConfirmation();
  // The field the player types the code into.
  std::string& VerificationCodeField() { return verificationCode_; }
  void SetVerificationCode(std::string code) { verificationCode_ = std::move(code); }
  // The connect failed: its reason is the problem, and a reconnect going on
  // tries again later.
  void NoteUnreachable(const std::string& problem, double now);

  // --- the server's answers ------------------------------------------------------
  // Logged in: nothing waits, no problem, no reconnect, no terms; the channel
  // list is asked again after a while.
  void LoginAccepted(double now);
  // The login or confirmation was denied for `reason`; trying the same
  // credentials again would be denied again, so the reconnect ends.
  void LoginDenied(const std::string& reason);
  void RegistrationDenied(const std::string& reason);
  // A success replaces the failure shown before it.
  void RegistrationAccepted();
  // One AGREEMENT line; a new agreement after a complete one replaces it.
  void AddAgreementLine(std::string line);
  // AGREEMENTEND: the terms are readable text.
  void CompleteAgreement();
  // The terms are gone (logged in, logged out).
  void ForgetAgreement();
  // The user's information is asked once per connection: true the first time.
  bool TakeUserInfoRequest(const std::string& name) { return userInfoRequested_.insert(name).second; }
  void MarkRanksUnsupported() { ranksUnsupported_ = true; }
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
  // The wait before attempt `attempt` (counted from 1).
  static double ReconnectDelay(int attempt);
  // The scheduled reconnect is due (and the session disconnected): it is
  // taken, so it fires once, and the login waits for the new greeting. A
  // server changed meanwhile (`server` differs) ends the attempts instead.
  bool TakeDueReconnect(double now, bool connected, const std::string& server = "");
  // A reconnect to `server` going on, its next attempt at `due`.
  void SetReconnect(bool reconnecting, const std::string& server, double due);
  // Logged in again, or denied: no more attempts.
  void EndReconnect();

  // Logged out: nothing waits for a greeting and no reconnect is due.
  void Reset();
  // Everything back to a new client's.
  void Clear() { *this = Account(); }

 private:
  bool handshakeSeen_ = false;
  bool loginPending_ = false;
  bool registrationPending_ = false;
  bool confirmationPending_ = false;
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
  bool agreementComplete_ = false;
  std::string agreementText_;
};

}  // namespace palvestrine
