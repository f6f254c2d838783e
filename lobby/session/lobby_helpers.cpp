/*
 * Builds comparison keys and trimmed text, makes script passwords and looks up battle options.
 * Characters are classed by ASCII ranges, so the locale cannot change a result. The one state kept
 * between calls is a process-wide platform flag.
 */
#include "lobby/session/lobby_helpers.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "lobby/session/battle_info.h"
#include "platform/secure_random.h"

namespace palvestrine {
namespace {

std::atomic<bool> g_windowsPlatform{false};

// The C library's classes in the "C" locale, without depending on the locale.
bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Relaxed order is enough because the flag stands alone: no other data is published through it.
void SetWindowsPlatform(bool on) { g_windowsPlatform.store(on, std::memory_order_relaxed); }
bool IsWindowsPlatform() { return g_windowsPlatform.load(std::memory_order_relaxed); }

// Keeps ASCII letters and digits, lowered: "[Ab] C_1" gives "abc1". A name without any gives an
// empty key.
std::string NormalizeName(const std::string& name) {
  std::string key;
  key.reserve(name.size());
  for (const char c : name) {
    if (IsAsciiAlnum(static_cast<unsigned char>(c))) key.push_back(LowerAscii(c));
  }
  return key;
}

std::string NormalizeUserName(const std::string& name) { return NormalizeName(name); }

std::string ToLowerAscii(std::string text) {
  for (char& c : text) c = LowerAscii(c);
  return text;
}

std::string TrimWhitespace(const std::string& text) {
  size_t begin = 0;
  while (begin < text.size() && IsAsciiSpace(static_cast<unsigned char>(text[begin]))) ++begin;
  size_t end = text.size();
  while (end > begin && IsAsciiSpace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// Eight hex digits, zeros kept: 0x0012abcd gives "0012abcd".
std::string MakeScriptPassword() {
  // The password admits this client to the battle's engine host, so it comes
  // from the secure source rather than a clock-seeded generator.
  uint32_t value = 0;
  platform::SecureRandomBytes(&value, sizeof value);
  char text[16];
  std::snprintf(text, sizeof text, "%04x%04x", static_cast<unsigned>(value >> 16),
                static_cast<unsigned>(value & 0xffffu));
  return text;
}

// The order of `candidates` decides, not that of the tags: the second name is tried once no tag
// matches the first. An empty result can also be a tag's empty value.
std::string FindBattleOption(const BattleInfo& battle, const std::vector<const char*>& candidates) {
  if (battle.scriptTags.empty()) return {};
  for (const char* candidate : candidates) {
    if (!candidate) continue;
    const std::string wanted = NormalizeName(candidate);
    for (const auto& [key, value] : battle.scriptTags) {
      if (NormalizeName(key) == wanted) return value;
    }
  }
  return {};
}

}  // namespace palvestrine
