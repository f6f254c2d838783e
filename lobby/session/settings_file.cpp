/*
 * Turns the settings json into a Settings record and back, with environment variables laid over it
 * for one run. LoadSettings reads the file, keeps a copy without the environment, applies the
 * variables and notes each key in which the two differ. TakeSettingsSnapshot uses those notes, and
 * the flags on the password, to write the file's own values back in place of the overrides.
 * WriteSettingsSnapshot then replaces the file and, once that has succeeded, strips the plain
 * password from the older one. Credentials withdrawn from the environment stay in a map of this
 * process, where GetEnvOr still finds them.
 */
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "framework/core/atomic_file.h"
#include "framework/core/core.h"
#include "framework/core/environment.h"
#include "framework/core/json_file.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/password_digest.h"
#include "lobby/session/settings.h"
#include "lobby/session/user_folders.h"
#include "platform/child_process.h"
#include "platform/regular_file.h"

namespace palvestrine {
namespace {

using nlohmann::json;

// Reads one key of the file. A value of the wrong type is skipped and noted;
// the keys after it are still read.
class KeyReader {
 public:
  // The document and the path are held by reference, so both must outlive the reader. `problems`
  // may be null: wrong types are then skipped without a note.
  KeyReader(const json& doc, const std::filesystem::path& file, std::vector<std::string>* problems)
      : doc_(doc), file_(file), problems_(problems) {}

  // True when the key held a string (now in `out`).
  bool String(const char* key, std::string& out) {
    // A missing key and a wrong type both leave `out` as it was, which is how a field keeps the
    // default its constructor gave it.
    const json* value = Find(key);
    if (!value) return false;
    if (!value->is_string()) {
      WrongType(key);
      return false;
    }
    out = value->get<std::string>();
    return true;
  }
  void Path(const char* key, std::filesystem::path& out) {
    std::string text;
    if (String(key, text)) out = text;
  }
  void Flag(const char* key, bool& out) {
    if (const json* value = Find(key)) {
      if (value->is_boolean())
        out = value->get<bool>();
      else
        WrongType(key);
    }
  }
  // A number (truncated to a 32-bit integer) or a boolean (1 or 0). A number
  // outside the 32-bit range counts as a wrong type.
  void Integer(const char* key, int32_t& out) {
    const json* value = Find(key);
    if (!value) return;
    if (value->is_boolean()) {
      out = value->get<bool>() ? 1 : 0;
    } else if (value->is_number_integer() && !value->is_number_unsigned()) {
      // The json library counts unsigned numbers as integers too, and its parser stores numbers
      // without a minus sign as unsigned. So -1 is handled here and 8200 in the next branch.
      const int64_t n = value->get<int64_t>();
      if (n >= INT32_MIN && n <= INT32_MAX)
        out = static_cast<int32_t>(n);
      else
        WrongType(key);
    } else if (value->is_number_unsigned()) {
      const uint64_t n = value->get<uint64_t>();
      // Compared as unsigned 64-bit, so a huge number cannot wrap into range: 4294967296 is
      // refused, not read as 0.
      if (n <= static_cast<uint64_t>(INT32_MAX))
        out = static_cast<int32_t>(n);
      else
        WrongType(key);
    } else if (value->is_number_float()) {
      // The fraction goes before the range is checked: 60.7 gives 60, and 2147483647.9 still fits
      // as 2147483647.
      const double d = std::trunc(value->get<double>());
      if (std::isfinite(d) && d >= INT32_MIN && d <= INT32_MAX)
        out = static_cast<int32_t>(d);
      else
        WrongType(key);
    } else {
      WrongType(key);
    }
  }
  // Arrays replace the list with their string elements; anything else is ignored.
  template <typename T>
  void List(const char* key, std::vector<T>& out) {
    // An empty array does clear the list, while a missing key or another type leaves it and is not
    // noted. From ["a", 3, "b"] the list becomes "a" and "b".
    const json* value = Find(key);
    if (!value || !value->is_array()) return;
    out.clear();
    for (const json& element : *value) {
      if (element.is_string()) out.emplace_back(element.get<std::string>());
    }
  }

 private:
  const json* Find(const char* key) const {
    const auto it = doc_.find(key);
    return it == doc_.end() ? nullptr : &*it;
  }
  void WrongType(const char* key) {
    if (problems_)
      problems_->push_back("settings file '" + file_.string() + "': key '" + key +
                           "' has the wrong type; its default is used");
  }

  const json& doc_;
  const std::filesystem::path& file_;
  std::vector<std::string>* problems_;
};

// The key names must match those SettingsDocument writes: a field added to one and not the other
// is lost between runs. A key the file lacks leaves its field untouched.
void ReadDocument(const json& doc, const std::filesystem::path& file, Settings& s, std::vector<std::string>* problems) {
  KeyReader read(doc, file, problems);
  read.String("server_host", s.server_host);
  read.Integer("server_port", s.server_port);
  read.String("username", s.username);
  // The digest replaced the plain password; a plain one from an older file is
  // converted here and left out of the next save.
  std::string digest, plain;
  read.String("password_digest", digest);
  // A digest in the file wins over a plain password beside it; the plain one counts only when the
  // digest is missing or empty.
  if (read.String("password", plain) && digest.empty() && !plain.empty()) digest = PasswordDigest(plain);
  s.password_digest = digest;
  read.String("registration_email", s.registration_email);
  read.String("engine_executable", s.engine_executable);
  read.String("pr_downloader_executable", s.pr_downloader_executable);
  read.String("curl_executable", s.curl_executable);
  read.String("wget_executable", s.wget_executable);
  read.String("map_mirror_url", s.map_mirror_url);
  read.String("engine_mirror_url", s.engine_mirror_url);
  read.String("engine_release_host", s.engine_release_host);
  read.String("engine_release_api_host", s.engine_release_api_host);
  read.String("rapid_repo_source", s.rapid_repo_source);
  read.String("rapid_repo_master_url", s.rapid_repo_master_url);
  read.Integer("last_battle_id", s.last_battle_id);
  read.String("last_script_password", s.last_script_password);
  read.Flag("auto_launch_on_start", s.auto_launch_on_start);
  read.Flag("unready_on_game_end", s.unready_on_game_end);
  read.Flag("last_ready", s.last_ready);
  read.Flag("last_spectator", s.last_spectator);
  read.Path("working_directory", s.working_directory);
  read.Path("script_directory", s.script_directory);
  read.List("content_paths", s.content_paths);
  read.List("lobby_top_buttons", s.lobby_top_buttons);
  read.Integer("download_stall_seconds", s.download_stall_seconds);
}

// Settings files are small; anything this large is not one.
constexpr std::size_t kMaxSettingsBytes = 16u << 20;

std::filesystem::path LegacySettingsFilePath() { return RoamingConfigDir() / "palvestrine.json"; }

// Also true of an empty text, where nothing is found either.
bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// The legacy file's json object, or a discarded value when it cannot be read.
json ReadLegacyDocument(const std::filesystem::path& file) {
  const platform::FileContents read = platform::ReadRegularFile(file.string(), kMaxSettingsBytes);
  if (read.status != platform::FileOpenStatus::kOpened) return json(json::value_t::discarded);
  // Parsing without exceptions gives a discarded value for bad text. The next line turns json that
  // is not an object into the same, so callers have one case to test.
  json doc = json::parse(read.bytes, nullptr, false);
  return doc.is_object() ? doc : json(json::value_t::discarded);
}

bool HoldsPlainPassword(const json& doc) {
  // Looking up a key in a discarded value finds nothing, so a file that could not be read counts
  // as holding no password. A password that is not a string, such as a number, does count; only
  // the empty string is let pass.
  const auto it = doc.find("password");
  return it != doc.end() && !(it->is_string() && it->get<std::string>().empty());
}

void ReadFile(Settings& s, std::vector<std::string>* problems) {
  const std::filesystem::path current = SettingsFilePath();
  const std::filesystem::path legacy = LegacySettingsFilePath();
  // Checked even when the current file exists and the older one is not otherwise read, so that a
  // password left behind there is still removed by a later save.
  if (HoldsPlainPassword(ReadLegacyDocument(legacy))) s.legacy_password_file = legacy;

  std::filesystem::path file = current;
  platform::FileContents read = platform::ReadRegularFile(file.string(), kMaxSettingsBytes);
  if (read.status == platform::FileOpenStatus::kFailed) {
    // This reason is what makes TakeSettingsSnapshot refuse to save. The older file is not tried
    // either, as its values would hide that the current one exists.
    s.unreadable_file_reason = read.error;
    if (problems)
      problems->push_back("settings file cannot be read (" + read.error +
                          "); the defaults are used and the file is not saved over in this run");
    return;
  }
  if (read.status == platform::FileOpenStatus::kMissing) {
    // From here `file` names the file really read, for the notes below. A failure on the older
    // file does not block saving, since saves go to the current file and lose nothing of it.
    file = legacy;
    read = platform::ReadRegularFile(file.string(), kMaxSettingsBytes);
    if (read.status == platform::FileOpenStatus::kFailed && problems)
      problems->push_back("older settings file cannot be read (" + read.error + "); the defaults are used");
    if (read.status != platform::FileOpenStatus::kOpened) return;
  }
  const std::string& text = read.bytes;
  // A blank file gives the defaults without a note, and is not copied aside as it holds nothing to
  // keep.
  if (IsBlank(text)) return;
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    std::string note = "settings file '" + file.string() + "' is not a json object; the defaults are used";
    // The older file needs no copy: saves do not replace it, and ForgetLegacyPassword leaves a
    // file alone that does not parse as an object.
    if (file == current) {
      // The next save replaces this file: keep what it held.
      std::filesystem::path aside = file;
      aside += ".corrupt";
      std::error_code ec;
      // A copy from an earlier run is overwritten. With the error code a failed copy does not
      // throw; it is told in the note and loading goes on with the defaults.
      std::filesystem::copy_file(file, aside, std::filesystem::copy_options::overwrite_existing, ec);
      note += ec ? " (it could not be kept aside: " + ec.message() + ")" : " (kept as '" + aside.string() + "')";
    }
    if (problems) problems->push_back(note);
    return;
  }
  ReadDocument(doc, file, s, problems);
  // Remembered before the environment is applied, so that a save can write this digest while
  // another one is in use.
  s.file_password_digest = s.password_digest;
}

// Like std::stoi: leading white space and a sign, trailing text ignored; fails
// without digits or outside the 32-bit range.
bool ParsePort(const std::string& text, int32_t& out) {
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would make a
  // good number fail. "8200x" gives 8200; "x" fails and leaves `out` alone, which keeps the file's
  // port.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
  out = static_cast<int32_t>(value);
  return true;
}

// A variable set to the empty text counts as not set.
bool EnvSet(const char* name) { return !GetEnvOr(name, "").empty(); }

// Must run after ReadFile: the values already in the record are the fallbacks for variables that
// are not set.
void ApplyEnvironment(Settings& s) {
  s.server_host = GetEnvOr("PALVESTRINE_HOST", s.server_host);
  if (EnvSet("PALVESTRINE_PORT")) ParsePort(GetEnvOr("PALVESTRINE_PORT", ""), s.server_port);
  s.username = GetEnvOr("PALVESTRINE_USER", s.username);
  if (EnvSet("PALVESTRINE_PASSWORD")) {
    // file_password_digest is left alone here, so the file's digest is still there to be saved.
    s.password_digest = PasswordDigest(GetEnvOr("PALVESTRINE_PASSWORD", ""));
    s.password_from_environment = true;
  }
  s.registration_email = GetEnvOr("PALVESTRINE_EMAIL", s.registration_email);
  s.engine_executable = GetEnvOr("SPRING_ENGINE", s.engine_executable);
  s.pr_downloader_executable = GetEnvOr("PR_DOWNLOADER", s.pr_downloader_executable);
  s.curl_executable = GetEnvOr("CURL", s.curl_executable);
  s.wget_executable = GetEnvOr("WGET", s.wget_executable);
  s.map_mirror_url = GetEnvOr("SPRING_MAP_MIRROR_URL", s.map_mirror_url);
  s.engine_mirror_url = GetEnvOr("SPRING_ENGINE_MIRROR_URL", s.engine_mirror_url);

  const bool sourceSet = EnvSet("MARVOLUND_RAPID_REPO_SOURCE");
  const bool masterSet = EnvSet("MARVOLUND_RAPID_REPO_MASTER");
  s.rapid_repo_source = GetEnvOr("MARVOLUND_RAPID_REPO_SOURCE", s.rapid_repo_source);
  s.rapid_repo_master_url = GetEnvOr("MARVOLUND_RAPID_REPO_MASTER", s.rapid_repo_master_url);
  // Without this, giving just the master list's address would have no effect on a record set to
  // "springrts", as Normalise clears the address for that source. A source given explicitly is
  // respected.
  if (masterSet && !sourceSet && s.rapid_repo_master_url == kDovrakMasterListUrl) s.rapid_repo_source = "dovrak";

  // The environment wins, then the file's own folders; the defaults only
  // fill what neither gave.
  if (EnvSet("PALVESTRINE_WORKDIR")) s.working_directory = GetEnvOr("PALVESTRINE_WORKDIR", "");
  if (EnvSet("PALVESTRINE_SCRIPTDIR")) s.script_directory = GetEnvOr("PALVESTRINE_SCRIPTDIR", "");
  // Added to the file's folders, not put in their place.
  if (EnvSet("SPRING_CONTENT_PATH")) s.content_paths.emplace_back(GetEnvOr("SPRING_CONTENT_PATH", ""));
}

// Afterwards the source is either "dovrak" with a master list address or "springrts" with none;
// any other name ends up as "springrts".
void Normalise(Settings& s) {
  if (s.rapid_repo_source == "dovrak") {
    if (s.rapid_repo_master_url.empty()) s.rapid_repo_master_url = kDovrakMasterListUrl;
  } else {
    s.rapid_repo_source = "springrts";
    s.rapid_repo_master_url.clear();
  }
  const std::filesystem::path localData = LocalDataDir();
  if (s.working_directory.empty()) s.working_directory = localData;
  if (s.script_directory.empty()) s.script_directory = localData;

  std::vector<std::filesystem::path> kept;
  // Folders that are not absolute are dropped and the others keep their order.
  for (auto& path : s.content_paths) {
    if (IsAbsoluteLocalPath(path)) kept.push_back(std::move(path));
  }
  s.content_paths = std::move(kept);
  // A relative folder is replaced by the local data folder, as an empty one was above. A relative
  // program path below is cleared instead, leaving that tool unset.
  if (!s.working_directory.empty() && !IsAbsoluteLocalPath(s.working_directory)) s.working_directory = localData;
  if (!s.script_directory.empty() && !IsAbsoluteLocalPath(s.script_directory)) s.script_directory = localData;
  if (!s.engine_executable.empty() && !IsAbsoluteLocalPath(s.engine_executable)) s.engine_executable.clear();
  if (!s.pr_downloader_executable.empty() && !IsAbsoluteLocalPath(s.pr_downloader_executable))
    s.pr_downloader_executable.clear();

  // One second is the shortest time accepted; 0 or a negative number goes back to 60.
  if (s.download_stall_seconds < 1) s.download_stall_seconds = 60;
  if (s.lobby_top_buttons.empty())
    s.lobby_top_buttons = {"Login", "Log", "Chat", "Battles", "Room", "Sync", "Downloads", "Settings"};
}

// The digest is on disk now: the older file keeps everything but the plain
// password, replaced in one step.
void ForgetLegacyPassword(const std::filesystem::path& file) {
  // Read afresh, so that the rewrite keeps what the file holds now and not what it held at load. A
  // password already gone ends it here, which makes repeated calls harmless.
  json doc = ReadLegacyDocument(file);
  if (doc.is_discarded() || !HoldsPlainPassword(doc)) return;
  doc.erase("password");
  std::string why;
  bool written = false;
  // A json error is only logged: the settings themselves are already saved by now, and the older
  // file's password is tried again at the next save.
  try {
    written = WriteJsonFileAtomic(file.string(), doc, &why, 0600);
  } catch (const json::exception& e) {
    why = e.what();
  }
  if (written)
    CorePrint("(II) palvestrine::SaveSettings() removed the plain password from the older settings file '%s'",
              file.c_str());
  else
    CorePrint("(WW) palvestrine::SaveSettings() cannot remove the plain password from '%s': %s", file.c_str(),
              why.c_str());
}

// Every key of the file but the password digest, which depends on where the
// password came from.
json SettingsDocument(const Settings& s) {
  // Serves both for saving and for comparing two records in NoteEnvironmentOverrides, so a key
  // left out here is neither stored nor protected from being overridden.
  json doc = json::object();
  doc["server_host"] = s.server_host;
  doc["server_port"] = s.server_port;
  doc["username"] = s.username;
  doc["registration_email"] = s.registration_email;
  doc["engine_executable"] = s.engine_executable;
  doc["pr_downloader_executable"] = s.pr_downloader_executable;
  doc["curl_executable"] = s.curl_executable;
  doc["wget_executable"] = s.wget_executable;
  doc["map_mirror_url"] = s.map_mirror_url;
  doc["engine_mirror_url"] = s.engine_mirror_url;
  doc["engine_release_host"] = s.engine_release_host;
  doc["engine_release_api_host"] = s.engine_release_api_host;
  doc["rapid_repo_source"] = s.rapid_repo_source;
  doc["rapid_repo_master_url"] = s.rapid_repo_master_url;
  doc["last_battle_id"] = s.last_battle_id;
  doc["last_script_password"] = s.last_script_password;
  doc["auto_launch_on_start"] = s.auto_launch_on_start;
  doc["unready_on_game_end"] = s.unready_on_game_end;
  doc["last_ready"] = s.last_ready;
  doc["last_spectator"] = s.last_spectator;
  doc["working_directory"] = s.working_directory.string();
  doc["script_directory"] = s.script_directory.string();
  doc["download_stall_seconds"] = s.download_stall_seconds;
  json paths = json::array();
  for (const auto& path : s.content_paths) paths.push_back(path.string());
  doc["content_paths"] = std::move(paths);
  doc["lobby_top_buttons"] = s.lobby_top_buttons;
  return doc;
}

// Environment values need not be UTF-8; the file gets them repaired.
std::string JsonText(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// The keys whose value the environment changed, with the file's value. The
// user name is left out: a login accepted under it is the player's account,
// which the file keeps.
void NoteEnvironmentOverrides(const Settings& fromFile, Settings& s) {
  // Both records must be normalised already, or a default filled in by Normalise would pass for a
  // change made by the environment.
  const json held = SettingsDocument(fromFile);
  const json now = SettingsDocument(s);
  for (const auto& [key, value] : now.items()) {
    if (key == "username") continue;
    // Both documents come from SettingsDocument and have the same keys, so at() finds each one.
    // With port 8200 in the file and 9000 in the variable, this notes applied "9000" and stored
    // "8200".
    if (held.at(key) != value) s.environment_overrides[key] = {JsonText(value), JsonText(held.at(key))};
  }
}

}  // namespace

const std::vector<std::string>& CredentialVariables() {
  static const std::vector<std::string> names = {"PALVESTRINE_PASSWORD"};
  return names;
}

namespace {

// Variables holding an address that may carry a user name and password,
// however spelled: they leave the environment whatever they hold, as no
// child reads them.
constexpr const char* kAddressVariables[] = {"SPRING_MAP_MIRROR_URL", "SPRING_ENGINE_MIRROR_URL",
                                             "MARVOLUND_RAPID_REPO_MASTER"};

// The credential variables and the address variables.
std::vector<std::string> CredentialVariablesSet() {
  // A copy, so that adding the addresses does not change the shared list.
  std::vector<std::string> names = CredentialVariables();
  names.insert(names.end(), std::begin(kAddressVariables), std::end(kAddressVariables));
  return names;
}

}  // namespace

namespace {

// The credential variables' values as the process started with them, kept
// here once they have left its environment.
std::map<std::string, std::string>& WithdrawnValues() {
  // Created at the first call, so it is ready however early in the start it is needed.
  static std::map<std::string, std::string> values;
  return values;
}

}  // namespace

std::string GetEnvOr(const char* name, const std::string& fallback) {
  // The environment comes first; the kept values are looked up just for a variable no longer in
  // it. One kept with an empty value gives the fallback, as an empty variable does.
  if (EnvironmentValue(name)) return EnvironmentValueOr(name, fallback);
  const std::map<std::string, std::string>& withdrawn = WithdrawnValues();
  const auto it = withdrawn.find(name);
  return it != withdrawn.end() && !it->second.empty() ? it->second : fallback;
}

std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> environment = platform::CurrentEnvironment();
  // Removed from the copy whether or not they were withdrawn before, so the result does not depend
  // on WithdrawCredentialsFromEnvironment having run.
  for (const std::string& name : CredentialVariablesSet()) platform::UnsetEnvironmentVariable(environment, name);
  return environment;
}

void WithdrawCredentialsFromEnvironment() {
  for (const std::string& name : CredentialVariablesSet()) {
    // The value must be kept before the variable is removed, or it would be lost to LoadSettings.
    // A variable not set stores nothing, so a second call does not wipe what the first one kept.
    if (const std::optional<std::string> value = EnvironmentValue(name.c_str())) WithdrawnValues()[name] = *value;
    platform::RemoveOwnEnvironmentVariable(name);
  }
}

Settings LoadSettings(std::vector<std::string>* problems) {
  Settings s;
  // Saves a kill cut short left their temporary files beside the file.
  RemoveAtomicWriteLeftovers(SettingsFilePath().parent_path().string());
  // Collected here first, so that the problems are logged even when the caller passes no list.
  std::vector<std::string> found;
  ReadFile(s, &found);
  for (const std::string& problem : found) CorePrint("(WW) palvestrine::LoadSettings() %s", problem.c_str());
  if (problems) problems->insert(problems->end(), found.begin(), found.end());
  // The copy must be taken between reading the file and applying the environment. Both records are
  // then normalised alike, which leaves the variables as the one source of difference between
  // them.
  Settings fromFile = s;
  Normalise(fromFile);
  ApplyEnvironment(s);
  Normalise(s);
  NoteEnvironmentOverrides(fromFile, s);
  return s;
}

bool TakeSettingsSnapshot(const Settings& s, SettingsSnapshot& snapshot, std::string* error) {
  // Checked before anything is put in `snapshot`, which stays as the caller gave it when saving is
  // refused.
  if (!s.unreadable_file_reason.empty()) {
    const std::string why = "settings not saved: the settings file could not be read at start (" +
                            s.unreadable_file_reason + ") and is left as it is";
    CorePrint("(WW) palvestrine::SaveSettings() %s", why.c_str());
    if (error) *error = why;
    return false;
  }
  json doc = SettingsDocument(s);
  // A password typed over one from the environment clears the first flag but sets the second, so
  // the file's digest is still written until ConfirmPassword replaces it.
  doc["password_digest"] =
      s.password_from_environment || s.password_awaits_server ? s.file_password_digest : s.password_digest;
  for (const auto& [key, variable] : s.environment_overrides) {
    // With "9000" applied and "8200" stored, a port still at 9000 is saved as 8200, while one the
    // player changed to 9100 is saved as 9100. The stored text came from JsonText, so it parses.
    if (JsonText(doc[key]) == variable.applied) doc[key] = json::parse(variable.stored);
  }
  // Text that is not valid UTF-8 (an environment value, a folder name) is
  // written as U+FFFD instead of failing the save.
  snapshot.file = SettingsFilePath();
  snapshot.text = doc.dump(-1, ' ', false, json::error_handler_t::replace);
  snapshot.legacyPasswordFile = s.legacy_password_file;
  return true;
}

bool WriteSettingsSnapshot(const SettingsSnapshot& snapshot, std::string* error) {
  // The text must be json, as TakeSettingsSnapshot makes it; this parse throws on anything else,
  // an empty text included. Its strings were repaired when dumped, so the document written here is
  // valid UTF-8.
  const json clean = json::parse(snapshot.text);
  std::string why;
  if (WriteJsonFileAtomic(snapshot.file.string(), clean, &why, 0600)) {
    // Only after the new file is in place: until then the older one may hold the sole copy of the
    // password.
    if (!snapshot.legacyPasswordFile.empty()) ForgetLegacyPassword(snapshot.legacyPasswordFile);
    return true;
  }
  CorePrint("<Error> palvestrine::SaveSettings() failed, settings not saved: %s", why.c_str());
  if (error) *error = "settings not saved: " + why;
  return false;
}

bool SaveSettings(const Settings& s, std::string* error) {
  SettingsSnapshot snapshot;
  // A refused snapshot is not written, and `error` comes from whichever step failed.
  return TakeSettingsSnapshot(s, snapshot, error) && WriteSettingsSnapshot(snapshot, error);
}

}  // namespace palvestrine
