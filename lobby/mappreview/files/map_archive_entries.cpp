/*
 * Picks archive entries by path alone and returns their indexes into the caller's list, in archive
 * order. PreviewMapEntry comes first, and its result is the map index the other functions take;
 * they return an empty list when it is out of range. Names are compared in lower case, but the
 * folder of a tile file must match the map's exactly.
 */
#include "lobby/mappreview/files/map_archive_entries.h"

#include <algorithm>
#include <set>

#include "framework/core/ascii_text.h"
#include "lobby/content/folder_walk.h"

namespace palvestrine {
namespace {

// The folder part of a path ("" at the top) and the name after it.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  // Unlike FolderOf this also splits at a backslash, since the names in a map's table may carry
  // one.
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsMap(const std::string& path) { return !path.empty() && LowerExtension(path) == ".smf"; }

}  // namespace

size_t PreviewMapEntry(const std::vector<std::string>& paths) {
  size_t anywhere = kNoMapEntry;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (!IsMap(paths[i])) continue;
    // The whole folder must match: maps/a.smf returns at once, while maps/old/a.smf only counts as
    // a fallback.
    if (AsciiLower(FolderOf(paths[i])) == "maps") return i;
    if (anywhere == kNoMapEntry) anywhere = i;
  }
  return anywhere;
}

std::vector<size_t> PreviewSettingsEntries(const std::vector<std::string>& paths, size_t map) {
  std::vector<size_t> chosen;
  // kNoMapEntry is the largest size_t, so this check covers it too.
  if (map >= paths.size()) return chosen;
  // Cuts the 4 characters of ".smf", so map must be an entry PreviewMapEntry accepted:
  // maps/Foo.smf looks for maps/foo.smd.
  const std::string smd = AsciiLower(paths[map].substr(0, paths[map].size() - 4) + ".smd");
  bool info = false;
  bool settings = false;
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string lower = AsciiLower(paths[i]);
    // The full path is compared, so a mapinfo.lua in a subfolder doesn't count. The flags keep the
    // first of duplicate entries.
    if (!info && lower == "mapinfo.lua") {
      info = true;
      chosen.push_back(i);
    } else if (!settings && lower == smd) {
      settings = true;
      chosen.push_back(i);
    }
  }
  return chosen;
}

std::vector<size_t> PreviewTileCandidates(const std::vector<std::string>& paths, size_t map) {
  std::vector<size_t> chosen;
  if (map >= paths.size()) return chosen;
  const std::string folder = FolderOf(paths[map]);
  for (size_t i = 0; i < paths.size(); ++i)
    if (!paths[i].empty() && FolderOf(paths[i]) == folder && LowerExtension(paths[i]) == ".smt") chosen.push_back(i);
  return chosen;
}

std::vector<size_t> PreviewTileEntries(const std::vector<std::string>& paths, size_t map,
                                       const std::vector<std::string>& tileNames) {
  std::vector<size_t> chosen;
  if (map >= paths.size()) return chosen;
  std::set<std::string> wanted;
  for (const std::string& name : tileNames) {
    const std::string key = AsciiLower(NameOf(name));
    if (!key.empty() && key != "." && key != "..") wanted.insert(key);
  }
  const std::string folder = FolderOf(paths[map]);
  for (size_t i = 0; i < paths.size() && !wanted.empty(); ++i) {
    if (paths[i].empty() || FolderOf(paths[i]) != folder) continue;
    const auto found = wanted.find(AsciiLower(NameOf(paths[i])));
    if (found == wanted.end()) continue;
    // Erasing the name makes a later entry that differs only in case lose to the first, and ends
    // the loop once all names are found.
    wanted.erase(found);
    chosen.push_back(i);
  }
  return chosen;
}

}  // namespace palvestrine
