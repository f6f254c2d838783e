/*
 * Holds one process-wide flag and builds Wine paths from environment variables, worked out afresh
 * on each call.
 */
#include "lobby/session/windows_conventions.h"

#include <atomic>
#include <string>

#include "lobby/session/settings.h"

namespace palvestrine {
namespace {

// The flag publishes no other data, so relaxed loads and stores suffice.
std::atomic<bool> g_windowsPlatform{false};

}  // namespace

void SetWindowsPlatform(bool on) { g_windowsPlatform.store(on, std::memory_order_relaxed); }
bool IsWindowsPlatform() { return g_windowsPlatform.load(std::memory_order_relaxed); }

std::filesystem::path WinePrefix(const std::filesystem::path& fallback) {
  const std::string prefix = GetEnvOr("WINEPREFIX", "");
  if (!prefix.empty()) return prefix;
  const std::string home = GetEnvOr("HOME", "");
  if (!home.empty()) return std::filesystem::path(home) / ".wine";
  return fallback;
}

std::string WineUserName() { return GetEnvOr("USERNAME", GetEnvOr("USER", "quopel")); }

std::filesystem::path WineUserHome(const std::filesystem::path& fallback) {
  // The empty fallback turns "no prefix" into an empty path, so the caller's fallback is returned
  // as it is, without drive_c/users appended.
  const std::filesystem::path prefix = WinePrefix({});
  if (prefix.empty()) return fallback;
  return prefix / "drive_c" / "users" / WineUserName();
}

}  // namespace palvestrine
