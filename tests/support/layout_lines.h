#pragma once
// Reads the layout a demo or the program prints about itself, lines like
//   window 2 x=77 y=72 w=640 h=432 maximized=0
// into "window 2" -> {x: 77, y: 72, ...}. A later line for the same thing
// replaces the earlier one, so the map holds the latest layout. Tests take
// control positions from here rather than from hand-copied pixels.

#include <map>
#include <sstream>
#include <string>

namespace test {

using LayoutEntry = std::map<std::string, long>;
using Layout = std::map<std::string, LayoutEntry>;

inline Layout ParseLayout(const std::string& text) {
  Layout layout;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string kind, name, word;
    if (!(words >> kind >> name)) continue;
    LayoutEntry entry;
    bool valid = true;
    while (words >> word) {
      const size_t eq = word.find('=');
      if (eq == std::string::npos || eq == 0) {
        valid = false;
        break;
      }
      try {
        entry[word.substr(0, eq)] = std::stol(word.substr(eq + 1));
      } catch (const std::exception&) {
        valid = false;
        break;
      }
    }
    if (valid && !entry.empty()) layout[kind + " " + name] = entry;
  }
  return layout;
}

}  // namespace test
