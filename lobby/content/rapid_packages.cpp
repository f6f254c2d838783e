#include "lobby/content/rapid_packages.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string_view>
#include <system_error>

#include "lobby/content/game_factions.h"
#include "lobby/content/gzip_lines.h"
#include "lobby/session/field_bounds.h"
#include "lobby/session/lobby_helpers.h"

namespace palvestrine {
namespace {

// Printable form of an untrusted field for a note.
std::string Printable(std::string_view text) {
  std::string out;
  for (const char c : CutField(text, 80)) out.push_back((static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c);
  return out;
}

// Invalid hashes named one by one in the notes of one list.
constexpr std::size_t kMaxNamedInvalidHashes = 20;

// The names of the package files in `packagesDir` that exist (a link counts
// when its target does): one look at the folder instead of one per line.
std::set<std::string, std::less<>> PackageFileNames(const std::filesystem::path& packagesDir) {
  std::set<std::string, std::less<>> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(packagesDir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::error_code existsError;
    if (name.size() == 36 && name.compare(32, 4, ".sdp") == 0 && std::filesystem::exists(it->path(), existsError))
      names.insert(std::move(name));
  }
  return names;
}

}  // namespace

bool IsRapidPackageHash(std::string_view hash) {
  if (hash.size() != 32) return false;
  for (const char c : hash) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

RapidListLine SplitRapidListLine(std::string_view line) {
  RapidListLine fields;
  std::string_view* parts[] = {&fields.tag, &fields.hash, &fields.dependencies};
  for (std::string_view* part : parts) {
    const auto comma = line.find(',');
    *part = AsciiTrimmed(line.substr(0, comma));
    if (comma == std::string_view::npos) return fields;
    line.remove_prefix(comma + 1);
  }
  fields.name = AsciiTrimmed(line);
  return fields;
}

std::vector<GameRecord> ReadRapidPackageList(const std::filesystem::path& listPath,
                                             const std::filesystem::path& packagesDir,
                                             std::vector<std::string>& messages) {
  std::vector<GameRecord> games;
  GzipLines lines(kMaxRapidListBytes);
  std::string openError;
  if (!lines.Open(listPath, openError)) {
    messages.push_back("cannot read rapid package list: " + listPath.string() +
                       (openError.empty() ? std::string() : " (" + openError + ")"));
    return games;
  }
  const std::set<std::string, std::less<>> packageFiles = PackageFileNames(packagesDir);

  std::size_t lineNumber = 0;
  std::size_t invalidHashes = 0;
  std::string line;
  std::string fileName;
  // The fields are views into the line: a list of a million lines would
  // otherwise allocate for each of them.
  while (lines.Next(line)) {
    ++lineNumber;
    if (line.empty()) continue;

    const RapidListLine fields = SplitRapidListLine(line);
    const std::string_view tag = fields.tag;
    const std::string_view hash = fields.hash;
    const std::string_view name = fields.name;
    if (tag.empty() || hash.empty() || name.empty()) continue;
    // The hash becomes a file name: anything but a package hash could point
    // elsewhere ("../..") and is refused.
    if (!IsRapidPackageHash(hash)) {
      // A damaged list may have such a line a million times: the first few
      // are named, the rest counted.
      if (++invalidHashes <= kMaxNamedInvalidHashes)
        messages.push_back("skipped rapid package with an invalid hash '" + Printable(hash) + "' in line " +
                           std::to_string(lineNumber) + " of " + listPath.string());
      continue;
    }
    fileName.assign(hash).append(".sdp");
    if (packageFiles.find(fileName) == packageFiles.end()) continue;
    GameRecord game;
    game.name = name;
    game.archive_or_tag = tag;
    game.display_name = name;
    game.checksum = hash;
    game.path = packagesDir / fileName;
    game.factions = ReadGameFactions(game.path, game.name);
    games.push_back(std::move(game));
  }
  if (invalidHashes > kMaxNamedInvalidHashes)
    messages.push_back("skipped " + std::to_string(invalidHashes - kMaxNamedInvalidHashes) +
                       " more rapid packages with an invalid hash in " + listPath.string());
  if (!lines.damage().empty())
    messages.push_back("damaged rapid package list (" + lines.damage() +
                       "), using the lines before the damage: " + listPath.string());
  if (lines.capped())
    messages.push_back("rapid package list is larger than " + std::to_string(kMaxRapidListBytes >> 20) +
                       " MiB unpacked; only the lines before that are used: " + listPath.string());
  return games;
}

}  // namespace palvestrine
