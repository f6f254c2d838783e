// The console's two files in the state folder: the command history
// (console-history.txt, owner-only: commands can hold anything the user typed)
// and the view options (debug-console.json).
#include <algorithm>

#include <nlohmann/json.hpp>

#include "framework/core/atomic_file.h"
#include "framework/core/json_file.h"
#include "framework/widgets/debug_console/debug_console_model.h"
#include "platform/regular_file.h"

using nlohmann::json;

namespace {

// 1 MiB, the size limit passed when either file is read.
constexpr size_t kMaxFileBytes = 1u << 20;

// Without the empty case the path would become "/name", in the root folder; a bare name is
// relative to the working directory.
std::string InFolder(const std::string& folder, const char* name) {
  return folder.empty() ? std::string(name) : folder + "/" + name;
}

}  // namespace

std::string DebugConsoleModel::HistoryFilePath() const { return InFolder(stateDir_, "console-history.txt"); }

std::string DebugConsoleModel::OptionsFilePath() const { return InFolder(stateDir_, "debug-console.json"); }

// A missing file is normal and passes silently, while a failed read is logged and leaves the
// history as it was. Lines are appended to what history already holds, so a second call would
// double them.
void DebugConsoleModel::LoadHistory() {
  const platform::FileContents read = platform::ReadRegularFile(HistoryFilePath(), kMaxFileBytes);
  if (read.status == platform::FileOpenStatus::kMissing) return;
  if (read.status == platform::FileOpenStatus::kFailed) {
    loadProblem_ = "Console history not read: " + read.error;
    Log::Warning("Console", loadProblem_);
    return;
  }
  size_t start = 0;
  while (start < read.bytes.size()) {
    size_t end = read.bytes.find('\n', start);
    // The last line may lack its line break. Together with the two checks below, "a\r\n\nb" yields
    // "a" and "b".
    if (end == std::string::npos) end = read.bytes.size();
    std::string line = read.bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) history.push_back(std::move(line));
    start = end + 1;
  }
  // The newest commands are at the end, so the surplus goes from the front: of 130 lines the first
  // two are dropped.
  if (history.size() > kMaxHistory)
    history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(kMaxHistory));
}

bool DebugConsoleModel::SaveHistory() {
  std::string bytes;
  // The loop takes a copy, so line breaks are replaced only in what is written; the history in
  // memory keeps its text.
  for (std::string line : history) {
    // One command per line, whatever was pasted into it.
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');
    bytes += line + "\n";
  }
  std::string why;
  if (WriteFileAtomic(HistoryFilePath(), bytes, &why, 0600)) return true;
  Log::Warning("Console", "Console history not saved: " + why);
  return false;
}

// Values are gathered in a separate object and assigned in one step near the end. An unreadable
// file, broken JSON or a document that is not an object returns earlier and leaves options
// untouched, whereas a key of the wrong type costs only its own value.
void DebugConsoleModel::LoadOptions() {
  const std::string path = OptionsFilePath();
  const platform::FileContents read = platform::ReadRegularFile(path, kMaxFileBytes);
  if (read.status == platform::FileOpenStatus::kMissing) return;
  // Shared by the failures below. keepAside is false when the file could not be read, as nothing
  // is known about its content then. The name of the kept copy is added only if KeepBrokenJsonFile
  // returns one.
  auto report = [this, &path](const std::string& problem, bool keepAside) {
    loadProblem_ = "Console options " + path + ": " + problem + "; defaults used";
    if (keepAside) {
      const std::string kept = KeepBrokenJsonFile(path);
      if (!kept.empty()) loadProblem_ += " (the file was kept as " + kept + ")";
    }
    Log::Warning("Console", loadProblem_);
  };
  if (read.status == platform::FileOpenStatus::kFailed) {
    report("cannot be read: " + read.error, false);
    return;
  }
  json document;
  // json::parse throws on malformed text, and on an empty file too, so that case is reported like
  // any broken one.
  try {
    document = json::parse(read.bytes);
  } catch (const std::exception& e) {
    report(std::string("not valid json: ") + e.what(), true);
    return;
  }
  if (!document.is_object()) {
    report("not a json object", true);
    return;
  }
  std::vector<std::string> wrong;
  // An absent key takes the fallback without complaint, so a file with only some of the keys still
  // loads. A key of the wrong type takes it as well, but is noted in wrong for the report.
  auto boolean = [&](const char* key, bool fallback) {
    const auto it = document.find(key);
    if (it == document.end()) return fallback;
    if (it->is_boolean()) return it->get<bool>();
    wrong.push_back(key);
    return fallback;
  };
  DebugConsoleOptions loaded;
  loaded.autoScroll = boolean("auto_scroll", true);
  loaded.showTime = boolean("show_timestamp", true);
  loaded.showCategory = boolean("show_category", true);
  loaded.showLevel = boolean("show_severity", true);
  loaded.wordWrap = boolean("word_wrap", false);
  const auto category = document.find("category_filter");
  if (category != document.end()) {
    if (category->is_string())
      loaded.categoryFilter = category->get<std::string>();
    else
      wrong.push_back("category_filter");
  }
  const auto severities = document.find("severity_enabled");
  if (severities != document.end()) {
    if (severities->is_array()) {
      // Shorter arrays leave the remaining levels on and surplus elements are ignored: [false,
      // false] switches off the first two levels and keeps the other four. The search in wrong
      // lists the key once, however many elements are bad.
      for (size_t i = 0; i < 6 && i < severities->size(); ++i) {
        if ((*severities)[i].is_boolean())
          loaded.severityEnabled[i] = (*severities)[i].get<bool>();
        else if (std::find(wrong.begin(), wrong.end(), "severity_enabled") == wrong.end())
          wrong.push_back("severity_enabled");
      }
    } else {
      wrong.push_back("severity_enabled");
    }
  }
  // Assigned before the report, so the good keys take effect even when others are wrong; the
  // "defaults used" of that message then concerns just the keys it names.
  options = loaded;
  if (!wrong.empty()) {
    std::string keys;
    for (const std::string& key : wrong) keys += (keys.empty() ? "" : ", ") + key;
    report("wrong type for " + keys, true);
  }
}

bool DebugConsoleModel::SaveOptions() {
  // Written in level order, the order in which LoadOptions reads the elements back. LoadOptions
  // does not look at the version key.
  json severities = json::array();
  for (const bool on : options.severityEnabled) severities.push_back(on);
  const json document = {{"version", 1},
                         {"auto_scroll", options.autoScroll},
                         {"show_timestamp", options.showTime},
                         {"show_category", options.showCategory},
                         {"show_severity", options.showLevel},
                         {"word_wrap", options.wordWrap},
                         {"category_filter", options.categoryFilter},
                         {"severity_enabled", severities}};
  std::string why;
  bool written = false;
  // The JSON library throws when it has to write a string that is not valid UTF-8. Caught here,
  // that becomes an ordinary failed save, with written still false and the reason in why.
  try {
    written = WriteJsonFileAtomic(OptionsFilePath(), document, &why);
  } catch (const json::exception& e) {
    why = e.what();  // a category that is not valid UTF-8; the old file stays
  }
  if (!written) Log::Warning("Console", "Console options not saved: " + why);
  return written;
}
