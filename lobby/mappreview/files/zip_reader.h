#pragma once
// The zip map archive reader: central directory, stored and deflated entries.
// Entries are inflated as a stream straight into their output file, so a zip
// bomb or an entry that lies about its size costs at most the caps, never
// memory.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lobby/mappreview/files/map_file.h"

namespace palvestrine {

// Caps on what extracting one archive may write.
struct ArchiveLimits {
  uint64_t maxEntryBytes = 2ull << 30;
  uint64_t maxTotalBytes = 4ull << 30;
};

// A size in plain words: "812 bytes", "3.5 MiB", "5.0 GiB".
std::string ArchiveSizeText(uint64_t bytes);

// Why an archive whose declared sizes pass the caps is refused, in plain
// words: "it would unpack to 5.0 GiB, more than the 4.0 GiB allowed" (or "an
// entry would unpack to ...").
std::string DeclaredSizeRefusal(uint64_t total, uint64_t largestEntry, const ArchiveLimits& limits);

// Sizes and offset as the central directory gives them; a field written as
// 0xFFFFFFFF takes its value from the entry's zip64 extra field.
struct ZipEntry {
  std::string name;
  uint16_t method = 0;
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
  uint64_t localHeaderOffset = 0;
};

// Receives inflated bytes in order; false stops the inflation.
using ZipSink = std::function<bool(const uint8_t* data, size_t length)>;

class ZipArchive {
 public:
  // Largest central directory read.
  static constexpr uint64_t kMaxDirectoryBytes = 64ull << 20;

  // Opens the archive and reads its directory; false with the note in
  // `error` ("Zip end record not found in map archive: ..." and the like).
  bool Open(const std::string& path, std::string* error);
  const std::vector<ZipEntry>& Entries() const { return entries_; }
  // Streams one entry's bytes (stored, or deflated) into `sink`. True only
  // when exactly the directory's uncompressed size came out; more is refused
  // as soon as it appears (`larger` then set), and nothing above `maxBytes`
  // is ever produced.
  bool ReadEntry(const ZipEntry& entry, uint64_t maxBytes, const ZipSink& sink, bool* larger = nullptr) const;

 private:
  MapFile file_;
  std::vector<ZipEntry> entries_;
};

// The relative path an archive entry may be written to, or empty when the
// name is refused: absolute names, drive or server names, backslashes,
// "." and ".." components, empty components and control characters.
std::string SafeArchiveEntryPath(const std::string& name);

}  // namespace palvestrine
