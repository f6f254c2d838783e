#pragma once
// What one local content scan found: plain values, copied whole between threads.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace palvestrine {

// What an engine executable runs on.
enum EnginePlatform : int {
  EnginePlatformUnknown = 0,
  EnginePlatformWindows = 1,
  EnginePlatformLinux = 2,
};

struct EngineRecord {
  std::string version;               // from the folder names above the executable
  std::filesystem::path executable;  // as the walk met it
  int platform = EnginePlatformUnknown;
  // Installed on the player's word (InUnverifiedEngine): run only for a
  // battle on its own version, its library never loaded.
  bool unverified = false;
};

struct MapRecord {
  std::string name;       // archive stem (or the folder's stem)
  std::string file_name;  // archive file name with extension (or the folder's name)
  std::string checksum;   // FileChecksum of the archive; empty for a folder or an unreadable file
  std::filesystem::path path;
  // The map's own name and version from its map info ("TestMap 1.0"), as
  // servers and the engine name it; empty when it could not be read.
  std::string map_name = {};
  // Why the program refuses this archive (its map would unpack too large,
  // or came out unreadable): such a map is not here for any battle. Empty
  // when it is not refused.
  std::string refusal = {};
  // The engine ignores this archive for another of the same name, compared
  // without case, at this path (MarkIgnoredArchives): its map is not here
  // for any battle. Empty when the engine reads it.
  std::string ignored_for = {};
};

struct GameRecord {
  std::string name;
  std::string archive_or_tag;  // archive file name, or the rapid tag
  std::string display_name;
  std::string checksum;        // FileChecksum of the archive, or the rapid package hash
  std::filesystem::path path;  // archive, folder, or <data folder>/packages/<hash>.sdp
  std::vector<std::string> factions;
  // As MapRecord::ignored_for: the engine reads the archive at this path
  // instead; empty when it reads this one.
  std::string ignored_for = {};
};

// A map archive's own name as read from the file of this size and time.
struct KnownMapName {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::string map_name;
};
// By the archive's path: the next scan reads again only what changed.
using KnownMapNames = std::map<std::string, KnownMapName>;

struct LocalContentDatabase {
  std::vector<EngineRecord> engines;
  std::vector<MapRecord> maps;
  std::vector<GameRecord> games;
  std::vector<std::filesystem::path> data_dirs;
  std::vector<std::string> messages;
  // The names this scan read or kept, for the next scan.
  KnownMapNames known_map_names;
};

}  // namespace palvestrine
