#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "framework/core/ascii_text.h"
#include "lobby/mappreview/files/map_file.h"
#include "lobby/mappreview/files/smf_map.h"

namespace palvestrine {
namespace {

// Lua line comments go; the line breaks stay.
std::string DropLuaComments(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    // Looked for within the line only: a search to the end of the text from
    // every line made a file of many lines cost their square.
    const auto line = std::string_view(text).substr(pos, end - pos);
    const size_t comment = line.find("--");
    out.append(line.substr(0, comment == std::string_view::npos ? line.size() : comment));
    if (end < text.size()) out.push_back('\n');
    pos = end + 1;
  }
  return out;
}

bool StartsWithWord(const std::string& text, size_t pos, const char* word) {
  const size_t n = std::char_traits<char>::length(word);
  if (text.compare(pos, n, word) != 0) return false;
  return pos + n >= text.size() || !(std::isalnum(static_cast<unsigned char>(text[pos + n])) || text[pos + n] == '_');
}

}  // namespace

bool FindBoolAfterKey(const std::string& text, const std::string& key) {
  const std::string lower = AsciiLower(text);
  const std::string k = AsciiLower(key);
  if (k.empty()) return false;
  // The '=' after one occurrence often serves the next ones too, with the
  // same value: both are looked for again only once an occurrence lies past
  // that '=', so the text is walked once however often the key repeats.
  size_t eq = std::string::npos;
  int verdict = 0;  // 1 true, -1 false, 0 neither
  for (size_t at = lower.find(k); at != std::string::npos; at = lower.find(k, at + 1)) {
    if (eq == std::string::npos || eq < at + k.size()) {
      eq = lower.find('=', at + k.size());
      if (eq == std::string::npos) return false;
      size_t v = eq + 1;
      while (v < lower.size() && (lower[v] == ' ' || lower[v] == '\t')) ++v;
      // Only the value itself counts: in "voidWater=false, water=true" the
      // later "true" belongs to another key.
      verdict = StartsWithWord(lower, v, "true") ? 1 : StartsWithWord(lower, v, "false") ? -1 : 0;
    }
    if (verdict != 0) return verdict > 0;
  }
  return false;
}

bool FindNumberAfterKey(const std::string& text, const std::string& key, float& value) {
  const std::string lower = AsciiLower(text);
  const std::string k = AsciiLower(key);
  const size_t at = k.empty() ? std::string::npos : lower.find(k);
  if (at == std::string::npos) return false;
  const size_t eq = lower.find('=', at + k.size());
  if (eq == std::string::npos) return false;
  size_t v = eq + 1;
  while (v < lower.size() && IsAsciiSpace(lower[v])) ++v;
  size_t end = v;
  while (end < lower.size() && (std::isdigit(static_cast<unsigned char>(lower[end])) || lower[end] == '+' ||
                                lower[end] == '-' || lower[end] == '.'))
    ++end;
  const std::string run = lower.substr(v, end - v);
  if (run.empty()) return false;
  char* parsed = nullptr;
  const float f = std::strtof(run.c_str(), &parsed);
  if (parsed == run.c_str()) return false;
  value = f;
  return true;
}

bool ReadMapInfoWater(const std::string& smfPath, bool& water, float& minHeight, float& maxHeight, bool& hasRange) {
  namespace fs = std::filesystem;
  water = false;
  hasRange = false;
  const fs::path smf(smfPath);
  std::string text;
  if (ReadMapFileText((smf.parent_path().parent_path() / "mapinfo.lua").string(), SmfMap::kMaxSettingsBytes, text,
                      nullptr)) {
    text = DropLuaComments(text);
    // The engine draws its sea over every map that reaches below height 0
    // unless the map sets voidWater; hasWaterPlane is not needed for that.
    water = !FindBoolAfterKey(text, "voidWater");
    return true;
  }
  fs::path smd = smf;
  smd.replace_extension(".smd");
  if (ReadMapFileText(smd.string(), SmfMap::kMaxSettingsBytes, text, nullptr)) {
    text = AsciiLower(text);
    water = text.find("[water]") != std::string::npos;
    float a = 0.0f;
    float b = 0.0f;
    if (FindNumberAfterKey(text, "minheight", a) && FindNumberAfterKey(text, "maxheight", b)) {
      minHeight = std::min(a, b);
      maxHeight = std::max(a, b);
      hasRange = true;
    }
    return true;
  }
  return false;
}

}  // namespace palvestrine
