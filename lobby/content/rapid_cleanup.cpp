/*
 * Empties three folders under one data folder in turn and supplies the texts shown before and
 * after. CleanRapidFolders leaves the deleting to platform::EmptyFolder and turns what it returns
 * into report lines, a running count and one error flag. Trouble in one folder does not keep the
 * next from being tried. RapidCleanupTitle looks at the flag alone.
 */
#include "lobby/content/rapid_cleanup.h"

#include "platform/folder_emptying.h"

namespace palvestrine {

// The confirmation and warning texts below spell out these names themselves, so a change here has
// to be made there too.
const char* const kRapidCleanupFolders[3] = {"rapid", "pool", "cache"};
const char* const kRapidCleanupConfirmTitle = "Delete rapid/pool/cache?";

std::string RapidCleanupConfirmationText(const std::filesystem::path& dataDir) {
  return "Warning! This will delete your Spring RTS rapid data files under " + dataDir.string() + ".\n" +
         "Use only if you need to resynchronize game/mod files, for example after hash mismatch when switching "
         "repos.\n" +
         "Folders affected:\n" + (dataDir / "rapid").string() + "\n" + (dataDir / "pool").string() + "\n" +
         (dataDir / "cache").string();
}

std::string RapidCleanupWarningText(const std::filesystem::path& dataDir) {
  return "Warning: this deletes Spring RTS rapid data files under " + dataDir.string() + ". " +
         "Use only when you need to resynchronize game/mod files, for example after a hash mismatch or switching "
         "rapid repos. " +
         "Folders affected: " + (dataDir / "rapid").string() + ", " + (dataDir / "pool").string() + ", " +
         (dataDir / "cache").string() + ".";
}

RapidCleanupResult CleanRapidFolders(const std::filesystem::path& dataDir) {
  RapidCleanupResult result;
  for (const char* name : kRapidCleanupFolders) {
    const std::string folder = (dataDir / name).string();
    const platform::EmptyFolderResult emptied = platform::EmptyFolder(folder);
    result.removed += emptied.removed;
    // Failed entries are listed before the folder's own outcome line, which the switch below adds
    // whether or not there were failures.
    for (const platform::RemovalFailure& failure : emptied.failures)
      result.report += failure.path + ": failed: " + failure.reason + "\n";
    if (!emptied.failures.empty()) result.hadError = true;
    // A missing folder or a non-directory in its place is reported without setting hadError; a
    // symbolic link or a failed scan sets it.
    switch (emptied.outcome) {
      case platform::EmptyFolderOutcome::Missing: result.report += folder + ": skipped, missing\n"; break;
      case platform::EmptyFolderOutcome::NotDirectory: result.report += folder + ": skipped, not a directory\n"; break;
      case platform::EmptyFolderOutcome::SymbolicLink:
        result.report += folder + ": skipped, symbolic link not followed\n";
        result.hadError = true;
        break;
      case platform::EmptyFolderOutcome::ScanFailed:
        result.report += folder + ": scan failed: " + emptied.scanError + "\n";
        result.hadError = true;
        break;
      case platform::EmptyFolderOutcome::Emptied: result.report += folder + ": cleared\n"; break;
    }
  }
  return result;
}

std::string RapidCleanupTitle(const RapidCleanupResult& result) {
  return result.hadError ? "Cleanup completed with errors" : "Cleanup complete";
}

}  // namespace palvestrine
