// Arbitrary bytes as what the content code reads from outside: a rapid
// versions.gz (CONTENT_LIST_READER 0), a game's sidedata (1), a map's
// mapinfo.lua (2), or what the engine's unitsync library answers (3). Each
// must be read within its caps, or refused, without crashing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lobby/content/content_records.h"
#include "lobby/content/game_factions.h"
#include "lobby/content/map_name_keys.h"
#include "lobby/content/rapid_packages.h"
#include "lobby/content/side_lists.h"
#include "lobby/content/unitsync_library.h"
#include "lobby/session/name_keys.h"
#include "tests/support/fuzz_scratch.h"

#if CONTENT_LIST_READER == 3
namespace {

// The library's answers for one input: a side count (the first four bytes)
// and side names (the rest, split at each zero byte; a name past the last
// one is null).
struct LibraryAnswers {
  int32_t sideCount = 0;
  std::vector<std::string> names;
};
LibraryAnswers answers;
int32_t sideCalls = 0;

int AnswerSideCount() { return answers.sideCount; }
const char* AnswerSideName(int side) {
  ++sideCalls;
  if (side < 0 || static_cast<size_t>(side) >= answers.names.size()) return nullptr;
  return answers.names[static_cast<size_t>(side)].c_str();
}
void IgnoreArchive(const char*) {}
void IgnoreCall() {}

}  // namespace
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path root = test::FuzzScratch();
  const std::string text(reinterpret_cast<const char*>(data), size);
#if CONTENT_LIST_READER == 0
  test::WriteFuzzInput(root / "rapid" / "repo" / "versions.gz", data, size);
  std::vector<std::string> messages;
  palvestrine::ReadRapidPackageList(root / "rapid" / "repo" / "versions.gz", root / "packages", messages);
#elif CONTENT_LIST_READER == 1
  test::WriteFuzzInput(root / "game" / "gamedata" / "sidedata.lua", data, size);
  palvestrine::ReadGameFactions(root / "game", "fuzzed game");
  std::vector<std::string> factions;
  palvestrine::ParseSidedataFactions(factions, text);
#elif CONTENT_LIST_READER == 2
  // A map known by the name its map info gives answers to that name first.
  const std::string own = palvestrine::MapOwnNameFromMapInfo(text);
  palvestrine::MapRecord map;
  map.name = "fuzzed";
  map.file_name = "fuzzed.sd7";
  map.map_name = own;
  using palvestrine::MapNameUse;
  if (!own.empty() && palvestrine::MapNameKeys(map).Match(own, MapNameUse::Battle) != 1000) std::abort();
  if (!palvestrine::NormalizeName(own).empty() && palvestrine::MapNameKeys(map).Match(own, MapNameUse::File) != 1000)
    std::abort();
  const std::string fileName = text.substr(0, text.find('\n'));
  if (!palvestrine::NormalizeName(fileName).empty() &&
      !palvestrine::MapNameKeys::OfFileName(fileName).Names(fileName, MapNameUse::File))
    std::abort();
  palvestrine::WantedMapKeys(text, MapNameUse::Battle);
  palvestrine::WantedMapKeys(text, MapNameUse::File);
#else
  answers = {};
  if (size >= 4) std::memcpy(&answers.sideCount, data, 4);
  for (size_t at = size >= 4 ? 4 : size; at < size;) {
    const size_t end = text.find('\0', at);
    answers.names.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? size : end + 1;
  }
  palvestrine::UnitsyncLibrary& lib = palvestrine::UnitsyncLibrary::Instance();
  lib.initialised = true;
  lib.AddAllArchives = IgnoreArchive;
  lib.RemoveAllArchives = IgnoreCall;
  lib.GetSideCount = AnswerSideCount;
  lib.GetSideName = AnswerSideName;
  palvestrine::GameRecord game;
  game.name = "Fuzzed Game";
  sideCalls = 0;
  const std::vector<std::string> sides = palvestrine::UnitsyncSideNames(game);
  // However many sides the library claims, only a bounded number is asked for.
  if (sideCalls > palvestrine::kMaxUnitsyncSides || sides.size() > answers.names.size()) std::abort();
  lib.initialised = false;
#endif
  return 0;
}
