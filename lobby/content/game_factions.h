#pragma once
// Faction (side) names of a game: from the sidedata files of an unpacked game
// folder, else from a small table of known games.

#include <filesystem>
#include <string>
#include <vector>

namespace palvestrine {

// The factions of the game at `path` (archive, unpacked folder or rapid
// package). Only folders are read; everything else, and a folder whose
// sidedata files name nothing, gets KnownGameFactions(name).
std::vector<std::string> ReadGameFactions(const std::filesystem::path& path, const std::string& name);

// Cleans one raw sidedata value (trim, one trailing ';', one pair of matching
// quotes) and appends it when no entry equals it ignoring ASCII case.
void ParseSidedataFactions(std::vector<std::string>& factions, const std::string& raw);

// The factions of a known game, chosen by a key contained in the lower-cased
// name; empty for an unknown game.
std::vector<std::string> KnownGameFactions(const std::string& name);

// The same table matched on name keys (NormalizeName): the first row one of
// whose keys, as a name key, occurs in `nameKey`. Empty for an unknown game.
std::vector<std::string> KnownGameFactionsByNameKey(const std::string& nameKey);

}  // namespace palvestrine
