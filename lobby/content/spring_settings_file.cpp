#include "lobby/content/spring_settings_file.h"

#include <sstream>
#include <vector>

#include "framework/core/atomic_file.h"
#include "lobby/session/lobby_helpers.h"
#include "platform/regular_file.h"

namespace palvestrine {
namespace {
constexpr std::size_t kMaxSettingsBytes = 16u << 20;
}  // namespace

bool WriteSpringDataSetting(const std::filesystem::path& file, const std::string& value, std::string* error) {
  std::vector<std::string> lines;
  // A file that is there but cannot be read (a folder, a FIFO) is left alone:
  // writing over it would lose the engine's other settings.
  const platform::FileContents read = platform::ReadRegularFile(file.string(), kMaxSettingsBytes);
  if (read.status == platform::FileOpenStatus::kFailed) {
    if (error) *error = read.error;
    return false;
  }
  {
    std::istringstream in(read.bytes);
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
