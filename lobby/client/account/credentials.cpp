// The credentials as the player types them on the Login page.
#include "lobby/client/account/account.h"

namespace palvestrine {

void Account::SetUserName(std::string name) {
  wiring_.settings->username = std::move(name);
  wiring_.session->loginName = wiring_.settings->username;
}

void Account::SetTypedPassword(std::string_view password) {
  palvestrine::SetTypedPassword(*wiring_.settings, password);
}

void Account::SetRegistrationEmail(std::string email) { wiring_.settings->registration_email = std::move(email); }

}  // namespace palvestrine
