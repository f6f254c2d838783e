#pragma once
// Faction and rank icons without OpenGL: where a faction's picture is looked
// for, the reads from a game archive through unitsync, the keyed-out
// background, the generated emblem and the rank icon files. The view caches
// and uploads what these find (view_icons.cpp).
//
// File and archive names are built only from a faction's name key (letters
// and digits): a name that came from a game archive never reaches a path as
// it stands, so it cannot point outside the folder searched.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/lobby_view/view_state.h"

namespace palvestrine {

struct GameRecord;
struct LocalContentDatabase;
struct Settings;

// A decoded picture: RGBA rows, top row first.
struct IconPicture {
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;
};

// Archive files larger than this are not read.
constexpr int kMaxArchiveIconBytes = 8 * 1024 * 1024;

// The faction cache key: the name keys of the game and the faction, ":" between.
std::string FactionIconKey(const std::string& gameName, const std::string& factionName);

// Appends the pictures `folder` holds for the faction whose name key is
// `nameKey`, in extension order (.png, .jpg, .jpeg, .bmp), then prefix order
// (none, "side_", "faction_"). A file matches when its extension (any case)
// is the extension, its name begins with the prefix (any case) and the rest
// of its stem has the name key. Only files the folder lists are named, so
// "Rebels.PNG" and "side_Rebels.bmp" are found for "rebels". Nothing for an
// empty key or a folder that cannot be read.
void AddIconCandidates(std::vector<std::filesystem::path>& list, const std::filesystem::path& folder,
                       const std::string& nameKey);

// The folders searched below an unpacked game, a data folder and inside a
// game archive, in order.
const std::vector<std::string>& GameIconFolders();
const std::vector<std::string>& DataIconFolders();
const std::vector<std::string>& ArchiveIconFolders();

// The archive names tried first for a faction, folder by folder, built from
// its name key ("sidepics/side_rebels.png", ...); empty for an empty key.
std::vector<std::string> ArchiveIconNames(const std::string& nameKey);

// A name an archive listing gave for `folder` is used only when it lies in
// that folder (any case), is relative and has no "..", "." or empty part and
// no backslash.
bool IsListedArchiveIcon(const std::string& folder, const std::string& listed);

// Mounts the game through unitsync and returns the first archive picture
// that decodes: the named candidates, then every picture the archive lists
// in the icon folders. Files above kMaxArchiveIconBytes are skipped unread.
// Holds the unitsync lock for the whole game. When nothing is found the
// library's errors are joined with "; " into `error` (and its last error).
bool ReadArchiveFactionPicture(const GameRecord& game, const std::string& nameKey, IconPicture& picture,
                               std::string& error);

// A flat opaque background (four nearly opaque corners of one colour)
// becomes transparent, with a soft edge around what stands on it.
void KeyOutFlatBackground(std::vector<uint8_t>& pixels, int width, int height);

// A fully transparent pixel next to a visible one takes the mean colour of
// its visible neighbours (alpha stays 0), so filtering shows no dark fringe.
void BleedIntoTransparentPixels(std::vector<uint8_t>& pixels, int width, int height);

// The 32x32 emblem of a faction without a picture: a ring and a shape in the
// faction's colour (five known factions have their own).
IconPicture GeneratedFactionEmblem(const std::string& nameKey);

// <assets>/marvolund/ranks/24/rank<N>.png for 0..7, else rank_unknown.png.
std::string RankIconPath(const std::string& assetsDir, int rank);

// Where the faction lookup searches and what it may use.
struct FactionIconSources {
  // The own icon folders, in order (assets, then the program's assets).
  std::vector<std::filesystem::path> ownFolders;
  // The battle's game; empty without a battle (every local game is searched).
  std::string gameName;
  const LocalContentDatabase* database = nullptr;
  // Null: no unitsync step (a view without a lobby window).
  const Settings* settings = nullptr;
};

// Makes a texture of a picture; 0 when it cannot.
using IconUpload = std::function<unsigned(const IconPicture& picture)>;
using IconLog = std::function<void(const std::string& line)>;

// The whole lookup for one faction: game and data folders, the game
// archives through unitsync, the own icons, then the generated emblem.
// `unitsyncWarningShown` keeps the unitsync warning to one per view.
FactionIconEntry FindFactionIcon(const FactionIconSources& sources, const std::string& factionName,
                                 const IconUpload& upload, const IconLog& log, bool& unitsyncWarningShown);

}  // namespace palvestrine
