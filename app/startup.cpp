/*
 * Turns the program file's location into the framework's folder settings, with option parsing
 * placed before the final window size.
 */
#include "app/startup.h"

#include <filesystem>

#include "framework/core/paths.h"
#include "framework/core/program_root.h"
#include "lobby/session/user_folders.h"

void SetUpFolders(int argc, const char* const* argv) {
  const std::string root = FindProgramRoot(ProgramFile(argc, argv));
  Paths::SetCreateDirectories(false);
  // A root of /opt/game gives /opt/game/assets; the runtime folder doesn't depend on root.
  Paths::SetBaseDirs(root, (std::filesystem::path(root) / "assets").string(), palvestrine::LocalDataDir().string());
  Paths::Init(argc, argv);
  // The window starts at this size whatever the options said.
  Paths::SetWindowSize(1600, 900);
}
