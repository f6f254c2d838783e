#pragma once
// The account side of one connection: the server's greeting, the login,
// registration and agreement waiting for it, the user information asked
// for, and the automatic reconnect.

#include <string>
#include <unordered_set>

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
  // Exact user names asked with GETUSERINFO on this connection.
  std::unordered_set<std::string> userInfoRequested;
  bool ranksUnsupported = false;

  // A session that was logged in with stored credentials reconnects 2 s
  // after it dropped: the login is queued for the new greeting. Nothing
  // when a reconnect is already due. True when one was scheduled.
  bool ScheduleReconnect(bool hadCredentials, double now);
  // The scheduled reconnect is due (and the session disconnected): it is
  // taken, so it fires once, and the login waits for the new greeting.
  bool TakeDueReconnect(double now, bool connected);
  // Logged out: nothing waits for a greeting and no reconnect is due.
  void Reset();
};

}  // namespace palvestrine
