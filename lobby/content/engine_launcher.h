#pragma once
// Starts the game engine for a battle whose start script is written: picks
// the engine, prepares its configuration (Windows conventions), sends its
// output to engine.log and gives it its data folder in its own environment.

#include <filesystem>
#include <string>

#include "platform/child_process.h"

namespace palvestrine {

struct BattleInfo;
struct LocalContentDatabase;
struct Settings;

struct EngineLaunchResult {
  bool ok = false;
  // "launched <engine> to <host>:<port> with <script> data <folder>", or why not.
  std::string message;
  int pid = -1;
  // The running engine, for its owner to poll; ending it when dropped.
  platform::ChildProcess process;
};

class EngineLauncher {
 public:
  EngineLaunchResult Launch(const BattleInfo& battle, const LocalContentDatabase& database, const Settings& settings,
                            const std::filesystem::path& script) const;

  // The battle's engine version wins: an installed engine of exactly that
  // version, else the first whose version text (or executable path) holds
  // it. The configured engine is used when the battle names no version (or
  // none installed fits); without it, any local engine for this platform.
  // Empty when none fits.
  std::filesystem::path SelectEngineExecutable(const BattleInfo& battle, const LocalContentDatabase& database,
                                               const Settings& settings) const;
};

// The parent folder, weakly canonical (the plain parent when that fails).
std::filesystem::path CanonicalParentDirectory(const std::filesystem::path& path);

// Removes the engine's archive cache files (ArchiveCache*.lua) directly in
// `folder`; sub-folders are left alone. Errors are ignored.
void RemoveArchiveCacheFiles(const std::filesystem::path& folder);

}  // namespace palvestrine
