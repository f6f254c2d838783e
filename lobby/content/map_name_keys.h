#pragma once
// The one rule that says whether a name names a local map: battles, the sync
// check, the preview's map choice, map downloads and the mirror's marks all
// ask it. Servers name a map by its own name and version ("TestMap 1.0"),
// which the archive's map info holds, and the engine loads a map by that
// name alone, byte for byte: a battle's map is this map only then. A map
// whose own name could not be read is known by its file name, as before; and
// a file name (a mirror's, a download's) finds a map by its name keys.

#include <string>
#include <vector>

#include "lobby/content/content_records.h"

namespace palvestrine {

// What a name that is matched against the local maps stands for.
enum class MapNameUse {
  // A battle's map, which the engine will load: a map whose own name is
  // known answers only to that name, byte for byte.
  Battle,
  // A file name or a name to find files by (a mirror entry, a download):
  // any of a map's name keys.
  File,
};

// The name keys (NormalizeName) a local map answers to, each with its kind.
class MapNameKeys {
 public:
  enum Kind : unsigned {
    Own = 1,           // the map's own name
    Stem = 2,          // record name or file stem of a map whose own name is unknown
    File = 4,          // whole file name of such a map
    StemOfNamed = 8,   // record name or file stem of a map whose own name is known
    FileOfNamed = 16,  // whole file name of such a map
    OwnExact = 32,     // the map's own name as it is (not a name key): what the engine loads
  };
  struct Key {
    std::string key;
    Kind kind;
  };

  explicit MapNameKeys(const MapRecord& map);
  // A mirror entry or a download: a file name with no own name known.
  static MapNameKeys OfFileName(const std::string& fileName);

  // How well `name` names this map: 0 not at all; 1000 its own name (its
  // name or file stem when the own name is unknown), 950 its file name, 900
  // and 850 the same after dropping one trailing ".0" from `name`, 800 the
  // stem of `name` when `name` is an archive file name. For a file name
  // (MapNameUse::File) also 700 and 650 the file stem of a map whose own name
  // is known (`name` as it is, then without the ".0"), and an archive file
  // name finds a map whose own name is known by its file. For a battle's map
  // a map whose own name is known scores 1000 when `name` is that name byte
  // for byte, else 0.
  int Match(const std::string& name, MapNameUse use) const;
  bool Names(const std::string& name, MapNameUse use) const { return Match(name, use) > 0; }

  const std::vector<Key>& Keys() const { return keys_; }

 private:
  MapNameKeys() = default;
  void Add(std::string key, Kind kind);
  std::vector<Key> keys_;
};

// The keys a wanted name is looked up by: each key with the kinds it may
// meet and the score of a hit. MapNameKeys::Match is the best hit of these
// against a map's keys; callers that match many names against many maps look
// these up in a table of the maps' keys instead.
struct WantedMapKey {
  std::string key;
  unsigned kinds;
  int score;
};
std::vector<WantedMapKey> WantedMapKeys(const std::string& name, MapNameUse use);

// The name without the version at its end ("NAME 1.0" -> "NAME", "Lake
// Isle v4a" -> "Lake Isle"; "Redux 3" keeps its number): what a mirror file
// that leaves the version out is named after; `name` itself when it ends in
// no version.
std::string MapNameWithoutVersion(const std::string& name);

// `name` without one trailing ".0", which servers often add to a map's
// version that the archive's name lacks; `name` itself otherwise.
std::string WithoutDotZero(const std::string& name);

// The map's own name as the engine gives it from its map info: `name`, with
// " " + `version` after it unless the name already holds the version.
std::string MapOwnName(const std::string& name, const std::string& version);

// The own name from the text of a map archive's mapinfo.lua (the returned
// table's top-level `name` and `version`); empty when it holds no name.
std::string MapOwnNameFromMapInfo(const std::string& text);

// The name a server and the engine know the map by: its own name when read,
// else its archive stem.
inline const std::string& MapServerName(const MapRecord& map) { return map.map_name.empty() ? map.name : map.map_name; }

}  // namespace palvestrine
