#include "lobby/downloads/rapid_list_check.h"

#include <cstddef>
#include <string_view>
#include <system_error>

#include "framework/core/ascii_text.h"
#include "lobby/content/gzip_lines.h"
#include "lobby/content/rapid_packages.h"
#include "lobby/downloads/download_text.h"
#include "lobby/downloads/mirror_url.h"
#include "lobby/session/field_bounds.h"

namespace palvestrine {
namespace fs = std::filesystem;
namespace {

// Entries of a run's "rapid" folder looked at, at most: a repository list
// names a few dozen repositories.
constexpr std::size_t kMaxCheckedEntries = 20000;
// Bytes of a hostile field shown in a reason.
constexpr std::size_t kShownBytes = 60;

std::string Shown(std::string_view text) {
  std::string shown = StripControlCharacters(std::string(CutField(text, kShownBytes)));
  return "\"" + shown + (text.size() > kShownBytes ? "..." : "") + "\"";
}

// Whether pr-downloader, which makes a folder of an address's parts, stays
// below its own with this one.
bool IsPlainRepositoryAddress(std::string_view url) {
  if (!IsWebAddress(std::string(url))) return false;
  std::string_view rest = url.substr(url.find("//") + 2);
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  for (const char c : url)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\') return false;
  return true;
}

// The repository a list in `rapidFolder` belongs to, as a reason names it.
std::string ListOwner(const fs::path& rapidFolder, const fs::path& list) {
  const std::string where = list.parent_path().lexically_relative(rapidFolder).generic_string();
  return where.empty() || where == "." ? "" : " " + StripControlCharacters(where);
}

// The problem of one list; `master` for the list of repositories.
std::string ListProblem(const fs::path& rapidFolder, const fs::path& list, bool master) {
  GzipLines lines(kMaxRapidListBytes);
  std::string error;
  // An unreadable list is no path: pr-downloader fails on it by itself.
  if (!lines.Open(list, error)) return {};
  const std::string owner = ListOwner(rapidFolder, list);
  std::size_t number = 0;
  std::string line;
  while (lines.Next(line)) {
    ++number;
    const RapidListLine fields = SplitRapidListLine(line);
    // The plain words first: a popup shows a reason's first lines.
    const std::string at = " (line " + std::to_string(number) + ": ";
    if (master) {
      // "name,address,,"
      const std::string_view address = fields.hash;
      if (!address.empty() && !IsPlainRepositoryAddress(address))
        return "the rapid repository list" + owner + " is refused: it gives repository " + Shown(fields.tag) +
               " an address out of pr-downloader's folder" + at + Shown(address) + ")";
    } else if (!fields.hash.empty() && !IsRapidPackageHash(fields.hash)) {
      return "the rapid repository" + owner +
             " is refused: its list names a package by a path out of pr-downloader's "
             "folder" +
             at + Shown(fields.hash) + ")";
    }
  }
  if (lines.capped())
    return "the rapid repository" + owner + " is refused: its list is larger than " +
           std::to_string(kMaxRapidListBytes >> 20) + " MiB unpacked, more than the program checks";
  return {};
}

}  // namespace

std::string RapidListsProblem(const fs::path& rapidFolder) {
  std::error_code ec;
  std::size_t seen = 0;
  for (fs::recursive_directory_iterator it(rapidFolder, ec), end; !ec && it != end; it.increment(ec)) {
    if (++seen > kMaxCheckedEntries)
      return "the rapid repository lists are refused: they hold more than " + std::to_string(kMaxCheckedEntries) +
             " files, more than the program checks";
    std::error_code kindError;
    const fs::file_status status = it->symlink_status(kindError);
    // Neither the copies given to a run nor pr-downloader make links; one
    // could lead its writes anywhere.
    if (fs::is_symlink(status))
      return "the rapid repository lists are refused: they hold a link, " +
             StripControlCharacters(it->path().lexically_relative(rapidFolder).generic_string()) +
             ", which could lead pr-downloader out of its folder";
    if (!fs::is_regular_file(status)) continue;
    const std::string name = it->path().filename().string();
    if (name != "repos.gz" && name != "versions.gz") continue;
    std::string problem = ListProblem(rapidFolder, it->path(), name == "repos.gz");
    if (!problem.empty()) return problem;
  }
  if (ec && ec != std::errc::no_such_file_or_directory)
    return "the rapid repository lists cannot be checked: " + ec.message();
  return {};
}

}  // namespace palvestrine
