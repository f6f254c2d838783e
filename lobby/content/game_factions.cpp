#include "lobby/content/game_factions.h"

#include <sstream>
#include <system_error>
#include <unordered_set>

#include "lobby/session/lobby_helpers.h"
#include "platform/regular_file.h"

namespace palvestrine {
namespace {

// A side list is a few lines; a larger file is not one.
constexpr std::size_t kMaxSidedataBytes = 4u << 20;

struct KnownGame {
  std::vector<const char*> keys;
  std::vector<const char*> factions;
};

const std::vector<KnownGame>& KnownGames() {
  // Tried top to bottom; the first row with a key inside the name decides.
  static const std::vector<KnownGame> table = {
      {{"metal factions", "metalfactions"}, {"AVEN", "GEAR", "CLAW", "SPHERE"}},
      {{"zero-k", "zerok"}, {"Robots"}},
      {{"velmarch", "velmo", "total annihilation"}, {"ARM", "CORE", "Ardent", "Bastion", "Cinder", "Drift"}},
      {{"balanced annihilation", "beyond all reason"}, {"ARM", "CORE"}},
  };
  return table;
}

// The cleaned sidedata value, or "" when nothing is left.
std::string CleanSidedataValue(const std::string& raw) {
  std::string s = AsciiTrim(raw);
  if (!s.empty() && s.back() == ';') s.pop_back();
  s = AsciiTrim(s);
  if (s.size() >= 2 && (s.front() == '\'' || s.front() == '"') && s.back() == s.front()) s = s.substr(1, s.size() - 2);
  return AsciiTrim(s);
}

// The factions found so far with their lower-case names: a file of thousands
// of sides checks each against a set, not against every side before it.
struct FoundFactions {
  std::vector<std::string> names;
  std::unordered_set<std::string> lowered;

  void Add(const std::string& raw) {
    std::string s = CleanSidedataValue(raw);
    if (s.empty() || !lowered.insert(AsciiLower(s)).second) return;
    names.push_back(std::move(s));
  }
};

// Adds the values after "name ... =" on the lines of one sidedata file.
void AddFactionsOfFile(const std::filesystem::path& file, FoundFactions& found) {
  // Only regular files: opening a named pipe would hang the scan.
  const platform::FileContents read = platform::ReadRegularFile(file.string(), kMaxSidedataBytes);
  if (read.status != platform::FileOpenStatus::kOpened) return;
  std::istringstream in(read.bytes);
  std::string line;
  while (std::getline(in, line)) {
    std::string low = AsciiLower(line);
    const auto comment = low.find("//");
    if (comment != std::string::npos) {
      low.resize(comment);
      line.resize(comment);
    }
    const auto k = low.find("name");
    if (k == std::string::npos) continue;
    const auto e = line.find('=', k);
    if (e == std::string::npos) continue;
    found.Add(line.substr(e + 1));
  }
}

}  // namespace

void ParseSidedataFactions(std::vector<std::string>& factions, const std::string& raw) {
  std::string s = CleanSidedataValue(raw);
  if (s.empty()) return;
  const std::string low = AsciiLower(s);
  for (const std::string& existing : factions)
    if (AsciiLower(existing) == low) return;
  factions.push_back(std::move(s));
}

std::vector<std::string> ReadGameFactions(const std::filesystem::path& path, const std::string& name) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    static const char* const kSidedataFiles[] = {"gamedata/sidedata.tdf", "gamedata/sidedata.lua",
                                                 "gamedata/sidedata.json", "sidedata.tdf"};
    FoundFactions found;
    for (const char* relative : kSidedataFiles) AddFactionsOfFile(path / relative, found);
    if (!found.names.empty()) return found.names;
  }
  return KnownGameFactions(name);
}

std::vector<std::string> KnownGameFactions(const std::string& name) {
  const std::string low = AsciiLower(name);
  for (const KnownGame& game : KnownGames()) {
    for (const char* key : game.keys) {
      if (low.find(key) != std::string::npos) return {game.factions.begin(), game.factions.end()};
    }
  }
  return {};
}

std::vector<std::string> KnownGameFactionsByNameKey(const std::string& nameKey) {
  for (const KnownGame& game : KnownGames()) {
    for (const char* key : game.keys) {
      if (nameKey.find(NormalizeName(key)) != std::string::npos) return {game.factions.begin(), game.factions.end()};
    }
  }
  return {};
}

}  // namespace palvestrine
