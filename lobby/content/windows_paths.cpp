#include "lobby/content/windows_paths.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "lobby/session/settings.h"
#include "lobby/session/windows_conventions.h"

namespace palvestrine {
namespace {

std::string Backslashed(std::string text) {
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

// The weakly canonical form, else the absolute one, else the path itself.
std::string ResolvedText(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
  if (ec) resolved = std::filesystem::absolute(path, ec);
  if (ec) resolved = path;
  std::string text = resolved.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

std::filesystem::path WinePrefixDirectory() { return WinePrefix(".wine"); }

std::string ToWindowsPath(const std::filesystem::path& path) {
  const std::string text = path.string();
  if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':') return Backslashed(text);
  // The prefix is resolved like the path, so a prefix given through a link or
  // with a trailing slash still matches.
  const std::string prefix = ResolvedText(WinePrefixDirectory());
  const std::string absolute = ResolvedText(path);
  for (char letter = 'c'; letter <= 'z'; ++letter) {
    const std::string drive = prefix + "/drive_" + letter;
    if (absolute == drive || absolute.compare(0, drive.size() + 1, drive + "/") == 0) {
      const size_t start = absolute.find_first_not_of('/', drive.size());
      const std::string rest = start == std::string::npos ? "" : absolute.substr(start);
      return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))) + ":\\" +
             Backslashed(rest);
    }
  }
  return "Z:" + Backslashed(absolute);
}

}  // namespace palvestrine
