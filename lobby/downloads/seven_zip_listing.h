#pragma once
// 7-Zip's technical listing (`7z l -slt`), read once for every caller: the
// engine unpacking checks names, links and the total; the map preview checks
// each entry's size before it unpacks anything.

#include <cstdint>
#include <string>
#include <vector>

namespace palvestrine {

struct SevenZipListedEntry {
  std::string path;
  bool named = false;  // a "Path = " line began it
  uintmax_t size = 0;
  bool link = false;  // its attributes mark a symbolic link
  // The solid block that holds it ("Block = "); empty when none is named.
  // Entries of one block unpack in listing order, each only after those
  // before it were decoded.
  std::string block;
};

// The entries after the "----------" line; each "Path = " line begins one.
// A size that comes before any name still counts, as an entry without one.
std::vector<SevenZipListedEntry> ReadSevenZipListing(const std::string& listing);

// The sizes added up, saturating rather than wrapping below a cap.
uintmax_t SevenZipListedTotal(const std::vector<SevenZipListedEntry>& entries);

}  // namespace palvestrine
