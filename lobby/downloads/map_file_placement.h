#pragma once
// Where a downloaded map archive goes in the maps folder. A file already
// there is never replaced: it may hold another map (Canyon.sd7 holding
// "Canyon 1.0" when "Canyon 2.0" comes as Canyon.sd7), or be one the player
// put there. The new file takes another free name beside it.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace palvestrine {

// The most numbered names ("Canyon (2).sd7" ... "Canyon (99).sd7") tried.
inline constexpr size_t kMaxMapFileNumber = 99;

// The names a download of `fileName` for the map `mapName` may take, in
// order: the file's own name; the map's name with the file's extension
// ("Canyon 2.0.sd7"), unless the map is named by a file name already; then
// "<stem> (2)<ext>" up to kMaxMapFileNumber. Only safe file names
// (IsSafeDownloadName), each once.
std::vector<std::string> MapFileNames(const std::string& fileName, const std::string& mapName);

// Where PlaceMapFile put the file.
struct PlacedMapFile {
  std::string name;           // its file name in the maps folder
  bool alreadyThere = false;  // that file held these very bytes: the new one was dropped
};

// Moves the complete, checked download `part` into `mapsFolder` under the
// first of MapFileNames(fileName, mapName) that is free. A name that holds a
// file of the same bytes ends the search: the map is there already and
// `part` is removed. False, with `error` saying why in plain words, when a
// move fails or every name is taken; `part` is then left to its owner.
bool PlaceMapFile(const std::filesystem::path& part, const std::filesystem::path& mapsFolder,
                  const std::string& fileName, const std::string& mapName, PlacedMapFile& placed, std::string& error);

}  // namespace palvestrine
