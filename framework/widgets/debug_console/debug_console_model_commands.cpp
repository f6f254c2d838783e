// The console's command line: submitting, the history and its browsing,
// command-name completion.
#include "framework/core/ascii_text.h"
#include "framework/widgets/debug_console/debug_console_model.h"

// The command enters the history before it runs, and the file is written afterwards. The result is
// true even if saving fails; SaveHistory logs that itself.
bool DebugConsoleModel::Submit(const std::string& text) {
  const std::string command = AsciiTrim(text);
  if (command.empty()) return false;
  history.push_back(command);
  // One push adds one entry, so dropping the oldest is enough to hold the cap.
  if (history.size() > kMaxHistory) history.erase(history.begin());
  historyIndex = -1;
  Log::ExecuteCommand(command);
  SaveHistory();
  return true;
}

// An index of -1 means not browsing, so the first call shows the newest entry. At the oldest it
// stays there and still returns true.
bool DebugConsoleModel::HistoryUp(std::string& line) {
  if (history.empty()) return false;
  if (historyIndex < 0)
    historyIndex = static_cast<int>(history.size()) - 1;
  else if (historyIndex > 0)
    --historyIndex;
  line = history[static_cast<size_t>(historyIndex)];
  return true;
}

// Going past the newest entry ends browsing with an empty line. With three entries, Up twice
// reaches index 1, Down gives 2, and Down again gives -1.
bool DebugConsoleModel::HistoryDown(std::string& line) {
  if (historyIndex < 0 || history.empty()) return false;
  ++historyIndex;
  if (historyIndex < static_cast<int>(history.size())) {
    line = history[static_cast<size_t>(historyIndex)];
  } else {
    historyIndex = -1;
    line.clear();
  }
  return true;
}

bool DebugConsoleModel::Complete(std::string& line) {
  const std::string prefix = AsciiLower(line);
  // Only the command name is completed, so a space, where arguments would begin, stops it.
  if (prefix.empty() || prefix.find(' ') != std::string::npos) return false;
  std::vector<std::string> candidates;
  for (const auto& [name, help] : Log::ListCommands())
    if (name.compare(0, prefix.size(), prefix) == 0) candidates.push_back(name);
  if (candidates.size() == 1) {
    line = candidates.front() + " ";
    return false;
  }
  if (candidates.empty()) return false;
  std::string matches = "matches:";
  for (const std::string& name : candidates) matches += " " + name;
  Log::Info("Console", matches);
  return true;
}

bool DebugConsoleModel::RepeatLast() {
  if (history.empty()) return false;
  // Goes through Submit, so the repeated command is appended to the history again.
  const std::string last = history.back();
  return Submit(last);
}
