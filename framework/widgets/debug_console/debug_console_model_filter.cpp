// The console's filters, the visible slice of the log and its status line.
#include <algorithm>
#include <cstdio>

#include "framework/core/ascii_text.h"
#include "framework/widgets/debug_console/debug_console_model.h"

namespace {

// Selects which log entries the console shows and builds the status line and the coloured text
// from them. Rebuild runs the entries through PassesFilter and keeps the newest matches in
// visibleEntries, which CountsLine and BuildMarkupText then read. While paused, the entries come
// from pauseSnapshot instead of the live history. The methods that change filters, pause or
// category touch state alone, so the caller has to follow them with a forced Rebuild before the
// view changes.
size_t LevelIndex(Log::Level level) { return static_cast<size_t>(std::clamp(static_cast<int>(level), 0, 5)); }

// Braces would open a colour tag of the markup.
std::string WithoutBraces(std::string text) {
  std::replace(text.begin(), text.end(), '{', ' ');
  std::replace(text.begin(), text.end(), '}', ' ');
  return text;
}

const char* LevelTag(Log::Level level) {
  static const char* const kTags[6] = {"{#8a9099}", "{#76b7ff}", "{white}", "{#ffd75a}", "{#ff6868}", "{#ff3030}"};
  const int i = static_cast<int>(level);
  return i >= 0 && i < 6 ? kTags[i] : "{white}";
}

}  // namespace

DebugConsoleModel::DebugConsoleModel(std::string stateDir) : stateDir_(std::move(stateDir)) {}

// Severity and exact category are tested before the search, so the joined lower-case string is
// built just for entries that need it. searchText must already be lower case, which SetSearchText
// sees to.
bool DebugConsoleModel::PassesFilter(const Log::Entry& entry) const {
  if (!options.severityEnabled[LevelIndex(entry.level)]) return false;
  if (!options.categoryFilter.empty() && entry.category != options.categoryFilter) return false;
  if (searchText.empty()) return true;
  const std::string haystack =
      AsciiLower(entry.category + " " + Log::LevelName(entry.level) + " " + entry.message + " " + entry.file);
  return haystack.find(searchText) != std::string::npos;
}

bool DebugConsoleModel::Rebuild(bool force, uint64_t nowMs) {
  if (!force) {
    // Comparing sequence numbers first avoids copying the history when nothing new has arrived. An
    // empty snapshot counts as 0.
    const uint64_t newest =
        paused ? (pauseSnapshot.empty() ? 0 : pauseSnapshot.back().sequence) : Log::GetLastSequence();
    if (newest == lastSequence) return false;
  }
  const std::vector<Log::Entry> entries = paused ? pauseSnapshot : Log::GetHistory();
  const uint64_t newest = entries.empty() ? 0 : entries.back().sequence;
  if (!force && newest == lastSequence) return false;
  lastSequence = newest;
  visibleEntries.clear();
  visibleEntries.reserve(std::min(entries.size(), kMaxVisible));
  uint64_t matches = 0;
  // Walking from newest to oldest makes the cap drop the oldest matches. Counting goes on past the
  // cap, so matchingCount covers the whole log, and the reverse afterwards restores oldest-first
  // order.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (!PassesFilter(*it)) continue;
    ++matches;
    if (visibleEntries.size() < kMaxVisible) visibleEntries.push_back(*it);
  }
  std::reverse(visibleEntries.begin(), visibleEntries.end());
  totalCount = entries.size();
  matchingCount = matches;
  ++revision;
  // Under a steady stream of entries the status text changes at most once per 250 ms, while the
  // entries and revision still update.
  if (force || nowMs - lastStatusTicks >= 250) {
    lastStatusTicks = nowMs;
    status = CountsLine();
    statusChanged = true;
  }
  return true;
}

std::string DebugConsoleModel::CountsLine() const {
  const size_t shown = visibleEntries.size();
  // With 5 entries kept out of 9 matches in a log of 12, this starts "5 latest shown / 9 matching
  // / 12 total".
  return std::to_string(shown) + (shown < matchingCount ? " latest" : "") + " shown / " +
         std::to_string(matchingCount) + " matching / " + std::to_string(totalCount) + " total | " + Log::GetFilePath();
}

void DebugConsoleModel::SetSearchText(const std::string& text) { searchText = AsciiLower(text); }

void DebugConsoleModel::SetPaused(bool on) {
  paused = on;
  if (on) pauseSnapshot = Log::GetHistory();
}

void DebugConsoleModel::ClearLog() {
  Log::ClearHistory();
  pauseSnapshot.clear();
  paused = false;
}

void DebugConsoleModel::CycleCategory() {
  std::vector<std::string> names = Log::GetCategories();
  names.erase(std::remove(names.begin(), names.end(), "Console"), names.end());
  std::sort(names.begin(), names.end());
  std::string& filter = options.categoryFilter;
  if (names.empty()) {
    filter.clear();
  } else if (filter.empty()) {
    filter = names.front();
  } else {
    const auto it = std::find(names.begin(), names.end(), filter);
    // With categories A and B the filter goes from empty to A, to B and back to empty. A filter
    // whose category is no longer listed also becomes empty.
    filter = it == names.end() || it + 1 == names.end() ? std::string() : *(it + 1);
  }
}

void DebugConsoleModel::ResetFilters() {
  searchText.clear();
  options.categoryFilter.clear();
  options.severityEnabled.fill(true);
}

std::string DebugConsoleModel::BuildMarkupText() const {
  std::string text;
  for (const Log::Entry& e : visibleEntries) {
    if (options.showTime) {
      char seconds[48];
      // The fixed width keeps the columns aligned: 12.5 is padded to nine characters, giving "[
      // 12.500] ".
      std::snprintf(seconds, sizeof seconds, "[%9.3f] ", e.seconds);
      text += std::string("{#7fd7ff}") + seconds + "{-}";
    }
    text += "{#bfa7ff}[F" + std::to_string(e.frame) + "] {-}";
    const char* tag = LevelTag(e.level);
    if (options.showLevel) text += std::string(tag) + "[" + Log::LevelName(e.level) + "] {-}";
    if (options.showCategory) text += "{#78e08f}[" + WithoutBraces(e.category) + "] {-}";
    text += std::string(tag) + WithoutBraces(e.message) + "{-}\n";
  }
  return text;
}
