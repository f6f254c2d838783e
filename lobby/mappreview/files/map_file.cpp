/*
 * Wraps one file descriptor so that it is closed exactly once, and keeps the size found when
 * opening beside it. Reads are checked against that stored size, so Open must succeed first. The
 * free functions open, read and close a file in a single call.
 */
#include "lobby/mappreview/files/map_file.h"

#include <utility>

#include "platform/regular_file.h"

namespace palvestrine {

MapFile::~MapFile() {
  if (fd_ >= 0) platform::CloseFile(fd_);
}

// The source is left with -1 and 0, so its destructor closes nothing.
MapFile::MapFile(MapFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

MapFile& MapFile::operator=(MapFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) platform::CloseFile(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

bool MapFile::Open(const std::string& path, uint64_t maxBytes, std::string* error) {
  if (fd_ >= 0) platform::CloseFile(fd_);
  fd_ = -1;
  size_ = 0;
  const platform::FileOpenStatus status = platform::OpenRegularFileUpTo(path, maxBytes, &fd_, &size_, error);
  if (status == platform::FileOpenStatus::kMissing && error) *error = "'" + path + "' does not exist";
  return status == platform::FileOpenStatus::kOpened;
}

bool MapFile::ReadAt(uint64_t offset, void* out, size_t length) const {
  // Subtracting keeps the check from overflowing: with size 10, offset 8 and length 5, 5 > 2 is
  // refused.
  if (fd_ < 0 || offset > size_ || length > size_ - offset) return false;
  return platform::ReadFileAt(fd_, offset, out, length);
}

bool MapFile::ReadAll(std::vector<uint8_t>& out) const {
  out.resize(size_);
  // An empty file has nothing to read, so success here depends only on a file being open.
  if (size_ == 0) return fd_ >= 0;
  if (ReadAt(0, out.data(), out.size())) return true;
  out.clear();
  return false;
}

bool ReadMapFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& out, std::string* error) {
  out.clear();
  MapFile file;
  if (!file.Open(path, maxBytes, error)) return false;
  if (file.ReadAll(out)) return true;
  if (error) *error = "read failed";
  return false;
}

bool ReadMapFileText(const std::string& path, uint64_t maxBytes, std::string& out, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadMapFile(path, maxBytes, bytes, error)) {
    out.clear();
    return false;
  }
  out.assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace palvestrine
