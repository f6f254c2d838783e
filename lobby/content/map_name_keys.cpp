/*
 * Scores how well a wanted name fits a local map, and works out a map's own name from its map info
 * text. A map record becomes a short list of keys tagged by kind; a wanted name becomes a list of
 * keys, each with the kinds it may meet and a score. Match returns the highest score at which the
 * two lists meet. The kinds are single bits, so one wanted key can ask for several of them.
 * Separately, MapInfoFields scans the Lua text for two fields, which MapOwnName joins.
 */
#include "lobby/content/map_name_keys.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "framework/core/ascii_text.h"
#include "lobby/content/archive_names.h"
#include "lobby/session/name_keys.h"

namespace palvestrine {
namespace {

std::string FileStem(const std::string& fileName) { return std::filesystem::path(fileName).stem().string(); }

}  // namespace

std::string WithoutDotZero(const std::string& name) {
  if (name.size() >= 2 && name.compare(name.size() - 2, 2, ".0") == 0) return name.substr(0, name.size() - 2);
  return name;
}

// Empty keys are dropped, so a name that normalizes to nothing adds no entry; the same key may
// still stand under two different kinds.
void MapNameKeys::Add(std::string key, Kind kind) {
  if (key.empty()) return;
  for (const Key& known : keys_)
    if (known.key == key && known.kind == kind) return;
  keys_.push_back({std::move(key), kind});
}

// A known own name moves the file-based keys to the OfNamed kinds, which a battle lookup does not
// ask for.
MapNameKeys::MapNameKeys(const MapRecord& map) {
  const bool named = !map.map_name.empty();
  if (named) Add(map.map_name, OwnExact);
  if (named) Add(NormalizeName(map.map_name), Own);
  Add(NormalizeName(map.name), named ? StemOfNamed : Stem);
  Add(NormalizeName(FileStem(map.file_name)), named ? StemOfNamed : Stem);
  Add(NormalizeName(map.file_name), named ? FileOfNamed : File);
}

MapNameKeys MapNameKeys::OfFileName(const std::string& fileName) {
  MapRecord map;
  map.name = FileStem(fileName);
  map.file_name = fileName;
  return MapNameKeys(map);
}

// The entries are not sorted by score (700 comes before 900), so a caller must compare scores, not
// stop at the first hit. For a battle, "Lake 1.0" asks for that exact text at 1000, for its key at
// 1000 and 950, then for the key of "Lake 1" at 900 and 850.
std::vector<WantedMapKey> WantedMapKeys(const std::string& name, MapNameUse use) {
  std::vector<WantedMapKey> wanted;
  const std::string key = NormalizeName(name);
  const bool file = use == MapNameUse::File;
  // The engine loads a map whose own name is known by that name alone.
  if (!file && !name.empty()) wanted.push_back({name, MapNameKeys::OwnExact, 1000});
  if (key.empty()) return wanted;
  wanted.push_back({key, file ? MapNameKeys::Own | MapNameKeys::Stem : MapNameKeys::Stem, 1000});
  wanted.push_back({key, MapNameKeys::File, 950});
  if (HasArchiveExtension(name)) {
    // A file name also finds the file of a map whose own name is known.
    if (file) wanted.push_back({key, MapNameKeys::FileOfNamed, 950});
    const std::string stem = NormalizeName(FileStem(name));
    if (!stem.empty()) {
      wanted.push_back(
          {stem, file ? MapNameKeys::Own | MapNameKeys::Stem | MapNameKeys::StemOfNamed : MapNameKeys::Stem, 800});
    }
  }
  // A map whose own name is known still answers to its file's stem, after
  // every name it holds itself.
  if (file) wanted.push_back({key, MapNameKeys::StemOfNamed, 700});
  if (const std::string trimmed = WithoutDotZero(name); trimmed != name) {
    const std::string shorter = NormalizeName(trimmed);
    if (!shorter.empty() && shorter != key) {
      wanted.push_back({shorter, MapNameKeys::Stem, 900});
      wanted.push_back({shorter, MapNameKeys::File, 850});
      if (file) wanted.push_back({shorter, MapNameKeys::StemOfNamed, 650});
    }
  }
  return wanted;
}

std::string MapNameWithoutVersion(const std::string& name) {
  // The last word, after a blank, '_' or '-': a version when it is 'v' and a
  // number ("v4a") or a number with a dot ("1.0"); a bare number ("Redux 3")
  // may be part of the name.
  const size_t cut = name.find_last_of(" _-");
  if (cut == std::string::npos || cut == 0) return name;
  std::string word = name.substr(cut + 1);
  const bool lettered = !word.empty() && (word[0] == 'v' || word[0] == 'V');
  if (lettered) word.erase(0, 1);
  // The letter alone proves nothing: "Green Valley" gets here with "alley", which has no leading
  // digit, and stays whole.
  if (word.empty() || word[0] < '0' || word[0] > '9') return name;
  if (!lettered && word.find('.') == std::string::npos) return name;
  for (const char c : word) {
    const bool fits = (c >= '0' && c <= '9') || c == '.' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!fits) return name;
  }
  const std::string rest = AsciiTrim(name.substr(0, cut));
  return rest.empty() ? name : rest;
}

int MapNameKeys::Match(const std::string& name, MapNameUse use) const {
  int best = 0;
  for (const WantedMapKey& want : WantedMapKeys(name, use)) {
    if (want.score <= best) continue;
    for (const Key& have : keys_) {
      if ((want.kinds & have.kind) && have.key == want.key) {
        best = want.score;
        break;
      }
    }
  }
  return best;
}

// "TestMap" with version "1.0" gives "TestMap 1.0", while "TestMap 1.0" with the same version
// stays as it is.
std::string MapOwnName(const std::string& name, const std::string& version) {
  if (name.empty() || version.empty() || name.find(version) != std::string::npos) return name;
  return name + " " + version;
}

namespace {

// Reads the top-level fields of the table a map info returns: just enough
// Lua to step over comments, strings and nested tables.
class MapInfoFields {
 public:
  explicit MapInfoFields(const std::string& text) : t_(text) {}

  // One forward pass in which depth counts open braces. In { name = "Lake", sub = { name = "x" } }
  // the first name is taken at depth 1 and the second passed over at depth 2. A repeated field
  // overwrites the earlier value, and if the table is never closed, what was found so far stands.
  void Read(std::string& name, std::string& version) {
    int depth = 0;
    while (pos_ < t_.size()) {
      const char c = t_[pos_];
      // This has to come before the brace and quote tests, since a comment may hold either and
      // would upset the depth.
      if (SkipSpaceOrComment()) continue;
      if (c == '{') {
        ++depth;
        ++pos_;
      } else if (c == '}') {
        if (--depth == 0) return;  // the end of the first table
        ++pos_;
      } else if (c == '"' || c == '\'' || LongBracketLevel() >= 0) {
        ReadString();
      } else if (IsNameStart(c)) {
        const std::string word = ReadWord();
        if (depth != 1 || (word != "name" && word != "version")) continue;
        SkipBlanks();
        if (pos_ >= t_.size() || t_[pos_] != '=' || (pos_ + 1 < t_.size() && t_[pos_ + 1] == '=')) continue;
        ++pos_;
        SkipBlanks();
        std::string value;
        // On failure pos_ still stands at the value, so the brace of a nested table is counted by
        // the loop above.
        if (!ReadValue(value)) continue;
        (word == "name" ? name : version) = value;
      } else {
        ++pos_;
      }
    }
  }

 private:
  static bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
  static bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

  std::string ReadWord() {
    const size_t start = pos_;
    while (pos_ < t_.size() && IsNameChar(t_[pos_])) ++pos_;
    return t_.substr(start, pos_ - start);
  }

  void SkipBlanks() {
    while (pos_ < t_.size() && SkipSpaceOrComment()) {
    }
  }

  // At "[", "[[" or "[==[": the level (number of '='), else -1.
  int LongBracketLevel() const {
    if (pos_ >= t_.size() || t_[pos_] != '[') return -1;
    size_t p = pos_ + 1;
    while (p < t_.size() && t_[p] == '=') ++p;
    // For "[==[" p stops three past pos_, which gives level 2; for "[1]" no second bracket follows
    // and the result is -1.
    return p < t_.size() && t_[p] == '[' ? static_cast<int>(p - pos_ - 1) : -1;
  }

  std::string ReadLongBracket(int level) {
    const size_t open = static_cast<size_t>(level) + 2;
    const std::string close = "]" + std::string(static_cast<size_t>(level), '=') + "]";
    const size_t start = pos_ + open;
    const size_t end = t_.find(close, start);
    const size_t stop = end == std::string::npos ? t_.size() : end;
    // An unclosed bracket takes the rest of the text and leaves pos_ at its end, which stops the
    // scan.
    pos_ = end == std::string::npos ? t_.size() : end + close.size();
    std::string value = t_.substr(start, stop - start);
    if (!value.empty() && value.front() == '\n') value.erase(0, 1);
    return value;
  }

  // pos_ must be inside the text, as the first read is unchecked. True is returned only after pos_
  // has moved, so the loops that call this come to an end.
  bool SkipSpaceOrComment() {
    const char c = t_[pos_];
    if (IsAsciiSpace(c)) {
      ++pos_;
      return true;
    }
    if (c != '-' || pos_ + 1 >= t_.size() || t_[pos_ + 1] != '-') return false;
    pos_ += 2;
    if (const int level = LongBracketLevel(); level >= 0) {
      ReadLongBracket(level);
      return true;
    }
    while (pos_ < t_.size() && t_[pos_] != '\n') ++pos_;
    return true;
  }

  std::string ReadString() {
    if (const int level = LongBracketLevel(); level >= 0) return ReadLongBracket(level);
    const char quote = t_[pos_++];
    std::string value;
    // A line feed also ends the string, so a missing closing quote costs the rest of one line, not
    // of the text.
    while (pos_ < t_.size() && t_[pos_] != quote && t_[pos_] != '\n') {
      char c = t_[pos_++];
      if (c == '\\' && pos_ < t_.size()) {
        // The escaped character is consumed here, before the loop tests for the quote, so \" does
        // not end the string.
        c = t_[pos_++];
        if (c == 'n') c = '\n';
        if (c == 't') c = '\t';
      }
      value.push_back(c);
    }
    if (pos_ < t_.size()) ++pos_;
    return value;
  }

  // A string or a number; false (and nothing read) for anything else.
  bool ReadValue(std::string& value) {
    if (pos_ >= t_.size()) return false;
    const char c = t_[pos_];
    if (c == '"' || c == '\'' || LongBracketLevel() >= 0) {
      value = ReadString();
      return true;
    }
    if ((c >= '0' && c <= '9') || c == '.') {
      const size_t start = pos_;
      while (pos_ < t_.size() && (IsNameChar(t_[pos_]) || t_[pos_] == '.')) ++pos_;
      // Lua turns a number into text with up to 14 significant digits.
      const std::string literal = t_.substr(start, pos_ - start);
      char* end = nullptr;
      const double number = std::strtod(literal.c_str(), &end);
      if (end && *end == '\0') {
        char text[64];
        // An unquoted 1.0 becomes "1" and 1.50 becomes "1.5", so such a version reads differently
        // from the same digits in quotes.
        std::snprintf(text, sizeof text, "%.14g", number);
        value = text;
      } else {
        value = literal;
      }
      return true;
    }
    return false;
  }

  // Held by reference: the text must outlive this object.
  const std::string& t_;
  size_t pos_ = 0;
};

}  // namespace

std::string MapOwnNameFromMapInfo(const std::string& text) {
  std::string name, version;
  MapInfoFields(text).Read(name, version);
  return MapOwnName(AsciiTrim(name), AsciiTrim(version));
}

}  // namespace palvestrine
