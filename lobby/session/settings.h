#pragma once
// The lobby's persistent record: server and account, tools and download
// sources, the last battle and status choices, folders and top-button labels.
// Stored as marvolund.json in the per-user config folder.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace palvestrine {

extern const char* const kDefaultServerHost;
// The game's own lobby server, the second server preset.
extern const char* const kGameServerHost;
constexpr int kServerPresetPort = 8200;
// The server presets' hosts: 1 the game's own server; 0 and any other index
// the community's public server (the default host).
const char* ServerPresetHost(int index);
extern const char* const kDefaultMapMirrorUrl;
extern const char* const kDefaultEngineMirrorUrl;
// The code-hosting service that publishes the engine's releases, and its
// programming interface, which lists a release's archives.
extern const char* const kDefaultEngineReleaseHost;
extern const char* const kDefaultEngineReleaseApiHost;
// The Dovrak rapid repository's master list.
extern const char* const kDovrakMasterListUrl;

struct Settings {
  Settings();

  std::string server_host;
  int32_t server_port = 8200;
  std::string username = "guest";
  // The account password is never kept: only its digest (what LOGIN and
  // REGISTER send), set through SetPassword. Empty = no password stored.
  std::string password_digest;
  std::string registration_email;
  std::string engine_executable;
  std::string pr_downloader_executable;
  std::string curl_executable;
  std::string wget_executable;
  std::string map_mirror_url;
  std::string engine_mirror_url;
  std::string engine_release_host = kDefaultEngineReleaseHost;
  std::string engine_release_api_host = kDefaultEngineReleaseApiHost;
  std::string rapid_repo_source = "springrts";
  std::string rapid_repo_master_url;
  int32_t last_battle_id = -1;
  std::string last_script_password;
  bool auto_launch_on_start = false;
  bool unready_on_game_end = false;
  bool last_ready = false;
  bool last_spectator = false;
  std::filesystem::path working_directory;
  std::filesystem::path script_directory;
  std::vector<std::filesystem::path> content_paths;
  std::vector<std::string> lobby_top_buttons;
  // A transfer that receives nothing for this many seconds is ended as stalled.
  int32_t download_stall_seconds = 60;

  // Not json keys. A digest that came from PALVESTRINE_PASSWORD is used for
  // this run only: saving writes the file's own digest in its place.
  bool password_from_environment = false;
  std::string file_password_digest;
  // A typed password is used at once but saved only once the server has
  // accepted it: until then saving writes the file's own digest.
  bool password_awaits_server = false;
  // Set when marvolund.json exists but could not be read: saving over it
  // would lose the user's settings, so this run never writes it.
  std::string unreadable_file_reason;
  // The keys an environment variable changed in this run, as json text: what
  // the variable made of the field and what the file (or the default) held.
  // Saving writes the held value while the field still has the variable's,
  // so an override never becomes the stored setting; a value the player
  // chooses afterwards is saved.
  struct EnvironmentOverride {
    std::string applied;
    std::string stored;
  };
  std::map<std::string, EnvironmentOverride> environment_overrides;
  // The older palvestrine.json when it still holds a plain password: the
  // first save that stores the digest rewrites it without the password.
  std::filesystem::path legacy_password_file;
};

// Stores the digest of `password` (the empty password clears it) as the
// password of the account; it is saved from now on.
void SetPassword(Settings& settings, std::string_view password);
bool HasPassword(const Settings& settings);
// A password the user typed: used from now on, saved once ConfirmPassword
// says that the server accepted it (a wrong one never replaces a good one).
void SetTypedPassword(Settings& settings, std::string_view password);
// The server accepted the login: the digest in use is the one to save,
// unless it came from the environment.
void ConfirmPassword(Settings& settings);

// Defaults, then the file (marvolund.json, else the older palvestrine.json),
// then the environment, then normalisation. Never fails. Problems with the
// file (not json, a key of the wrong type) are appended to `problems` when
// given; a file that does not parse is copied aside to "<file>.corrupt" so
// that the next save does not lose it. A file that exists but cannot be read
// (not a regular file, no permission, too large) is reported and marked so
// that SaveSettings leaves it alone.
Settings LoadSettings(std::vector<std::string>* problems = nullptr);

// Replaces marvolund.json (owner-only permissions) with the record. Returns
// false and says why in `error` when the file could not be written or was
// unreadable at load; the old file is then untouched. Once the digest is
// saved, a legacy palvestrine.json holding a plain password is rewritten in
// one step without it.
bool SaveSettings(const Settings& settings, std::string* error = nullptr);

// What SaveSettings writes, taken apart from the writing so that a thread
// of its own may write it: the file, its whole text, and the older file
// whose plain password goes once this is written.
struct SettingsSnapshot {
  std::filesystem::path file;
  std::string text;
  std::filesystem::path legacyPasswordFile;
  bool operator==(const SettingsSnapshot&) const = default;
};
// The snapshot of the record; false and the reason in `error` when the file
// must not be written (it was unreadable at load).
bool TakeSettingsSnapshot(const Settings& settings, SettingsSnapshot& snapshot, std::string* error = nullptr);
// Replaces the snapshot's file (owner-only) with its text, as SaveSettings.
bool WriteSettingsSnapshot(const SettingsSnapshot& snapshot, std::string* error = nullptr);

std::filesystem::path SettingsFilePath();

// The variable's value when it is set and not empty, else `fallback`. A
// credential withdrawn from the environment still reads as it was.
std::string GetEnvOr(const char* name, const std::string& fallback);

// The environment variables that carry a credential (the account password).
const std::vector<std::string>& CredentialVariables();
// This process's environment without the credentials (nor the mirror
// addresses, which may carry a user name and password however spelled):
// what every child (engine, tools, 7-Zip) gets to start from.
std::vector<std::string> ChildEnvironment();
// Takes the credentials out of this process's own environment (its initial
// block included), keeping their values for the settings to read: called
// first thing at start, so that no thread, child or library ever sees them.
void WithdrawCredentialsFromEnvironment();

// Drive paths ("C:\x", also "C:x") and network paths ("\\host\share").
bool IsAbsoluteWindowsPath(const std::filesystem::path& path);
// Absolute by the conventions in force: Windows paths with the Windows switch
// on, paths beginning with '/' otherwise.
bool IsAbsoluteLocalPath(const std::filesystem::path& path);

}  // namespace palvestrine
