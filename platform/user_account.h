#pragma once
// Facts about the user account the program runs under.

#include <string>

namespace platform {

// The home folder recorded for the current user in the account database;
// empty when there is none.
std::string AccountHomeDirectory();

}  // namespace platform
