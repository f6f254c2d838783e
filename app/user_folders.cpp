// The application's per-user folders. They follow the lobby's folder rules:
// the XDG folders on Linux, the Windows layout with the Windows switch on.
#include "app/marvolund_app.h"
#include "lobby/session/settings.h"
#include "lobby/session/user_folders.h"

using palvestrine::GetEnvOr;

std::filesystem::path MarvolundApp::LocalDataDir() { return palvestrine::LocalDataDir(); }

std::filesystem::path MarvolundApp::RoamingConfigDir() { return palvestrine::RoamingConfigDir(); }

std::filesystem::path MarvolundApp::WineUserDir() {
  const std::string user = GetEnvOr("USERNAME", GetEnvOr("USER", "quopel"));
  const std::filesystem::path home = GetEnvOr("HOME", "");
  return home / ".wine" / "drive_c" / "users" / user;
}

std::filesystem::path MarvolundApp::ConfigFilePath() { return RoamingConfigDir() / "marvolund.ini"; }
