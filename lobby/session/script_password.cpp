#include "lobby/session/script_password.h"

#include <cstdint>
#include <cstdio>

#include "platform/secure_random.h"

namespace palvestrine {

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

}  // namespace palvestrine
