#include "lobby/content/spring_settings_file.h"

#include <fstream>
#include <vector>

#include "framework/core/atomic_file.h"
#include "lobby/session/lobby_helpers.h"

namespace palvestrine {

bool WriteSpringDataSetting(const std::filesystem::path& file, const std::string& value, std::string* error) {
  std::vector<std::string> lines;
  {
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  const std::string setting = "SpringData=" + value;
  bool replaced = false;
  for (std::string& line : lines) {
    if (AsciiLower(AsciiTrim(line.substr(0, line.find('=')))) == "springdata") {
      line = setting;
      replaced = true;
    }
  }
  if (!replaced) lines.push_back(setting);
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\n";
  return WriteFileAtomic(file.string(), bytes, error);
}

}  // namespace palvestrine
