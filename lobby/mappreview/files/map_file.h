#pragma once
// Read access to files that come from outside (map archives, map files, tile
// files, map settings): only regular files are opened, never a FIFO or a
// device, and only up to a size cap.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace palvestrine {

class MapFile {
 public:
  MapFile() = default;
  ~MapFile();
  MapFile(MapFile&& other) noexcept;
  MapFile& operator=(MapFile&& other) noexcept;
  MapFile(const MapFile&) = delete;
  MapFile& operator=(const MapFile&) = delete;

  // False with the reason in `error` when `path` is not a regular file (links
  // followed), cannot be opened, or holds more than `maxBytes`.
  bool Open(const std::string& path, uint64_t maxBytes, std::string* error);
  uint64_t Size() const { return size_; }
  // Exactly `length` bytes at `offset`; false when they are not all there.
  bool ReadAt(uint64_t offset, void* out, size_t length) const;
  // The whole file.
  bool ReadAll(std::vector<uint8_t>& out) const;

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

// Opens and reads a whole file as above.
bool ReadMapFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& out, std::string* error);
bool ReadMapFileText(const std::string& path, uint64_t maxBytes, std::string& out, std::string* error);

}  // namespace palvestrine
