#include "lobby/client/account/account.h"

#include <algorithm>

#include "lobby/session/agreement_text.h"

namespace palvestrine {

Account::QueuedAction Account::TakeGreeting() {
  handshakeSeen_ = true;
  if (registrationPending_) return QueuedAction::Register;
  if (confirmationPending_) return QueuedAction::Confirm;
  if (!loginPending_) return QueuedAction::None;
  loginPending_ = false;
  return QueuedAction::Login;
}

void Account::QueueRegistration() {
  registrationPending_ = true;
  confirmationPending_ = false;
}

void Account::QueueConfirmation() {
  registrationPending_ = false;
  confirmationPending_ = true;
}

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
  if (agreementLines_.size() < kMaxAgreementLines) agreementLines_.push_back(std::move(line));
}

void Account::CompleteAgreement() {
  agreementComplete_ = true;
  agreementText_ = AgreementPlainText(agreementLines_);
}

void Account::ForgetAgreement() {
  agreementLines_.clear();
  agreementComplete_ = false;
  agreementText_.clear();
}

bool Account::TakeDueChannelList(double now, bool loggedIn) {
  if (!loggedIn || channelListDue_ <= 0 || now < channelListDue_) return false;
  channelListDue_ = now + kChannelListSeconds;
  return true;
}

bool Account::ScheduleReconnect(bool hadCredentials, double now, const std::string& server) {
  if (!hadCredentials || reconnectDue_ > 0 || reconnecting_) return false;
  reconnecting_ = true;
  reconnectAttempts_ = 0;
  reconnectServer_ = server;
  loginPending_ = true;
  reconnectDue_ = now + ReconnectDelay(1);
  return true;
}

bool Account::RetryReconnect(double now) {
  if (!reconnecting_ || reconnectDue_ > 0) return false;
  loginPending_ = true;
  reconnectDue_ = now + ReconnectDelay(reconnectAttempts_ + 1);
  return true;
}

double Account::ReconnectDelay(int attempt) {
  // 2, 4, 8, 16 s: a quick restart is met soon; then every 30 s.
  return attempt >= 5 ? 30.0 : static_cast<double>(1 << std::max(attempt, 1));
}

bool Account::TakeDueReconnect(double now, bool connected, const std::string& server) {
  if (reconnectDue_ <= 0 || now < reconnectDue_ || connected) return false;
  if (reconnecting_ && server != reconnectServer_) {
    EndReconnect();
    return false;
  }
  reconnectDue_ = 0.0;
  ++reconnectAttempts_;
  loginPending_ = true;
  handshakeSeen_ = false;
  return true;
}

void Account::SetReconnect(bool reconnecting, const std::string& server, double due) {
  reconnecting_ = reconnecting;
  reconnectServer_ = server;
  reconnectDue_ = due;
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
  handshakeSeen_ = false;
  problem_.clear();
  channelListDue_ = 0.0;
  ForgetAgreement();
}

void Account::Clear() {
  Wiring wiring = std::move(wiring_);
  *this = Account();
  wiring_ = std::move(wiring);
}

}  // namespace palvestrine
