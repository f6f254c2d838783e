#pragma once
// Emptying the engine's rapid, pool and cache folders, for resynchronising
// game files (for example after a hash mismatch when switching rapid
// repositories). The lobby window asks for confirmation, runs it and shows
// the report.

#include <cstdint>
#include <filesystem>
#include <string>

namespace palvestrine {

// "rapid", "pool" and "cache", in the order they are emptied.
extern const char* const kRapidCleanupFolders[3];

// The confirmation popup's title and text for the data folder `dataDir`.
extern const char* const kRapidCleanupConfirmTitle;
std::string RapidCleanupConfirmationText(const std::filesystem::path& dataDir);

// The Sync page's warning over the cleanup button, for the same folder.
std::string RapidCleanupWarningText(const std::filesystem::path& dataDir);

struct RapidCleanupResult {
  std::string report;     // one or more lines per folder, each ending in "\n"
  uint64_t removed = 0;   // file system entries deleted
  bool hadError = false;  // something was not deleted, or a folder was refused
};

// Empties <dataDir>/rapid, pool and cache; the folders themselves stay.
// Never follows a link out of them, refuses one that is itself a link to a
// folder, and lists every entry that could not be deleted. Report lines:
// "<folder>: skipped, missing", "...: skipped, not a directory", "...:
// skipped, symbolic link not followed", "<entry>: failed: <reason>",
// "<folder>: scan failed: <reason>", "<folder>: cleared".
RapidCleanupResult CleanRapidFolders(const std::filesystem::path& dataDir);

// The popup title for a finished cleanup.
std::string RapidCleanupTitle(const RapidCleanupResult& result);

}  // namespace palvestrine
