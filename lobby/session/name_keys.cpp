#include "lobby/session/name_keys.h"

#include "framework/core/ascii_text.h"

namespace palvestrine {
namespace {

// The C library's classes in the "C" locale, without depending on the locale.
bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::string NormalizeName(const std::string& name) {
  std::string key;
  key.reserve(name.size());
  for (const char c : name) {
    if (IsAsciiAlnum(static_cast<unsigned char>(c))) key.push_back(AsciiLowerChar(c));
  }
  return key;
}

std::string NormalizeUserName(const std::string& name) { return NormalizeName(name); }

}  // namespace palvestrine
