/*
 * Lists a folder through the filesystem library. Scan first checks that the root exists and can be
 * walked, then fills the lists through Collect, which walks the folder anew for each list and
 * keeps the entries its predicate accepts. The lists are therefore separate snapshots and may
 * differ if the folder changes meanwhile.
 */
#include "framework/core/directory_listing.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Every entry below `root` (the whole tree when `recursive`), sorted by path.
// Folders that may not be opened are skipped; other walk errors end the walk
// and are left in `error`.
std::vector<fs::directory_entry> Walk(const std::string& root, bool recursive, std::error_code& error) {
  std::vector<fs::directory_entry> found;
  error.clear();
  if (recursive) {
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) found.push_back(*it);
  } else {
    fs::directory_iterator it(root, error);
    // Gives the plain listing the same rule as the recursive one: a root that may not be opened
    // yields no entries and no error.
    if (error == std::errc::permission_denied) error.clear();
    for (; !error && it != fs::directory_iterator(); it.increment(error)) found.push_back(*it);
  }
  // Paths compare part by part, not as text: "a/b" sorts before "a-b", because the part "a" is
  // less than "a-b".
  std::sort(found.begin(), found.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
  return found;
}

std::vector<std::string> Collect(const std::string& root, bool recursive,
                                 const std::function<bool(const fs::directory_entry&)>& keep) {
  std::error_code error;
  std::vector<std::string> paths;
  // The walk's error is dropped here, so a Collect method called without Scan gives a short or
  // empty list on failure.
  for (const auto& entry : Walk(root, recursive, error))
    if (keep(entry)) paths.push_back(entry.path().string());
  return paths;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += '\n';
    text += lines[i];
  }
  return text;
}

}  // namespace

std::string DirectoryListing::Scan() {
  // Cleared before the checks, so a failed scan leaves no results from an earlier one.
  entries.clear();
  subdirectories.clear();
  files.clear();
  std::error_code ec;
  const fs::file_status status = fs::status(root, ec);
  if (ec || status.type() == fs::file_type::not_found) return "Error, path not found: '" + root + "'";
  // A root that exists but cannot be walked (a file, a broken folder) is said
  // so rather than shown as an empty folder.
  std::error_code walkError;
  Walk(root, recursive, walkError);
  if (walkError) return "Error, cannot list '" + root + "': " + walkError.message();
  CollectEntries();
  CollectSubdirectories();
  CollectFiles();
  return "";
}

void DirectoryListing::CollectEntries() {
  entries = Collect(root, recursive, [](const fs::directory_entry&) { return true; });
}

void DirectoryListing::CollectSubdirectories() {
  subdirectories = Collect(root, recursive, [](const fs::directory_entry& e) {
    std::error_code ec;
    // Links are followed, so a link to a folder counts as a folder, though the recursive walk does
    // not descend into it. An entry that cannot be examined is left out.
    return e.is_directory(ec);
  });
}

void DirectoryListing::CollectFiles() {
  const bool filtered = recursive && filter;
  files = Collect(root, recursive, [&](const fs::directory_entry& e) {
    std::error_code ec;
    if (!e.is_regular_file(ec)) return false;
    // Only the last extension counts, and case matters: "a.tar.gz" is looked up as ".gz", and
    // "a.PNG" does not match ".png".
    return !filtered || extensions.count(e.path().extension().string()) > 0;
  });
}

std::string DirectoryListing::GetEntriesText() const { return Join(entries); }
std::string DirectoryListing::GetSubdirectoriesText() const { return Join(subdirectories); }
std::string DirectoryListing::GetFilesText() const { return Join(files); }
