/*
 * Keeps the "unverified" state of an engine on disk as a marker file, so it outlasts the program
 * run. One function writes the marker, one tests a single folder, and the last climbs from any
 * path inside an engine to find it.
 */
#include "lobby/content/engine_trust.h"

#include <system_error>

#include "framework/core/ascii_text.h"
#include "platform/regular_file.h"

namespace palvestrine {
namespace fs = std::filesystem;

namespace {

// Engines sit a few folders below the engines' folder at most
// (engine/<version>/bin/spring).
constexpr int kMaxLevels = 8;

}  // namespace

bool MarkEngineUnverified(const fs::path& engineFolder, const std::string& why) {
  int fd = -1;
  const platform::FileCreateStatus created =
      platform::CreateNewPrivateFile((engineFolder / kUnverifiedEngineMark).string(), &fd);
  // An existing marker is success and keeps its first reason, so marking twice is harmless.
  if (created == platform::FileCreateStatus::kExists) return true;
  if (created != platform::FileCreateStatus::kCreated) return false;
  const bool written = platform::WriteFully(fd, why.data(), why.size());
  // CloseFile comes first in the condition so that the descriptor is closed even after a failed
  // write.
  return platform::CloseFile(fd) && written;
}

bool HoldsUnverifiedMark(const fs::path& folder) {
  std::error_code ec;
  // Only a definite "not found" clears a folder: a dangling link or an unreadable status counts as
  // marked.
  return fs::symlink_status(folder / kUnverifiedEngineMark, ec).type() != fs::file_type::not_found;
}

bool InUnverifiedEngine(const fs::path& path) {
  fs::path folder = path.lexically_normal();
  // From engine/105/bin/spring this tests spring, bin, 105 and engine, then stops.
  for (int level = 0; level < kMaxLevels && !folder.empty(); ++level) {
    if (HoldsUnverifiedMark(folder)) return true;
    std::string name = folder.filename().string();
    // A trailing separator leaves an empty file name, so the name comes from the parent path.
    if (name.empty()) name = folder.parent_path().filename().string();
    const std::string lower = AsciiLower(name);
    if (lower == "engine" || lower == "engines" || folder == folder.parent_path()) break;
    folder = folder.parent_path();
  }
  return false;
}

}  // namespace palvestrine
