/*
 * Works out the per-user folders from environment variables, with a fallback when they are unset.
 * The settings and data folders have a Windows branch and an XDG branch; both end at
 * ProfileHomeDir. Paths are only built here, not created.
 */
#include "lobby/session/user_folders.h"

#include <optional>
#include <string>

#include "framework/core/environment.h"
#include "lobby/session/lobby_helpers.h"
#include "platform/user_account.h"

namespace palvestrine {
namespace {

// A variable counts only when it is set and not empty.
std::optional<std::string> Env(const char* name) {
  std::string value = EnvironmentValueOr(name, "");
  if (value.empty()) return std::nullopt;
  return value;
}

// The XDG base folders must be absolute; a relative value is ignored.
std::optional<std::string> XdgEnv(const char* name) {
  std::optional<std::string> value = Env(name);
  // Env never returns an empty string, so there is a first character to look at.
  if (value && (*value)[0] != '/') return std::nullopt;
  return value;
}

std::filesystem::path WineHome() {
  return WineUserHome(std::filesystem::path(".wine") / "drive_c" / "users" / WineUserName());
}

}  // namespace

// On Windows, USERPROFILE wins over the Wine user folder; elsewhere HOME wins over the account's
// home directory.
std::filesystem::path ProfileHomeDir() {
  if (IsWindowsPlatform()) {
    if (const auto profile = Env("USERPROFILE")) return *profile;
    return WineHome();
  }
  if (const auto home = Env("HOME")) return *home;
  return platform::AccountHomeDirectory();
}

std::filesystem::path RoamingConfigDir() {
  if (IsWindowsPlatform()) {
    if (const auto appData = Env("APPDATA")) return std::filesystem::path(*appData) / "Marvolund";
    // LocalDataDir tries these two variables the other way round. With only one of them set, both
    // functions return the same folder.
    if (const auto localAppData = Env("LOCALAPPDATA")) return std::filesystem::path(*localAppData) / "Marvolund";
    return ProfileHomeDir() / "AppData" / "Roaming" / "Marvolund";
  }
  // With HOME=/home/u, a relative XDG_CONFIG_HOME such as "cfg" is passed over and the path starts
  // with /home/u/.config.
  if (const auto config = XdgEnv("XDG_CONFIG_HOME")) return std::filesystem::path(*config) / "Marvolund";
  return ProfileHomeDir() / ".config" / "Marvolund";
}

std::filesystem::path LocalDataDir() {
  if (IsWindowsPlatform()) {
    if (const auto localAppData = Env("LOCALAPPDATA")) return std::filesystem::path(*localAppData) / "Marvolund";
    if (const auto appData = Env("APPDATA")) return std::filesystem::path(*appData) / "Marvolund";
    return ProfileHomeDir() / "AppData" / "Local" / "Marvolund";
  }
  if (const auto data = XdgEnv("XDG_DATA_HOME")) return std::filesystem::path(*data) / "Marvolund";
  return ProfileHomeDir() / ".local" / "share" / "Marvolund";
}

std::filesystem::path UserCacheDir() {
  // Takes the same steps on every platform: XDG_CACHE_HOME, then HOME, then the account's home
  // directory.
  if (const auto cache = XdgEnv("XDG_CACHE_HOME")) return std::filesystem::path(*cache) / "Marvolund";
  if (const auto home = Env("HOME")) return std::filesystem::path(*home) / ".cache" / "Marvolund";
  return std::filesystem::path(platform::AccountHomeDirectory()) / ".cache" / "Marvolund";
}

}  // namespace palvestrine
