#pragma once
// What reading the window-state file left to know: why the last load failed,
// the values of the wrong type the last apply read as defaults, and the files
// this run found but could not read (never saved over).

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

class WindowStateRecord {
 public:
  // "" after a successful load.
  const std::string& LastError() const { return lastError_; }
  const std::vector<std::string>& Problems() const { return problems_; }
  bool IsUnreadable(const std::string& path) const {
    return std::find(unreadable_.begin(), unreadable_.end(), path) != unreadable_.end();
  }

  void StartLoad() { lastError_.clear(); }
  // Always false, for the load's result.
  bool Fail(std::string why) {
    lastError_ = std::move(why);
    return false;
  }
  void MarkUnreadable(const std::string& path) {
    if (!IsUnreadable(path)) unreadable_.push_back(path);
  }
  // The list an apply notes its problems in, emptied.
  std::vector<std::string>& StartApply() {
    problems_.clear();
    return problems_;
  }

 private:
  std::string lastError_;
  std::vector<std::string> problems_;
  std::vector<std::string> unreadable_;
};
