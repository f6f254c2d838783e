/*
 * Replaces files and folders by building the new content under a temporary name beside the target
 * and then moving it into place. WriteFileAtomic does this in one call for a whole buffer, while
 * StagedPath keeps the temporary path open to its caller between construction and Commit or
 * Discard. Staying in the target's folder matters because a rename cannot cross file systems. The
 * two sweeps find what unfinished runs left behind purely by name, so the markers they search for
 * must match the names built here.
 */
#include "framework/core/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/durable_file.h"
#include "platform/regular_file.h"
#include "platform/thread_id.h"
#include "platform/unique_name.h"

namespace {
// Tells apart temporary files of one thread, and the thread id tells apart threads: the first
// write of "a.cfg" by thread 4711 could use "a.cfg.tmp.pid.4711.0".
std::atomic<unsigned long long> g_tempSequence{0};
// Between the target's name and the writer's numbers in a temporary name.
constexpr const char* kTempMarker = ".tmp.pid.";
}  // namespace

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error, unsigned mode) {
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  if (path.empty()) return fail("empty file name");
  const std::filesystem::path target(path);
  if (target.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    // The error code decides, not the return value, because create_directories also returns false
    // when the folder already exists.
    if (ec) return fail("cannot create folder '" + target.parent_path().string() + "': " + ec.message());
  }
  const std::string temp = path + kTempMarker + std::to_string(platform::CurrentThreadId()) + "." +
                           std::to_string(g_tempSequence.fetch_add(1));
  return platform::ReplaceFileWith(path, temp, bytes, mode, error);
}

void RemoveAtomicWriteLeftovers(const std::string& folder, double minAgeSeconds) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->path().filename().string().find(kTempMarker) == std::string::npos) continue;
    std::error_code entryError;
    const fs::file_status status = it->symlink_status(entryError);
    if (entryError || !(fs::is_regular_file(status) || fs::is_symlink(status))) continue;
    // Only regular files are held to the age limit; a link goes at once. With a limit of 60, a
    // file written 45 seconds ago stays, and so does one whose time lies in the future, since its
    // age is negative.
    if (fs::is_regular_file(status)) {
      const auto written = fs::last_write_time(it->path(), entryError);
      if (entryError || std::chrono::duration<double>(now - written).count() < minAgeSeconds) continue;
    }
    fs::remove(it->path(), entryError);
  }
}

namespace {

constexpr const char* kStagedMarker = ".part-";
constexpr std::size_t kStagedSuffixLength = 6;  // the "XXXXXX" mkstemp fills in

// Accepts a non-empty target name, the marker and exactly six characters. In "map.zip.part-a1B2c3"
// the marker is at 7 and the length is 19, so 19 - 7 - 6 = 6 matches. The last marker counts, so a
// target name may itself contain ".part-".
bool IsStagedName(const std::string& name, bool hidden) {
  if (name.empty() || (name[0] == '.') != hidden) return false;
  const std::size_t marker = name.rfind(kStagedMarker);
  return marker != std::string::npos && marker > (hidden ? 1u : 0u) &&
         name.size() - marker - std::char_traits<char>::length(kStagedMarker) == kStagedSuffixLength;
}

// The newest write of `path` and, for a folder, of its direct entries.
bool NewestWrite(const std::filesystem::path& path, bool folder, std::filesystem::file_time_type& newest) {
  namespace fs = std::filesystem;
  std::error_code ec;
  newest = fs::last_write_time(path, ec);
  if (ec) return false;
  if (!folder) return true;
  for (auto it = fs::directory_iterator(path, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code entryError;
    const fs::file_status status = it->symlink_status(entryError);
    // last_write_time follows links, so a link's target would otherwise decide the folder's age.
    if (entryError || fs::is_symlink(status)) continue;
    const auto written = fs::last_write_time(it->path(), entryError);
    if (!entryError) newest = std::max(newest, written);
  }
  // A listing that broke off may have missed a recent write, so it counts as failure and the
  // caller keeps the folder.
  return !ec;
}

}  // namespace

void RemoveStagedLeftovers(const std::string& folder, bool hidden, double minAgeSeconds) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  // Paths are collected first and removed after the walk, so the folder does not change under its
  // iterator.
  std::vector<fs::path> doomed;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (!IsStagedName(it->path().filename().string(), hidden)) continue;
    std::error_code entryError;
    const fs::file_status status = it->symlink_status(entryError);
    if (entryError) continue;
    if (!fs::is_symlink(status)) {
      fs::file_time_type newest;
      if (!NewestWrite(it->path(), fs::is_directory(status), newest) ||
          std::chrono::duration<double>(now - newest).count() < minAgeSeconds)
        continue;
    }
    doomed.push_back(it->path());
  }
  for (const fs::path& path : doomed) fs::remove_all(path, ec);  // a link goes as a link
}

StagedPath::StagedPath(const std::string& target, Kind kind, bool hidden) : target_(target), kind_(kind) {
  const std::filesystem::path path(target);
  std::string pattern =
      (path.parent_path() / ((hidden ? "." : "") + path.filename().string() + ".part-XXXXXX")).string();
  if (kind == Kind::File) {
    fd_ = platform::CreateUniqueFile(pattern, &error_);
    if (fd_ >= 0) temp_ = pattern;
  } else if (platform::CreateUniqueFolder(pattern, &error_)) {
    temp_ = pattern;
  }
}

StagedPath::~StagedPath() { Discard(); }

bool StagedPath::CloseDescriptor() {
  if (fd_ < 0) return true;
  const bool closed = platform::CloseFile(fd_);
  // Forgotten even when the close failed, so the same number is never closed twice; a later call
  // then returns true.
  fd_ = -1;
  return closed;
}

bool StagedPath::Commit(const std::string& entry) {
  if (temp_.empty()) {
    if (error_.empty()) error_ = "nothing staged for " + target_;
    return false;
  }
  if (!CloseDescriptor()) {
    error_ = "cannot write '" + temp_ + "'";
    return false;
  }
  const bool inside = kind_ == Kind::Folder && !entry.empty();
  const std::filesystem::path from = inside ? std::filesystem::path(temp_) / entry : std::filesystem::path(temp_);
  std::error_code ec;
  // An existing target file is replaced in one step. A folder cannot be moved onto a non-empty
  // folder: that fails and leaves the staged path in place.
  std::filesystem::rename(from, target_, ec);
  if (ec) {
    error_ = ec.message();
    return false;
  }
  if (inside) {
    // The wanted entry has already moved, so an error while removing the rest does not turn the
    // commit into a failure.
    std::filesystem::remove_all(temp_, ec);
  }
  // An empty temp_ means nothing is staged: Ok() turns false and the destructor has nothing left
  // to remove.
  temp_.clear();
  return true;
}

void StagedPath::Discard() {
  CloseDescriptor();
  if (temp_.empty()) return;
  std::error_code ec;
  if (kind_ == Kind::Folder)
    std::filesystem::remove_all(temp_, ec);
  else
    std::filesystem::remove(temp_, ec);
  temp_.clear();
}
