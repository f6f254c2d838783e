#include "lobby/content/side_lists.h"

#include <algorithm>
#include <mutex>

#include "lobby/content/content_records.h"
#include "lobby/content/game_factions.h"
#include "lobby/content/unitsync_library.h"
#include "lobby/session/lobby_helpers.h"

namespace palvestrine {
namespace {

// Side names come from game files and go into a script tag, where a tab
// would start another tag: control characters become blanks, and a name left
// empty is dropped.
std::vector<std::string> CleanSideNames(const std::vector<std::string>& names) {
  std::vector<std::string> clean;
  for (std::string name : names) {
    for (char& c : name)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    name = AsciiTrim(name);
    if (!name.empty()) clean.push_back(std::move(name));
  }
  return clean;
}

// For each local game that matches the name: the names `libraryNames` gives
// for it, else its factions; else the built-in list.
template <typename LibraryNames>
std::vector<std::string> PickSideList(const std::string& gameName, const LocalContentDatabase& database,
                                      LibraryNames&& libraryNames) {
  for (const GameRecord& game : database.games) {
    if (!GameRecordMatchesName(game, gameName)) continue;
    std::vector<std::string> names = CleanSideNames(libraryNames(game));
    if (!names.empty()) return names;
    std::vector<std::string> factions = CleanSideNames(game.factions);
    if (!factions.empty()) return factions;
  }
  return BuiltInSideList(gameName);
}

}  // namespace

bool GameRecordMatchesName(const GameRecord& record, const std::string& gameName) {
  const std::string key = NormalizeName(gameName);
  if (key.empty()) return false;
  for (const std::string* field : {&record.name, &record.archive_or_tag, &record.display_name}) {
    const std::string recordKey = NormalizeName(*field);
    // An empty key would be "contained" in every name and match any game.
    if (recordKey.empty()) continue;
    if (recordKey.find(key) != std::string::npos || key.find(recordKey) != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string> BuiltInSideList(const std::string& gameName) {
  std::vector<std::string> sides = KnownGameFactionsByNameKey(NormalizeName(gameName));
  if (sides.empty()) sides = {"ARM", "CORE"};
  return sides;
}

std::vector<std::string> UnitsyncSideNames(const GameRecord& game) {
  UnitsyncLibrary& lib = UnitsyncLibrary::Instance();
  std::lock_guard<std::mutex> lock(lib.mutex);
  std::vector<std::string> names;
  if (!lib.initialised || !lib.AddAllArchives || !lib.GetSideCount || !lib.GetSideName) return names;
  if (!MountGameArchive(game)) return names;
  const int count = std::min(lib.GetSideCount(), kMaxUnitsyncSides);
  for (int i = 0; i < count; ++i) {
    // Copied at once: the library reuses one buffer for every string.
    const char* name = lib.GetSideName(i);
    if (name && *name) names.emplace_back(name);
  }
  return names;
}

std::vector<std::string> SideListForGame(const std::string& gameName, const Settings& settings,
                                         const LocalContentDatabase& database) {
  const bool libraryUsable = EnsureUnitsyncLoaded(settings, database);
  return PickSideList(gameName, database, [libraryUsable](const GameRecord& game) {
    return libraryUsable ? UnitsyncSideNames(game) : std::vector<std::string>();
  });
}

std::vector<std::string> SideListWithoutLibrary(const std::string& gameName, const LocalContentDatabase& database) {
  return PickSideList(gameName, database, [](const GameRecord&) { return std::vector<std::string>(); });
}

}  // namespace palvestrine
