#pragma once
// The form in which the lobby protocol carries an account password: the
// Base64 text of its MD5 digest. The settings keep only this form.

#include <string>
#include <string_view>

namespace palvestrine {

// Base64 (RFC 4648, standard alphabet, '=' padding).
std::string Base64Encode(std::string_view bytes);

// Base64 of the MD5 of the password's bytes: always 24 characters. The empty
// password has a digest like any other.
std::string PasswordDigest(std::string_view password);

}  // namespace palvestrine
