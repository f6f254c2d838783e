/*
 * Undoes an unfinished pr-downloader run by comparing the install folder before and after it. The
 * object must be constructed before the run starts, since it then notes a time and the names in
 * the content folders. RemoveAdded lists those folders again and deletes the names that are new,
 * while in the pool it goes by extension and write time instead.
 */
#include "lobby/downloads/pr_downloader_leftovers.h"

#include <chrono>
#include <system_error>
#include <utility>

namespace palvestrine {
namespace fs = std::filesystem;
namespace {

// Where pr-downloader puts what it installs.
constexpr const char* kContentFolders[] = {"packages", "maps", "games", "engine"};
// A file's time may lag the clock read before it was written.
constexpr auto kTimeSlack = std::chrono::seconds(2);

// Lists direct entries only, without descending. A folder that does not exist yields an empty set,
// so whatever later appears in it counts as added.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.insert(it->path().filename().string());
  return names;
}

void Remove(const fs::path& path, std::vector<std::string>& log) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec)
    log.push_back("sync: cannot remove what pr-downloader left unfinished: " + path.string() + ": " + ec.message());
  else
    log.push_back("sync: removed what pr-downloader left unfinished: " + path.string());
}

}  // namespace

PrDownloaderLeftovers::PrDownloaderLeftovers(fs::path writeDir)
    : writeDir_(std::move(writeDir)), start_(fs::file_time_type::clock::now() - kTimeSlack) {
  // Filled in the order of kContentFolders, because RemoveAdded pairs the two by index.
  for (const char* folder : kContentFolders) before_.push_back(Names(writeDir_ / folder));
}

void PrDownloaderLeftovers::RemoveAdded(std::vector<std::string>& log) const {
  for (size_t i = 0; i < before_.size(); ++i) {
    const fs::path folder = writeDir_ / kContentFolders[i];
    for (const std::string& name : Names(folder)) {
      // With {a} noted before and {a, b} found now, only b goes; a stays even if its contents
      // changed.
      if (!before_[i].count(name)) Remove(folder / name, log);
    }
  }
  // The pool is shared by every package: only the partial files go.
  std::error_code ec;
  for (fs::directory_iterator bucket(writeDir_ / "pool", ec), end; !ec && bucket != end; bucket.increment(ec)) {
    std::error_code entryError;
    // is_directory follows links, so the symlink test is what keeps the walk out of linked
    // buckets.
    if (!bucket->is_directory(entryError) || bucket->is_symlink(entryError)) continue;
    for (fs::directory_iterator it(bucket->path(), entryError); !entryError && it != end; it.increment(entryError)) {
      const fs::path& file = it->path();
      std::error_code fileError;
      if (file.extension() != ".tmp" || !it->is_regular_file(fileError)) continue;
      const fs::file_time_type written = fs::last_write_time(file, fileError);
      // A file whose time cannot be read is kept. With the clock at 10 s on construction, start_
      // is 8 s: a file stamped 9 s goes, one stamped 7 s stays.
      if (!fileError && written >= start_) Remove(file, log);
    }
  }
}

}  // namespace palvestrine
