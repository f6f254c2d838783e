#pragma once
// What the debug console shows and remembers, apart from its widgets: the
// view options and filters, the visible slice of the log with its counts and
// status line, the command history with its browsing, command completion, and
// the two files (console-history.txt, debug-console.json) in the state folder.
// Main thread only; the log itself may be written from any thread.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/log.h"

// The options debug-console.json keeps.
struct DebugConsoleOptions {
  bool autoScroll = true;
  bool showTime = true;
  bool showCategory = true;
  bool showLevel = true;
  bool wordWrap = false;
  std::string categoryFilter;                                                  // exact category; empty = all
  std::array<bool, 6> severityEnabled = {true, true, true, true, true, true};  // Trace .. Critical
};

class DebugConsoleModel {
 public:
  static constexpr size_t kMaxVisible = 240;
  static constexpr size_t kMaxHistory = 128;

  // `stateDir`: the folder of the two files (created when first written).
  explicit DebugConsoleModel(std::string stateDir = "");

  std::string HistoryFilePath() const;
  std::string OptionsFilePath() const;

  // Filters and the visible slice.
  bool PassesFilter(const Log::Entry& entry) const;
  // Recomputes the visible entries when forced or when the log (or the pause
  // snapshot) has a newer entry; true when it ran. `nowMs` paces the status line.
  bool Rebuild(bool force, uint64_t nowMs);
  // The status line: "V [latest] shown / M matching / N total | <log file>".
  std::string CountsLine() const;
  // Lower-cases the text; the caller rebuilds.
  void SetSearchText(const std::string& text);
  // Pausing copies the log and freezes the view on the copy.
  void SetPaused(bool on);
  // Log::ClearHistory, and the view follows the live log again.
  void ClearLog();
  // The next category of the log (never "Console"), after the last one all again.
  void CycleCategory();
  // Search, category and severities back to showing everything.
  void ResetFilters();
  // The visible lines as text-area markup.
  std::string BuildMarkupText() const;

  // Commands and history.
  // Trims, remembers, runs the command through the log's registry and saves
  // the history; false for an empty line.
  bool Submit(const std::string& text);
  // Up and Down while browsing; the text the command line should show, and
  // false when it stays as it is.
  bool HistoryUp(std::string& line);
  bool HistoryDown(std::string& line);
  // Completes a command name: one match becomes "name "; several are listed
  // in the log (true: the caller rebuilds). `line` changes only for one match.
  bool Complete(std::string& line);
  // Runs the newest history entry again; false with an empty history.
  bool RepeatLast();

  // Files. Load reports a file it cannot use in the log (and keeps a broken
  // options file beside itself as "<name>.bad"); the defaults then stay.
  void LoadHistory();
  bool SaveHistory();
  void LoadOptions();
  bool SaveOptions();
  // What the last load found wrong ("" when nothing).
  const std::string& LoadProblem() const { return loadProblem_; }

  DebugConsoleOptions options;
  std::string searchText;
  std::vector<Log::Entry> visibleEntries;
  std::vector<std::string> history;
  int historyIndex = -1;
  uint64_t lastSequence = 0;
  uint64_t lastStatusTicks = 0;
  uint64_t totalCount = 0;
  uint64_t matchingCount = 0;
  uint64_t revision = 0;
  bool paused = false;
  std::vector<Log::Entry> pauseSnapshot;
  // Set by a Rebuild that refreshed the status line; the view shows it.
  std::string status;
  bool statusChanged = false;

 private:
  std::string stateDir_;
  std::string loadProblem_;
};
