#include "lobby/content/rapid_packages.h"

#include <system_error>

#include <zlib.h>

#include "lobby/content/game_factions.h"
#include "lobby/session/lobby_helpers.h"

namespace palvestrine {
namespace {

struct ListText {
  std::string text;
  bool opened = false;
  std::string damage;  // zlib's reason when the stream broke off; empty when whole
};

ListText DecompressList(const std::filesystem::path& path) {
  ListText result;
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) return result;
  result.opened = true;
  char buffer[16384];
  for (;;) {
    const int n = gzread(file, buffer, sizeof buffer);
    if (n > 0) {
      result.text.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    // A stream that ends early reads as a short end of file; zlib keeps the
    // reason (Z_BUF_ERROR "unexpected end of file") for gzerror.
    int code = Z_OK;
    const char* reason = gzerror(file, &code);
    if (n < 0 || (code != Z_OK && code != Z_STREAM_END))
      result.damage = (reason && *reason) ? reason : "read error";
    break;
  }
  gzclose(file);
  return result;
}

// Printable form of an untrusted field for a note.
std::string Printable(const std::string& text) {
  std::string out;
  for (const char c : text.substr(0, 80)) out.push_back((static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c);
  return out;
}

}  // namespace

bool IsRapidPackageHash(const std::string& hash) {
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
  ListText list = DecompressList(listPath);
  if (!list.opened) {
    messages.push_back("cannot read rapid package list: " + listPath.string());
    return games;
  }
  std::string& text = list.text;
  if (!list.damage.empty()) {
    messages.push_back("damaged rapid package list (" + list.damage + "), using the lines before the damage: " +
                       listPath.string());
    // The last line of a stream that broke off may itself be cut short.
    const auto lastFeed = text.rfind('\n');
    text.resize(lastFeed == std::string::npos ? 0 : lastFeed + 1);
  }

  std::size_t lineNumber = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (line.empty()) continue;

    const auto c1 = line.find(',');
    if (c1 == std::string::npos || c1 + 1 == line.size()) continue;
    const auto c2 = line.find(',', c1 + 1);
    if (c2 == std::string::npos) continue;
    const auto c3 = c2 + 1 < line.size() ? line.find(',', c2 + 1) : std::string::npos;
    const std::string tag = AsciiTrim(line.substr(0, c1));
    const std::string hash = AsciiTrim(line.substr(c1 + 1, c2 - c1 - 1));
    const std::string name = c3 == std::string::npos ? std::string() : AsciiTrim(line.substr(c3 + 1));
    if (tag.empty() || hash.empty() || name.empty()) continue;
    // The hash becomes a file name: anything but a package hash could point
    // elsewhere ("../..") and is refused.
    if (!IsRapidPackageHash(hash)) {
      messages.push_back("skipped rapid package with an invalid hash '" + Printable(hash) + "' in line " +
                         std::to_string(lineNumber) + " of " + listPath.string());
      continue;
    }
    const std::filesystem::path package = packagesDir / (hash + ".sdp");
    std::error_code ec;
    if (!std::filesystem::exists(package, ec)) continue;
    GameRecord game;
    game.name = name;
    game.archive_or_tag = tag;
    game.display_name = name;
    game.checksum = hash;
    game.path = package;
    game.factions = ReadGameFactions(package, name);
    games.push_back(std::move(game));
  }
  return games;
}

}  // namespace palvestrine
