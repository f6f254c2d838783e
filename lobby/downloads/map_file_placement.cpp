/*
 * Finds a finished download its place in a content folder without overwriting anything.
 * PlaceMapFile checks the file name, has MapFileNames list the names to try and hands them to
 * PlaceArchive, which looks for the same bytes first and otherwise moves the file under the first
 * free name. RefusalOfArrivedMap is for afterwards, when the file is in place.
 */
#include "lobby/downloads/map_file_placement.h"

#include <system_error>

#include "lobby/content/archive_names.h"
#include "lobby/content/data_folders.h"
#include "lobby/content/engine_data_folder.h"
#include "lobby/downloads/builtin_download.h"
#include "lobby/downloads/content_folders.h"
#include "lobby/downloads/download_text.h"
#include "lobby/session/settings.h"
#include "platform/durable_file.h"

namespace palvestrine {
namespace fs = std::filesystem;

std::vector<std::string> MapFileNames(const std::string& fileName, const std::string& mapName) {
  std::vector<std::string> names;
  auto add = [&](const std::string& name) {
    if (IsSafeDownloadName(name)) AppendUnique(names, name);
  };
  add(fileName);
  const fs::path file(fileName);
  const std::string stem = file.stem().string();
  const std::string extension = file.extension().string();
  // HasArchiveExtension decides here because the ".0" of "Canyon 2.0" would pass for an extension
  // with fs::path. A map named "Canyon.sd7" is skipped, or it would become "Canyon.sd7.sd7".
  if (!mapName.empty() && !HasArchiveExtension(mapName)) add(mapName + extension);
  for (size_t n = 2; n <= kMaxMapFileNumber; ++n) add(stem + " (" + std::to_string(n) + ")" + extension);
  return names;
}

ArchiveShelf MapShelf(const Settings& settings) {
  return {SyncWriteDirectory(settings) / "maps", ContentDataFolders(settings.content_paths),
          EngineDataFolderPrecedence(EngineUserDataDirectory(settings.content_paths))};
}

bool PlaceArchive(const fs::path& part, const ArchiveShelf& shelf, const std::vector<std::string>& names,
                  PlacedArchive& placed, std::string& error) {
  LocalArchiveFiles local(shelf.dataFolders, shelf.precedence);
  local.AddFolder(shelf.folder);
  // Comes before the names, so fetching the same map twice makes no "(2)" copy. A failed removal
  // is ignored: the archive is there either way.
  if (const fs::path same = local.WithSameBytes(part); !same.empty()) {
    std::error_code ec;
    fs::remove(part, ec);
    placed = {same.filename().string(), same, true};
    return true;
  }
  for (const std::string& name : names) {
    if (local.NameTaken(name)) continue;
    const fs::path target = shelf.folder / name;
    std::string why;
    // The listing may be out of date by now, so the move itself refuses to replace: a name taken
    // meanwhile leads on to the next one, while a failed move ends the search.
    switch (platform::MoveWithoutReplacing(part.string(), target.string(), &why)) {
      case platform::MoveOutcome::kMoved: placed = {name, target, false}; return true;
      case platform::MoveOutcome::kFailed: error = why; return false;
      case platform::MoveOutcome::kTargetTaken: break;  // made since the listing
    }
  }
  // front() and back() need at least one name, hence "none" for an empty list.
  error = "every name it may take (" + (names.empty() ? std::string("none") : names.front() + " to " + names.back()) +
          ") is held by another file in a data folder the engine reads, compared without case";
  return false;
}

std::string ArchiveFileNameProblem(const std::string& fileName) {
  std::string problem;
  if (!IsSafeDownloadName(fileName, &problem)) return "its name is refused: " + problem;
  const ArchiveKind* kind = ArchiveKindOf(fileName);
  if (!kind || !kind->File())
    return "it is no archive file the engine reads (" +
           ArchiveExtensionsText([](const ArchiveKind& each) { return each.File(); }) + ")";
  return {};
}

bool PlaceMapFile(const fs::path& part, const ArchiveShelf& shelf, const std::string& fileName,
                  const std::string& mapName, PlacedArchive& placed, std::string& error) {
  error = ArchiveFileNameProblem(fileName);
  if (!error.empty()) return false;
  return PlaceArchive(part, shelf, MapFileNames(fileName, mapName), placed, error);
}

std::string RefusalOfArrivedMap(const MapArchiveCheck& check, const PlacedArchive& placed,
                                std::vector<std::string>& log) {
  if (!check) return {};
  const std::string refusal = check(placed.path);
  if (refusal.empty()) return {};
  // Nothing is removed here on a refusal; only the returned text tells the caller not to count the
  // map as arrived.
  log.push_back("sync: the program refuses the map archive " + placed.path.string() + ": " + refusal);
  return "the program refuses the downloaded " + placed.name + ": " + refusal;
}

}  // namespace palvestrine
