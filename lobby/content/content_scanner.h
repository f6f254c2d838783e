#pragma once
// The local content scan: engines, maps and games in the engine data folders.

#include <filesystem>
#include <vector>

#include "lobby/content/content_records.h"

namespace palvestrine {

struct Settings;

// Engines sort by their lower-cased version text, then by executable path.
bool EngineRecordLess(const EngineRecord& a, const EngineRecord& b);

// Holds no state; each scan builds a complete new database from the disk.
class LocalContentScanner {
 public:
  // Scans the candidate data folders, then the settings' `content_paths`,
  // each existing folder once however it is written.
  LocalContentDatabase Scan(const Settings& settings) const;
  LocalContentDatabase ScanFolders(const std::vector<std::filesystem::path>& contentPaths) const;

  // Appends what one data folder holds to `database`.
  void ScanDataDirectory(const std::filesystem::path& dataDir, LocalContentDatabase& database) const;
};

}  // namespace palvestrine
