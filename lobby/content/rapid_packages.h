#pragma once
// Rapid package lists (versions.gz): one package per line,
// "tag,hash,dependencies,name".

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lobby/content/content_records.h"

namespace palvestrine {

// A list unpacked beyond this size is cut there (with a note): real lists are
// a few MiB, a gzip "bomb" would otherwise fill memory.
constexpr std::size_t kMaxRapidListBytes = 64u << 20;

// A rapid package hash (an MD5) as it may appear in a file name: exactly 32
// hexadecimal digits.
bool IsRapidPackageHash(std::string_view hash);

// The fields of a list's line, trimmed: those past the last comma are empty.
struct RapidListLine {
  std::string_view tag;
  std::string_view hash;
  std::string_view dependencies;
  std::string_view name;  // the rest of the line, commas and all
};
RapidListLine SplitRapidListLine(std::string_view line);

// Reads the list at `listPath` and returns a game record for every line whose
// tag, hash and name are present and whose package file
// `packagesDir`/<hash>.sdp exists, in line order. Lines with a hash that is no
// package hash are skipped with a note in `messages` (the first 20 named, the
// rest counted in one note), and so is a list that cannot be read (only
// regular files are opened), breaks off or is larger than kMaxRapidListBytes
// unpacked (the lines before the damage or the cap count). The package folder
// is listed once, so a package file is found by its exact name.
std::vector<GameRecord> ReadRapidPackageList(const std::filesystem::path& listPath,
                                             const std::filesystem::path& packagesDir,
                                             std::vector<std::string>& messages);

}  // namespace palvestrine
