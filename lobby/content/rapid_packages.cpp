#include "lobby/content/rapid_packages.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string_view>
#include <system_error>

#include <zlib.h>

#include "lobby/content/game_factions.h"
#include "lobby/session/lobby_helpers.h"
#include "platform/regular_file.h"

namespace palvestrine {
namespace {

// Reads a gzip stream line by line without holding more than one line, and
// stops at a cap on the unpacked total: a small "bomb" cannot fill memory.
class GzipLines {
 public:
  GzipLines(gzFile file, std::size_t maxTotal) : file_(file), maxTotal_(maxTotal) {}

  // The next whole line (without its line feed); false at the end, after
  // damage or at the cap (see damage() and capped()).
  bool Next(std::string& line) {
    for (;;) {
      const auto feed = pending_.find('\n', scanned_);
      if (feed != std::string::npos) {
        line.assign(pending_, pos_, feed - pos_);
        pos_ = scanned_ = feed + 1;
        return true;
      }
      scanned_ = pending_.size();
      if (ended_) {
        // The last line without a line feed counts, unless the stream broke
        // off or hit the cap inside it.
        if (pos_ == pending_.size() || !damage_.empty() || capped_) return false;
        line.assign(pending_, pos_);
        pos_ = scanned_ = pending_.size();
        return true;
      }
      pending_.erase(0, pos_);
      scanned_ -= pos_;
      pos_ = 0;
      Fill();
    }
  }
  const std::string& damage() const { return damage_; }
  bool capped() const { return capped_; }

 private:
  void Fill() {
    char buffer[16384];
    const std::size_t room = maxTotal_ - total_;
    if (room == 0) {
      // One byte more tells a list of exactly the cap from a larger one.
      char probe;
      if (gzread(file_, &probe, 1) == 1) capped_ = true;
      ended_ = true;
      return;
    }
    const int n = gzread(file_, buffer, static_cast<unsigned>(std::min(room, sizeof buffer)));
    if (n > 0) {
      pending_.append(buffer, static_cast<std::size_t>(n));
      total_ += static_cast<std::size_t>(n);
      return;
    }
    // A stream that ends early reads as a short end of file; zlib keeps the
    // reason (Z_BUF_ERROR "unexpected end of file") for gzerror.
    int code = Z_OK;
    const char* reason = gzerror(file_, &code);
    if (n < 0 || (code != Z_OK && code != Z_STREAM_END)) damage_ = (reason && *reason) ? reason : "read error";
    ended_ = true;
  }

  gzFile file_;
  std::size_t maxTotal_;
  std::size_t total_ = 0;
  std::string pending_;  // read but not yet returned from pos_ on
  std::size_t pos_ = 0;
  std::size_t scanned_ = 0;  // no line feed in pending_ before this
  bool ended_ = false;
  bool capped_ = false;
  std::string damage_;
};

// Printable form of an untrusted field for a note.
std::string Printable(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, 80)) out.push_back((static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c);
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

std::vector<GameRecord> ReadRapidPackageList(const std::filesystem::path& listPath,
                                             const std::filesystem::path& packagesDir,
                                             std::vector<std::string>& messages) {
  std::vector<GameRecord> games;
  int fd = -1;
  std::string openError;
  // Only a regular file: a FIFO by that name would hold the scan for ever.
  if (platform::OpenRegularFileForReading(listPath.string(), &fd, &openError) != platform::FileOpenStatus::kOpened) {
    messages.push_back("cannot read rapid package list: " + listPath.string() +
                       (openError.empty() ? std::string() : " (" + openError + ")"));
    return games;
  }
  gzFile file = gzdopen(fd, "rb");
  if (!file) {
    platform::CloseFile(fd);
    messages.push_back("cannot read rapid package list: " + listPath.string());
    return games;
  }
  GzipLines lines(file, kMaxRapidListBytes);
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

    const std::string_view text = line;
    const auto c1 = text.find(',');
    if (c1 == std::string_view::npos || c1 + 1 == text.size()) continue;
    const auto c2 = text.find(',', c1 + 1);
    if (c2 == std::string_view::npos) continue;
    const auto c3 = c2 + 1 < text.size() ? text.find(',', c2 + 1) : std::string_view::npos;
    const std::string_view tag = AsciiTrimmed(text.substr(0, c1));
    const std::string_view hash = AsciiTrimmed(text.substr(c1 + 1, c2 - c1 - 1));
    const std::string_view name = c3 == std::string_view::npos ? std::string_view() : AsciiTrimmed(text.substr(c3 + 1));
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
  gzclose(file);
  return games;
}

}  // namespace palvestrine
