/*
 * Turns the text of a 7-Zip listing into entries in one pass over its lines, and adds up their
 * sizes. Lines before the dashes are skipped, so a "Path = " up there begins no entry. After them
 * each property line fills the entry begun last, so the order of the lines matters.
 */
#include "lobby/downloads/seven_zip_listing.h"

#include <cstdlib>
#include <string_view>

#include "framework/core/ascii_text.h"

namespace palvestrine {

std::vector<SevenZipListedEntry> ReadSevenZipListing(const std::string& listing) {
  std::vector<SevenZipListedEntry> entries;
  bool inEntries = false;
  size_t start = 0;
  while (start < listing.size()) {
    size_t end = listing.find('\n', start);
    if (end == std::string::npos) end = listing.size();
    std::string_view line = std::string_view(listing).substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // For a last line without a newline this steps past the end, which ends the loop.
    start = end + 1;
    if (line == "----------") {
      inEntries = true;
    } else if (!inEntries) {
      continue;
    } else if (StartsWith(line, "Path = ")) {
      SevenZipListedEntry& entry = entries.emplace_back();
      entry.path = std::string(line.substr(7));
      entry.named = true;
    } else if (StartsWith(line, "Size = ")) {
      if (entries.empty()) entries.emplace_back();
      // strtoull saturates at its maximum, so a huge figure stays huge.
      entries.back().size = std::strtoull(std::string(line.substr(7)).c_str(), nullptr, 10);
    } else if (StartsWith(line, "Block = ") && !entries.empty()) {
      entries.back().block = std::string(line.substr(8));
    } else if (StartsWith(line, "Attributes = ") && !entries.empty()) {
      // "A -rwxr-xr-x" or "A lrwxrwxrwx": the last word's first letter is the type.
      const size_t mode = line.rfind(' ');
      // An empty value leaves the last blank at the line's end, so the length is checked before
      // the letter is read.
      if (mode + 1 < line.size() && line[mode + 1] == 'l') entries.back().link = true;
    }
  }
  return entries;
}

uintmax_t SevenZipListedTotal(const std::vector<SevenZipListedEntry>& entries) {
  uintmax_t total = 0;
  // Comparing with the room left avoids the wrap; once the total is at the maximum, further sizes
  // leave it there.
  for (const SevenZipListedEntry& entry : entries)
    total = entry.size > UINTMAX_MAX - total ? UINTMAX_MAX : total + entry.size;
  return total;
}

}  // namespace palvestrine
