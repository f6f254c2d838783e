#pragma once
// The account side of one connection: the server's greeting, the login,
// registration and agreement waiting for it, the user information asked
// for, and the automatic reconnect.

#include <string>
#include <unordered_set>
#include <vector>

namespace palvestrine {

struct Account {
  // The server greeted this connection (TASSERVER).
  bool handshakeSeen = false;
  // Sent once connected and greeted.
  bool loginPending = false;
  bool registrationPending = false;
  bool confirmationPending = false;
  // The e-mail verification code as typed.
  std::string verificationCode;
  // When the automatic reconnect fires; 0 none.
  double reconnectDue = 0.0;
  // A dropped session is being brought back: attempts go on until a login
  // is accepted or denied, the player logs out or the server is changed.
  bool reconnecting = false;
  // The attempts made since the session dropped, and the server they go to.
  int reconnectAttempts = 0;
  std::string reconnectServer;
  // Exact user names asked with GETUSERINFO on this connection.
  std::unordered_set<std::string> userInfoRequested;
  bool ranksUnsupported = false;
  // Why the last connection, login or registration failed, in the player's
  // words; the Login page's status line shows it until the next try.
  std::string problem;
  // When the channel list is asked for again (channels opened after the
  // login appear then); 0 none.
  double channelListDue = 0.0;
  static constexpr double kChannelListSeconds = 60.0;
  // The server's terms as their AGREEMENT lines arrive, and their readable
  // text once AGREEMENTEND has come: the Login page shows it until the login
  // is accepted. Lines beyond the cap are dropped.
  std::vector<std::string> agreementLines;
  bool agreementComplete = false;
  std::string agreementText;
  static constexpr size_t kMaxAgreementLines = 4000;
  // The terms are gone (logged in, logged out).
  void ForgetAgreement();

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
  // Logged in again, or denied: no more attempts.
  void EndReconnect();
  // Logged out: nothing waits for a greeting and no reconnect is due.
  void Reset();
};

}  // namespace palvestrine
