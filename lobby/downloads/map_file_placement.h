#pragma once
// Where a downloaded archive goes: the one rule for every route that puts
// one into a content folder (the map mirror, the Downloads page's batches,
// pr-downloader's finished runs).
//   - A file already there is never replaced: it may hold another map
//     (Canyon.sd7 holding "Canyon 1.0" when "Canyon 2.0" comes as
//     Canyon.sd7), or be one the player put there.
//   - A name is free only when no data folder the engine reads holds an
//     entry of that name compared without case (archive_names.h: the engine
//     would ignore one of the two).
//   - A local archive of the same bytes anywhere there, which the engine
//     reads (no other of its name in a folder it ranks first), is the
//     archive already: nothing new is made.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace palvestrine {

struct Settings;

// The most numbered names ("Canyon (2).sd7" ... "Canyon (99).sd7") tried.
inline constexpr size_t kMaxMapFileNumber = 99;

// The names a download of `fileName` for the map `mapName` may take, in
// order: the file's own name; the map's name with the file's extension
// ("Canyon 2.0.sd7"), unless the map is named by a file name already; then
// "<stem> (2)<ext>" up to kMaxMapFileNumber. Only safe file names
// (IsSafeDownloadName), each once.
std::vector<std::string> MapFileNames(const std::string& fileName, const std::string& mapName);

// Where an archive goes: the folder it is put in, and the data folders whose
// archive names it keeps clear of (besides those of the folder itself), in
// the order the engine ranks them (`precedence`, as MarkIgnoredArchives
// takes it), by which an archive of the same bytes is the one it reads.
struct ArchiveShelf {
  std::filesystem::path folder;
  std::vector<std::filesystem::path> dataFolders = {};
  std::vector<std::filesystem::path> precedence = {};
};
// A map download's: the maps folder of the content folder downloads go to,
// among every data folder the program scans, ranked as the engine the
// program starts ranks them.
ArchiveShelf MapShelf(const Settings& settings);

// Where PlaceArchive put the file.
struct PlacedArchive {
  std::string name;            // its file name
  std::filesystem::path path;  // where it is
  bool alreadyThere = false;   // that file held these very bytes: the new one was dropped
};

// Moves the complete, checked download `part` into the shelf's folder under
// the first of `names` that is free by the rule above; a local archive of
// the same bytes ends it at once: `part` is removed. False, with `error`
// saying why in plain words, when a move fails or every name is taken;
// `part` is then left to its owner.
bool PlaceArchive(const std::filesystem::path& part, const ArchiveShelf& shelf, const std::vector<std::string>& names,
                  PlacedArchive& placed, std::string& error);

// Why `fileName` may not be placed, in the player's words: not a safe name
// (IsSafeDownloadName), or no name of an archive file the engine reads
// (archive_names.h); empty when it may.
std::string ArchiveFileNameProblem(const std::string& fileName);

// PlaceArchive under MapFileNames(fileName, mapName), when
// ArchiveFileNameProblem finds none; otherwise false with that problem.
bool PlaceMapFile(const std::filesystem::path& part, const ArchiveShelf& shelf, const std::string& fileName,
                  const std::string& mapName, PlacedArchive& placed, std::string& error);

// The program's check of a map archive once it is in place (the map
// preview's preparation): why it refuses the archive, empty when it takes
// it. A map that arrived is said to be here only after it: a map the program
// refuses is no map for any battle.
using MapArchiveCheck = std::function<std::string(const std::filesystem::path& archive)>;

// Why the program refuses the map archive that arrived at `placed`, in the
// player's words ("the program refuses the downloaded X.sd7: <why>"), the
// refusal logged; empty when `check` takes it or is unset.
std::string RefusalOfArrivedMap(const MapArchiveCheck& check, const PlacedArchive& placed,
                                std::vector<std::string>& log);

}  // namespace palvestrine
