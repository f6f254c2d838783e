#pragma once
// The local content scan: engines, maps and games in the engine data folders.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lobby/content/content_records.h"

namespace palvestrine {

struct Settings;

// Engines sort by their lower-cased version text, then by executable path.
bool EngineRecordLess(const EngineRecord& a, const EngineRecord& b);

// The text of a map archive's mapinfo.lua; empty when there is none or it
// cannot be read. Called on the scan's thread.
using MapInfoReader = std::function<std::string(const std::filesystem::path& archive)>;

// Why the program refuses a map archive, as it remembered it; empty when it
// does not. Called on the scan's thread.
using MapRefusalReader = std::function<std::string(const std::filesystem::path& archive)>;

// The text of an unpacked map folder's mapinfo.lua (its name in any case);
// empty when there is none or it cannot be read.
std::string ReadFolderMapInfo(const std::filesystem::path& folder);

// Holds no state; each scan builds a complete new database from the disk.
// Each map's own name comes from its map info: folders are read here,
// archives through `readMapInfo` (none: archives keep no own name); an
// archive's refusal through `readRefusal` (none: no archive is refused).
class LocalContentScanner {
 public:
  // `known`: the names an earlier scan read (its known_map_names).
  explicit LocalContentScanner(MapInfoReader readMapInfo = {}, KnownMapNames known = {},
                               MapRefusalReader readRefusal = {})
      : readMapInfo_(std::move(readMapInfo)), knownMapNames_(std::move(known)), readRefusal_(std::move(readRefusal)) {}
  // Scans the candidate data folders, then the settings' `content_paths`,
  // each existing folder once however it is written.
  LocalContentDatabase Scan(const Settings& settings) const;
  LocalContentDatabase ScanFolders(const std::vector<std::filesystem::path>& contentPaths) const;

  // Appends what one data folder holds to `database`.
  void ScanDataDirectory(const std::filesystem::path& dataDir, LocalContentDatabase& database) const;

 private:
  MapInfoReader readMapInfo_;
  KnownMapNames knownMapNames_;
  MapRefusalReader readRefusal_;
};

}  // namespace palvestrine
