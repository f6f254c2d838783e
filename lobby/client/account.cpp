/*
 * Runs the reconnect timer as a small state machine over the public fields of Account.
 * ScheduleReconnect starts a series, TakeDueReconnect consumes the due time and counts the
 * attempt, and RetryReconnect sets a longer wait once that attempt has failed. EndReconnect stops
 * the series, and Reset builds on it to clear the other pending state too.
 */
#include "lobby/client/account.h"

#include <algorithm>

namespace palvestrine {

bool Account::ScheduleReconnect(bool hadCredentials, double now, const std::string& server) {
  if (!hadCredentials || reconnectDue > 0 || reconnecting) return false;
  reconnecting = true;
  reconnectAttempts = 0;
  reconnectServer = server;
  loginPending = true;
  reconnectDue = now + ReconnectDelay(1);
  return true;
}

bool Account::RetryReconnect(double now) {
  if (!reconnecting || reconnectDue > 0) return false;
  loginPending = true;
  reconnectDue = now + ReconnectDelay(reconnectAttempts + 1);
  return true;
}

double Account::ReconnectDelay(int attempt) {
  // 2, 4, 8, 16 s: a quick restart is met soon; then every 30 s.
  return attempt >= 5 ? 30.0 : static_cast<double>(1 << std::max(attempt, 1));
}

bool Account::TakeDueReconnect(double now, bool connected, const std::string& server) {
  if (reconnectDue <= 0 || now < reconnectDue || connected) return false;
  // Credentials queued for one server must not follow the player to another, so the addresses have
  // to match exactly.
  if (reconnecting && server != reconnectServer) {
    EndReconnect();
    return false;
  }
  reconnectDue = 0.0;
  ++reconnectAttempts;
  loginPending = true;
  handshakeSeen = false;
  return true;
}

void Account::EndReconnect() {
  reconnecting = false;
  reconnectAttempts = 0;
  reconnectDue = 0.0;
}

void Account::Reset() {
  EndReconnect();
  loginPending = false;
  registrationPending = false;
  confirmationPending = false;
  handshakeSeen = false;
  problem.clear();
  channelListDue = 0.0;
  ForgetAgreement();
}

void Account::ForgetAgreement() {
  agreementLines.clear();
  agreementComplete = false;
  agreementText.clear();
}

}  // namespace palvestrine
