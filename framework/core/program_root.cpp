/*
 * Finds the program's own file and, from it, the folder that relative data is looked up in.
 */
#include "framework/core/program_root.h"

#include <filesystem>
#include <system_error>

#include "framework/core/paths.h"
#include "platform/executable_path.h"

std::string ProgramFile(int argc, const char* const* argv) {
  std::string file = platform::ExecutablePath();
  if (file.empty() && argc > 0 && argv && argv[0]) file = argv[0];
  return file;
}

std::string FindProgramRoot(const std::string& programFile) {
  const std::string root = Paths::FindFolderWithMarker(programFile, "assets");
  if (!root.empty()) return root;
  // With an error code a failing lookup yields an empty path instead of throwing.
  std::error_code ec;
  return Paths::Normalize(std::filesystem::current_path(ec).string());
}
