#include "lobby/session/user_folders.h"

#include <cstdlib>
#include <string>

#include "lobby/session/lobby_helpers.h"
#include "platform/user_account.h"

namespace palvestrine {
namespace {

// A variable counts only when it is set and not empty.
const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return (value && *value) ? value : nullptr;
}

// The XDG base folders must be absolute; a relative value is ignored.
const char* XdgEnv(const char* name) {
  const char* value = Env(name);
  return (value && value[0] == '/') ? value : nullptr;
}

std::filesystem::path WineHome() {
  return WineUserHome(std::filesystem::path(".wine") / "drive_c" / "users" / WineUserName());
}

}  // namespace

std::filesystem::path ProfileHomeDir() {
  if (IsWindowsPlatform()) {
    if (const char* profile = Env("USERPROFILE")) return profile;
    return WineHome();
  }
  if (const char* home = Env("HOME")) return home;
  return platform::AccountHomeDirectory();
}

std::filesystem::path RoamingConfigDir() {
  if (IsWindowsPlatform()) {
    if (const char* appData = Env("APPDATA")) return std::filesystem::path(appData) / "Marvolund";
    if (const char* localAppData = Env("LOCALAPPDATA")) return std::filesystem::path(localAppData) / "Marvolund";
    return ProfileHomeDir() / "AppData" / "Roaming" / "Marvolund";
  }
  if (const char* config = XdgEnv("XDG_CONFIG_HOME")) return std::filesystem::path(config) / "Marvolund";
  return ProfileHomeDir() / ".config" / "Marvolund";
}

std::filesystem::path LocalDataDir() {
  if (IsWindowsPlatform()) {
    if (const char* localAppData = Env("LOCALAPPDATA")) return std::filesystem::path(localAppData) / "Marvolund";
    if (const char* appData = Env("APPDATA")) return std::filesystem::path(appData) / "Marvolund";
    return ProfileHomeDir() / "AppData" / "Local" / "Marvolund";
  }
  if (const char* data = XdgEnv("XDG_DATA_HOME")) return std::filesystem::path(data) / "Marvolund";
  return ProfileHomeDir() / ".local" / "share" / "Marvolund";
}

std::filesystem::path UserCacheDir() {
  if (const char* cache = XdgEnv("XDG_CACHE_HOME")) return std::filesystem::path(cache) / "Marvolund";
  if (const char* home = Env("HOME")) return std::filesystem::path(home) / ".cache" / "Marvolund";
  return std::filesystem::path(platform::AccountHomeDirectory()) / ".cache" / "Marvolund";
}

}  // namespace palvestrine
