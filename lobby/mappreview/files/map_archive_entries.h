#pragma once
// What a map preview reads of an archive, chosen from the entry paths before
// anything is unpacked, so that nothing else of the archive is ever written:
// the map, its settings and the tile files it names.

#include <cstddef>
#include <string>
#include <vector>

namespace palvestrine {

inline constexpr size_t kNoMapEntry = static_cast<size_t>(-1);

// `paths` are safe relative paths ('/' between folders); an empty one is an
// entry that was refused and is never chosen.

// The map: the first .smf (any case) in the archive's maps folder, else the
// first anywhere; kNoMapEntry when there is none.
size_t PreviewMapEntry(const std::vector<std::string>& paths);

// The archive's own mapinfo.lua and the map's .smd (its folder and stem),
// names compared in any case.
std::vector<size_t> PreviewSettingsEntries(const std::vector<std::string>& paths, size_t map);

// The tile files the map could name: the .smt entries (any case) of its
// own folder, in archive order.
std::vector<size_t> PreviewTileCandidates(const std::vector<std::string>& paths, size_t map);

// The tile files the map names (`tileNames` as its table gives them: only
// the last part counts), in the map's own folder, in any case; each once.
std::vector<size_t> PreviewTileEntries(const std::vector<std::string>& paths, size_t map,
                                       const std::vector<std::string>& tileNames);

}  // namespace palvestrine
