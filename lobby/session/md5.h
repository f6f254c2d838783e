#pragma once
// MD5 (RFC 1321). Used only for the digest that the lobby protocol sends in
// place of the account password; not a security primitive.

#include <array>
#include <cstdint>
#include <string_view>

namespace palvestrine {

using Md5Hash = std::array<uint8_t, 16>;

Md5Hash Md5Digest(std::string_view bytes);

}  // namespace palvestrine
