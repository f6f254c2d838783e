/*
 * Gives map readers the bytes of a regular file through one owned descriptor. Open refuses other
 * file types and files over the caller's limit, then records the size; ReadAt and ReadAll work
 * within that recorded size, so a read before a successful Open fails. ReadMapFile and
 * ReadMapFileText run the whole sequence and leave the output empty on failure.
 */
#include "lobby/mappreview/map_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace palvestrine {

MapFile::~MapFile() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1 and size 0, so its destructor closes nothing and its reads fail.
MapFile::MapFile(MapFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

MapFile& MapFile::operator=(MapFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

bool MapFile::Open(const std::string& path, uint64_t maxBytes, std::string* error) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  // O_NONBLOCK: a FIFO planted at the name must not stall the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (error) *error = "not a regular file";
    ::close(fd);
    return false;
  }
  // A file of exactly maxBytes passes. The cast is sound because the size of a regular file is not
  // negative.
  if (static_cast<uint64_t>(st.st_size) > maxBytes) {
    if (error) *error = "larger than " + std::to_string(maxBytes) + " bytes";
    ::close(fd);
    return false;
  }
  fd_ = fd;
  size_ = static_cast<uint64_t>(st.st_size);
  return true;
}

bool MapFile::ReadAt(uint64_t offset, void* out, size_t length) const {
  // Written as a subtraction because offset + length could wrap; offset <= size_ is already known
  // here.
  if (fd_ < 0 || offset > size_ || length > size_ - offset) return false;
  auto* bytes = static_cast<char*>(out);
  while (length > 0) {
    const ssize_t n = ::pread(fd_, bytes, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file became shorter since Open; failing here also keeps the loop from
    // spinning.
    if (n <= 0) return false;
    bytes += n;
    offset += static_cast<uint64_t>(n);
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool MapFile::ReadAll(std::vector<uint8_t>& out) const {
  out.resize(size_);
  // With nothing to read, only the descriptor tells an empty file from one that was not opened.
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
