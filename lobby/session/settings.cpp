/*
 * Holds the default addresses and the small operations on the password state and paths of a
 * settings record. A typed password passes through two steps, SetTypedPassword and then
 * ConfirmPassword, and the flags they set decide which digest a save writes. The path tests look
 * at the text alone, not at the disk.
 */
#include "lobby/session/settings.h"

#include <cstdlib>

#include "lobby/session/lobby_helpers.h"
#include "lobby/session/password_digest.h"
#include "lobby/session/user_folders.h"

namespace palvestrine {

const char* const kDefaultServerHost = "lobby.springrts.com";
const char* const kGameServerHost = "lobby.velmarch.org";
const char* const kDefaultMapMirrorUrl = "https://springfiles.springrts.com/files/springrts/maps";
const char* const kDefaultEngineMirrorUrl = "https://github.com/beyond-all-reason/RecoilEngine/releases/download";
const char* const kDefaultEngineReleaseHost = "https://github.com";
const char* const kDefaultEngineReleaseApiHost = "https://api.github.com";
const char* const kDovrakMasterListUrl = "https://repo-cdn.dovrak.net/repos.gz";

Settings::Settings()
    : server_host(kDefaultServerHost),
      map_mirror_url(kDefaultMapMirrorUrl),
      engine_mirror_url(kDefaultEngineMirrorUrl) {}

const char* ServerPresetHost(int index) { return index == 1 ? kGameServerHost : kDefaultServerHost; }

// An empty password stays an empty digest instead of being digested, because HasPassword tells a
// stored password by a digest that is not empty.
void SetPassword(Settings& settings, std::string_view password) {
  settings.password_digest = password.empty() ? std::string() : PasswordDigest(password);
  settings.password_from_environment = false;
  settings.password_awaits_server = false;
}

void SetTypedPassword(Settings& settings, std::string_view password) {
  SetPassword(settings, password);
  // Set after SetPassword, which clears this flag.
  settings.password_awaits_server = true;
}

void ConfirmPassword(Settings& settings) {
  if (!settings.password_awaits_server) return;
  settings.password_awaits_server = false;
  settings.file_password_digest = settings.password_digest;
}

bool HasPassword(const Settings& settings) { return !settings.password_digest.empty(); }

std::filesystem::path SettingsFilePath() { return RoamingConfigDir() / "marvolund.json"; }

// Two characters are enough: "C:" passes, while "C" and "/x" do not.
bool IsAbsoluteWindowsPath(const std::filesystem::path& path) {
  const std::string text = path.string();
  if (text.size() < 2) return false;
  const char first = text[0];
  const bool letter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
  return (letter && text[1] == ':') || (text[0] == '\\' && text[1] == '\\');
}

bool IsAbsoluteLocalPath(const std::filesystem::path& path) {
  // With the Windows switch on, "/home/x" is not absolute; with it off, "C:\x" is not.
  if (IsWindowsPlatform()) return IsAbsoluteWindowsPath(path);
  const std::string text = path.string();
  return !text.empty() && text[0] == '/';
}

}  // namespace palvestrine
