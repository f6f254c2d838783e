#pragma once
// The side (faction) names of a battle's game, best source first: the
// engine's unitsync library, then the factions the local scan found for the
// game, then a built-in list for known games. The battle room caches the
// result per game name.

#include <string>
#include <vector>

namespace palvestrine {

struct GameRecord;
struct LocalContentDatabase;
struct Settings;

// Whether a local game record is the game a battle names: the battle name's
// key (NormalizeName) and the key of the record's name, archive or tag, or
// display name contain one another. An empty battle name matches nothing, and
// a record field without letters or digits matches nothing either.
bool GameRecordMatchesName(const GameRecord& record, const std::string& gameName);

// The built-in list for a game name: the known games' sides, else "ARM",
// "CORE". Never empty.
std::vector<std::string> BuiltInSideList(const std::string& gameName);

// The most sides read from the library: a game has a handful, and a count
// past this is a broken library, not a game.
inline constexpr int kMaxUnitsyncSides = 256;

// The side names unitsync gives for one game, in side order, empty ones left
// out, at most kMaxUnitsyncSides; empty when the library is not initialised or
// cannot mount the game.
// Takes the unitsync lock; call after EnsureUnitsyncLoaded.
std::vector<std::string> UnitsyncSideNames(const GameRecord& game);

// The side list of the game named `gameName` (empty: no battle). Loads the
// library when it can; for each matching local game tries unitsync, then its
// factions; else the built-in list. Control characters in a name become
// blanks (names go into script tags, where a tab would start another tag);
// names left empty are dropped. Never empty. Main thread.
std::vector<std::string> SideListForGame(const std::string& gameName, const Settings& settings,
                                         const LocalContentDatabase& database);
// The same list without the library: the factions of the first matching
// local game that has any, else the built-in list. Reads no file.
std::vector<std::string> SideListWithoutLibrary(const std::string& gameName, const LocalContentDatabase& database);

}  // namespace palvestrine
