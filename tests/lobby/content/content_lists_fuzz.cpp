// Arbitrary bytes as the content lists read from the data folders: a rapid
// versions.gz (CONTENT_LIST_READER 0) or a game's sidedata (1). Each must be
// read within its caps, or refused, without crashing.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "lobby/content/game_factions.h"
#include "lobby/content/rapid_packages.h"
#include "tests/support/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path root = test::FuzzScratch();
#if CONTENT_LIST_READER == 0
  test::WriteFuzzInput(root / "rapid" / "repo" / "versions.gz", data, size);
  std::vector<std::string> messages;
  palvestrine::ReadRapidPackageList(root / "rapid" / "repo" / "versions.gz", root / "packages", messages);
#else
  test::WriteFuzzInput(root / "game" / "gamedata" / "sidedata.lua", data, size);
  palvestrine::ReadGameFactions(root / "game", "fuzzed game");
  std::vector<std::string> factions;
  palvestrine::ParseSidedataFactions(factions, std::string(reinterpret_cast<const char*>(data), size));
#endif
  return 0;
}
