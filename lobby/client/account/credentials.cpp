// The credentials as the player types them on the Login page.
#include "lobby/client/account/account.h"

namespace palvestrine {

void Account::SetUserName(std::string name) {
  wiring_.settings->username = std::move(name);
  // A session keeps the name it logged in with: the typed one is for the
  // next login, and never makes another player's rows and lines the user's.
  if (!wiring_.session->loggedIn) wiring_.session->loginName = wiring_.settings->username;
}

void Account::SetTypedPassword(std::string_view password) {
  palvestrine::SetTypedPassword(*wiring_.settings, password);
}

void Account::SetRegistrationEmail(std::string email) { wiring_.settings->registration_email = std::move(email); }

}  // namespace palvestrine
