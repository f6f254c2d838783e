#pragma once
// The messages the log received after a point in a test, for checking reports.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/log.h"

namespace test {

class LogLines {
 public:
  LogLines() : from_(Log::GetLastSequence()) {}

  // Messages written since construction, oldest first.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const Log::Entry& e : Log::GetHistory())
      if (e.sequence > from_) out.push_back(e.message);
    return out;
  }
  bool Has(const std::string& text) const {
    for (const std::string& m : Messages())
      if (m.find(text) != std::string::npos) return true;
    return false;
  }
  // Index of the first message holding `text`, or -1.
  int IndexOf(const std::string& text) const {
    const std::vector<std::string> all = Messages();
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
  }

 private:
  uint64_t from_;
};

}  // namespace test
