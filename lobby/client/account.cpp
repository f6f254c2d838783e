#include "lobby/client/account.h"

namespace palvestrine {

bool Account::ScheduleReconnect(bool hadCredentials, double now) {
  if (!hadCredentials || reconnectDue > 0) return false;
  loginPending = true;
  reconnectDue = now + 2.0;
  return true;
}

bool Account::TakeDueReconnect(double now, bool connected) {
  if (reconnectDue <= 0 || now < reconnectDue || connected) return false;
  reconnectDue = 0.0;
  loginPending = true;
  handshakeSeen = false;
  return true;
}

void Account::Reset() {
  reconnectDue = 0.0;
  loginPending = false;
  registrationPending = false;
  confirmationPending = false;
  handshakeSeen = false;
}

}  // namespace palvestrine
