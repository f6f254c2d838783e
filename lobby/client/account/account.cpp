/*
 * Holds the account's state changes that need nothing from the Wiring: login results, the
 * agreement text, the channel list timer and the reconnect series. Times are passed in as seconds,
 * and a due time of 0 means that nothing is scheduled. A reconnect passes from ScheduleReconnect
 * to TakeDueReconnect, then through RetryReconnect after each failure until EndReconnect.
 * Agreement lines gather under two caps until CompleteAgreement turns them into text.
 */
#include "lobby/client/account/account.h"

#include <algorithm>

#include "lobby/session/agreement_text.h"
#include "lobby/session/field_bounds.h"

namespace palvestrine {

namespace {

// The wait before reconnect attempt `attempt` (counted from 1): 2, 4, 8,
// 16 s, so a quick restart is met soon; then every 30 s.
double ReconnectDelaySeconds(int attempt) {
  return attempt >= 5 ? 30.0 : static_cast<double>(1 << std::max(attempt, 1));
}

}  // namespace

void Account::LoginAccepted(double now) {
  registrationPending_ = false;
  confirmationPending_ = false;
  problem_.clear();
  EndReconnect();
  ForgetAgreement();
  channelListDue_ = now + kChannelListSeconds;
}

void Account::LoginDenied(const std::string& reason) {
  confirmationPending_ = false;
  problem_ = "login denied: " + reason;
  EndReconnect();
}

void Account::AddAgreementLine(std::string line) {
  if (agreementComplete_) ForgetAgreement();
  if (agreementCut_) return;
  // The unsigned subtraction relies on agreementBytes_ never passing the cap. With 131000 of
  // 131072 bytes held, room is 72, so a 100-byte line is cut to fit and every later line is
  // dropped.
  const size_t room = kMaxAgreementBytes - agreementBytes_;
  if (agreementLines_.size() >= kMaxAgreementLines || line.size() > room) {
    agreementCut_ = true;
    if (agreementLines_.size() >= kMaxAgreementLines || room == 0) return;
    line = std::string(CutField(line, room));
  }
  agreementBytes_ += line.size();
  agreementLines_.push_back(std::move(line));
}

void Account::CompleteAgreement() {
  agreementComplete_ = true;
  agreementText_ = AgreementPlainText(agreementLines_);
  if (agreementCut_)
    agreementText_ =
        "The server's terms run past " + AgreementBound() + ": only their beginning is shown.\n\n" + agreementText_;
}

std::string Account::AgreementBound() {
  return std::to_string(kMaxAgreementLines) + " lines or " + std::to_string(kMaxAgreementBytes >> 10) + " KiB";
}

void Account::ForgetAgreement() {
  agreementLines_.clear();
  agreementBytes_ = 0;
  agreementCut_ = false;
  agreementComplete_ = false;
  agreementText_.clear();
}

void Account::ForgetAccount() {
  announcements_ = {};
  verificationCode_.clear();
}

bool Account::TakeDueChannelList(double now, bool loggedIn) {
  if (!loggedIn || channelListDue_ <= 0 || now < channelListDue_) return false;
  // Counted from now and not from the old due time, so a late call yields one request: due at 60
  // but taken at 200, the next is due at 260.
  channelListDue_ = now + kChannelListSeconds;
  return true;
}

bool Account::ScheduleReconnect(bool hadCredentials, double now, const std::string& server) {
  if (!hadCredentials || reconnectDue_ > 0 || reconnecting_) return false;
  reconnecting_ = true;
  reconnectAttempts_ = 0;
  reconnectServer_ = server;
  loginPending_ = true;
  reconnectDue_ = now + ReconnectDelaySeconds(1);
  return true;
}

bool Account::RetryReconnect(double now) {
  if (!reconnecting_ || reconnectDue_ > 0) return false;
  loginPending_ = true;
  reconnectDue_ = now + ReconnectDelaySeconds(reconnectAttempts_ + 1);
  return true;
}

bool Account::TakeDueReconnect(double now, bool connected, const std::string& server) {
  if (reconnectDue_ <= 0 || now < reconnectDue_ || connected) return false;
  if (reconnecting_ && server != reconnectServer_) {
    EndReconnect();
    return false;
  }
  reconnectDue_ = 0.0;
  // Counted when taken, so the next RetryReconnect waits longer: after the first attempt it asks
  // for the delay of attempt 2, which is 4 s.
  ++reconnectAttempts_;
  loginPending_ = true;
  handshakeSeen_ = false;
  return true;
}

void Account::EndReconnect() {
  reconnecting_ = false;
  reconnectAttempts_ = 0;
  reconnectDue_ = 0.0;
}

void Account::Reset() {
  EndReconnect();
  loginPending_ = false;
  registrationPending_ = false;
  confirmationPending_ = false;
  ForgetHandshake();
  problem_.clear();
  channelListDue_ = 0.0;
  ForgetAgreement();
}

void Account::Clear() {
  // The assignment below replaces every member, so the wiring has to be moved out first and put
  // back afterwards.
  Wiring wiring = std::move(wiring_);
  *this = Account();
  wiring_ = std::move(wiring);
}

}  // namespace palvestrine
