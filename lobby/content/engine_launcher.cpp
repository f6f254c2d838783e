#include "lobby/content/engine_launcher.h"

#include <system_error>
#include <vector>

#include "lobby/content/content_records.h"
#include "lobby/content/engine_data_folder.h"
#include "lobby/content/engine_files.h"
#include "lobby/content/launch_folders.h"
#include "lobby/content/spring_settings_file.h"
#include "lobby/content/windows_paths.h"
#include "lobby/session/battle_info.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/name_keys.h"
#include "lobby/session/settings.h"

namespace palvestrine {
namespace fs = std::filesystem;
namespace {

// Windows conventions: the engine reads its data folders from the
// springsettings.cfg beside it, and keeps archive caches that go stale when
// content changes behind its back.
void PrepareWindowsEngine(const fs::path& executable, const fs::path& userData, const Settings& settings,
                          const LocalContentDatabase& database) {
  const fs::path engineFolder = CanonicalParentDirectory(executable);
  // Nothing is written beside an engine in a program or system folder.
  const bool engineFolderIsOurs = IsUserDataFolder(engineFolder, settings, database);
  if (!userData.empty() && engineFolderIsOurs) {
    std::string ignored;
    WriteSpringDataSetting(engineFolder / "springsettings.cfg",
                           ToWindowsPath(userData) + ";" + ToWindowsPath(engineFolder), &ignored);
  }
  if (!userData.empty()) RemoveArchiveCacheFiles(userData / "cache");
  if (engineFolderIsOurs) RemoveArchiveCacheFiles(engineFolder / "cache");
}

// The engine's data folder as its working folder; made when missing, as the
// engine would make it anyway. The log folder when there is none.
fs::path EngineWorkingFolder(const fs::path& userData, const fs::path& logFolder) {
  std::error_code ec;
  if (!userData.empty() && userData.is_absolute()) {
    fs::create_directories(userData, ec);
    if (fs::is_directory(userData, ec)) return userData;
  }
  return logFolder;
}

}  // namespace

fs::path CanonicalParentDirectory(const fs::path& path) {
  std::error_code ec;
  fs::path parent = fs::weakly_canonical(path, ec).parent_path();
  return ec ? path.parent_path() : parent;
}

void RemoveArchiveCacheFiles(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entryError;
    if (!it->is_regular_file(entryError)) continue;
    const fs::path& file = it->path();
    if (file.extension() != ".lua" || file.filename().string().rfind("ArchiveCache", 0) != 0) continue;
    fs::remove(file, entryError);
  }
}

fs::path EngineLauncher::SelectEngineExecutable(const BattleInfo& battle, const LocalContentDatabase& database,
                                                const Settings& settings) const {
  const bool configured = !settings.engine_executable.empty() && IsExecutableFile(settings.engine_executable);
  const std::string& wanted = battle.engineVersion;
  // The default engine only for a battle that names none.
  if (wanted.empty() && configured) return settings.engine_executable;
  auto usable = [](const EngineRecord& engine) {
    return EnginePlatformFitsBuild(engine.platform) && IsExecutableFile(engine.executable);
  };
  // An engine installed on the player's word runs only for its own version.
  auto standIn = [&](const EngineRecord& engine) { return usable(engine) && !engine.unverified; };
  // The battle's version: an installed engine of exactly that version first
  // (the configured one among equals), then one whose version holds it.
  const std::string key = NormalizeName(wanted);
  const EngineRecord* exact = nullptr;
  for (const EngineRecord& engine : database.engines) {
    if (!usable(engine) || key.empty() || NormalizeName(engine.version) != key) continue;
    if (!exact || (configured && engine.executable == fs::path(settings.engine_executable))) exact = &engine;
  }
  if (exact) return exact->executable;
  for (const EngineRecord& engine : database.engines) {
    if (!standIn(engine)) continue;
    if (wanted.empty() || engine.version.find(wanted) != std::string::npos ||
        engine.executable.string().find(wanted) != std::string::npos)
      return engine.executable;
  }
  // Not installed under that version: the configured engine may be one the
  // scan does not know.
  if (configured) return settings.engine_executable;
  return {};
}

EngineLaunchResult EngineLauncher::Launch(const BattleInfo& battle, const LocalContentDatabase& database,
                                          const Settings& settings, const fs::path& script) const {
  EngineLaunchResult result;
  const fs::path executable = SelectEngineExecutable(battle, database, settings);
  if (executable.empty()) {
    result.message = "no matching engine executable configured/found";
    return result;
  }
  if (script.empty()) {
    result.message = "script path is empty";
    return result;
  }
  const fs::path userData = EngineUserDataDirectory(settings);
  if (IsWindowsPlatform()) PrepareWindowsEngine(executable, userData, settings, database);

  // engine.log is optional: without its folder the engine writes to ours.
  fs::path logFolder;
  std::string ignored;
  const bool haveLogFolder = PrepareLaunchFolder(settings.working_directory, logFolder, ignored);

  const std::string dataText = IsWindowsPlatform() ? ToWindowsPath(userData) : userData.string();
  // The engine alone gets the variables: this program's environment stays
  // as it is.
  std::vector<std::string> environment = ChildEnvironment();
  if (!dataText.empty()) {
    platform::SetEnvironmentVariable(environment, "SPRING_DATADIR", dataText);
    platform::SetEnvironmentVariable(environment, "SPRING_WRITEDIR", dataText);
  }
  // Absolute, so that it names the same file from the engine's working folder
  // and can never be read as an option.
  std::error_code ec;
  const fs::path scriptPath = fs::absolute(script, ec).lexically_normal();

  platform::ChildOptions options;
  options.program = executable.string();
  options.arguments = {executable.string(), (ec ? script : scriptPath).string()};
  options.environment = std::move(environment);
  options.workingDirectory = EngineWorkingFolder(userData, logFolder).string();
  if (haveLogFolder) options.outputFile = (logFolder / "engine.log").string();

  std::string error;
  if (!result.process.Start(options, &error)) {
    result.message = "CreateProcess failed for engine launcher: " + error;
    return result;
  }
  result.ok = true;
  result.pid = result.process.Pid();
  result.message = "launched " + executable.string() + " to " + battle.hostIp + ":" + std::to_string(battle.hostPort) +
                   " with " + options.arguments[1] + " data " + dataText;
  return result;
}

}  // namespace palvestrine
