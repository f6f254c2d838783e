/*
 * Lists and unpacks zip entries without holding the archive in memory. Open finds the end record
 * near the end of the file, follows it to the central directory and keeps the entries; ReadEntry
 * then streams one entry to a sink in chunks of up to 64 KiB, through the file Open left open.
 * Sizes are taken from the directory, and the local header serves to find where the data starts.
 * Helpers beside them word the size refusals and turn entry names into relative paths or refuse
 * them.
 */
#include "lobby/mappreview/files/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace palvestrine {
namespace {

// Signatures are compared as little-endian numbers, so this one is the bytes 'P', 'K', 5, 6 in the
// file.
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;
// The end record sits within the last 22 + 65535 (longest comment) bytes.
constexpr uint64_t kEndSearchSpan = 66000;
constexpr size_t kChunk = 64 * 1024;

// These readers do no bounds check; the caller makes sure the bytes are there.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t U64(const uint8_t* p) { return uint64_t{U32(p)} | (uint64_t{U32(p + 4)} << 32); }

constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint32_t kZip64Mark = 0xFFFFFFFF;

// Takes the 64-bit values of the fields the directory marked 0xFFFFFFFF
// from the zip64 extra field, in its order (uncompressed size, compressed
// size, local header offset). A field the extra does not hold keeps the mark.
void ReadZip64Extra(const uint8_t* extra, size_t length, ZipEntry& entry) {
  // Each block's size is checked before `pos` moves past it, so `length - pos` cannot wrap.
  for (size_t pos = 0; length - pos >= 4;) {
    const uint16_t id = U16(extra + pos);
    const size_t size = U16(extra + pos + 2);
    pos += 4;
    if (size > length - pos) return;
    if (id == kZip64ExtraId) {
      const uint8_t* field = extra + pos;
      size_t left = size;
      // Only marked fields take up space in the extra, so the order matters: if just the header
      // offset is marked, the first 8 bytes are that offset.
      for (uint64_t* value : {&entry.uncompressedSize, &entry.compressedSize, &entry.localHeaderOffset}) {
        if (*value != kZip64Mark) continue;
        if (left < 8) return;
        *value = U64(field);
        field += 8;
        left -= 8;
      }
      return;
    }
    pos += size;
  }
}

}  // namespace

std::string ArchiveSizeText(uint64_t bytes) {
  char text[64];
  if (bytes < (1ull << 20))
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  else if (bytes < (1ull << 30))
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1ull << 20));
  else
    std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1ull << 30));
  return text;
}

// The entry cap is named first when both are passed. The text for the total is given in all other
// cases, so it means something only once the caller knows a cap was passed.
std::string DeclaredSizeRefusal(uint64_t total, uint64_t largestEntry, const ArchiveLimits& limits) {
  if (largestEntry > limits.maxEntryBytes)
    return "an entry would unpack to " + ArchiveSizeText(largestEntry) + ", more than the " +
           ArchiveSizeText(limits.maxEntryBytes) + " allowed";
  return "it would unpack to " + ArchiveSizeText(total) + ", more than the " + ArchiveSizeText(limits.maxTotalBytes) +
         " allowed";
}

std::string SafeArchiveEntryPath(const std::string& name) {
  if (name.empty() || name.front() == '/') return {};
  // Read as unsigned, bytes of 0x80 and up pass the control character test, so UTF-8 names are
  // kept.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '\\' || c == ':') return {};
  }
  std::string out;
  size_t pos = 0;
  // Running up to and including the size gives a trailing slash an empty last part: "maps/" is
  // refused, and with it plain folder entries.
  while (pos <= name.size()) {
    size_t end = name.find('/', pos);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(pos, end - pos);
    if (part.empty() || part == "." || part == "..") return {};
    if (!out.empty()) out.push_back('/');
    out += part;
    pos = end + 1;
  }
  return out;
}

// A damaged directory is no failure: entries before the damage are kept and the result is true, so
// Entries() may hold fewer than the archive recorded, or none.
bool ZipArchive::Open(const std::string& path, std::string* error) {
  entries_.clear();
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  std::string why;
  if (!file_.Open(path, UINT64_MAX, &why)) return fail("Cannot open zip map archive: " + path);
  const uint64_t size = file_.Size();
  if (size < kEndRecordSize) return fail("Zip map archive is too small: " + path);

  const uint64_t tailStart = size > kEndSearchSpan ? size - kEndSearchSpan : 0;
  std::vector<uint8_t> tail(size - tailStart);
  if (!file_.ReadAt(tailStart, tail.data(), tail.size())) return fail("Cannot open zip map archive: " + path);
  size_t end = std::string::npos;
  // Searches backwards from the last place a whole record fits, so the match nearest the end wins.
  // For a 22-byte file only position 0 is tried.
  for (size_t i = tail.size() - kEndRecordSize + 1; i-- > 0;) {
    if (U32(&tail[i]) == kEndSignature) {
      end = i;
      break;
    }
  }
  if (end == std::string::npos) return fail("Zip end record not found in map archive: " + path);
  const uint16_t total = U16(&tail[end + 10]);
  const uint64_t directory = U32(&tail[end + 16]);
  const uint64_t endOffset = tailStart + end;
  if (directory >= size) return fail("Zip central directory is invalid in map archive: " + path);
  if (total == 0) return fail("Zip map archive contains no extractable SMF/SMT payload");

  // The directory lies before the end record; what follows it is not read.
  const uint64_t span = std::min(endOffset > directory ? endOffset - directory : size - directory, kMaxDirectoryBytes);
  // At most kMaxDirectoryBytes, whatever the archive says; entries beyond that are dropped by the
  // checks in the loop.
  std::vector<uint8_t> bytes(span);
  if (!file_.ReadAt(directory, bytes.data(), bytes.size())) return fail("Cannot open zip map archive: " + path);
  size_t pos = 0;
  for (uint16_t i = 0; i < total; ++i) {
    if (bytes.size() - pos < kCentralHeaderSize || U32(&bytes[pos]) != kCentralSignature) break;
    const uint8_t* h = &bytes[pos];
    // The name, extra field and comment follow the fixed header, and their lengths give the step
    // to the next one.
    const size_t variable = static_cast<size_t>(U16(h + 28)) + U16(h + 30) + U16(h + 32);
    if (bytes.size() - pos - kCentralHeaderSize < variable) break;
    ZipEntry entry;
    entry.method = U16(h + 10);
    entry.compressedSize = U32(h + 20);
    entry.uncompressedSize = U32(h + 24);
    entry.localHeaderOffset = U32(h + 42);
    entry.name.assign(reinterpret_cast<const char*>(h + kCentralHeaderSize), U16(h + 28));
    if (entry.compressedSize == kZip64Mark || entry.uncompressedSize == kZip64Mark ||
        entry.localHeaderOffset == kZip64Mark)
      ReadZip64Extra(h + kCentralHeaderSize + U16(h + 28), U16(h + 30), entry);
    entries_.push_back(std::move(entry));
    pos += kCentralHeaderSize + variable;
  }
  return true;
}

// The sink may already have taken bytes when this returns false, so the caller has to throw them
// away, as WriteEntry does by removing its file.
bool ZipArchive::ReadEntry(const ZipEntry& entry, uint64_t maxBytes, const ZipSink& sink, bool* larger) const {
  if (larger) *larger = false;
  const uint64_t size = file_.Size();
  uint8_t local[kLocalHeaderSize];
  if (!file_.ReadAt(entry.localHeaderOffset, local, sizeof local) || U32(local) != kLocalSignature) return false;
  // The local header's own name and extra lengths are used, because they can differ from the
  // directory's.
  const uint64_t dataStart = entry.localHeaderOffset + kLocalHeaderSize + U16(local + 26) + U16(local + 28);
  if (dataStart > size || size - dataStart < entry.compressedSize) return false;
  const uint64_t expected = entry.uncompressedSize;
  // Refused before any output; `larger` stays false, as it marks only data that outgrows its
  // recorded size.
  if (expected > maxBytes) return false;

  std::vector<uint8_t> in(kChunk);
  if (entry.method == 0) {
    if (entry.compressedSize != expected) return false;
    for (uint64_t done = 0; done < expected;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, expected - done));
      if (!file_.ReadAt(dataStart + done, in.data(), n) || !sink(in.data(), n)) return false;
      done += n;
    }
    return true;
  }
  if (entry.method != 8) return false;

  z_stream stream{};
  // Negative window bits ask zlib for raw deflate, since zip entries carry no zlib header.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  std::vector<uint8_t> out(kChunk);
  uint64_t consumed = 0;
  uint64_t produced = 0;
  int status = Z_OK;
  bool outputFull = false;
  while (status != Z_STREAM_END) {
    // More input only once inflate has given out all it holds.
    if (stream.avail_in == 0 && !outputFull) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, entry.compressedSize - consumed));
      // Compressed bytes running out before the stream's end leave `status` short of Z_STREAM_END,
      // so the entry fails below.
      if (n == 0 || !file_.ReadAt(dataStart + consumed, in.data(), n)) break;
      consumed += n;
      stream.next_in = in.data();
      stream.avail_in = static_cast<uInt>(n);
    }
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) break;
    const size_t n = out.size() - stream.avail_out;
    // Z_BUF_ERROR only means no progress was possible. With the input used up the loop goes on to
    // fetch more, but with input left and nothing produced it would spin for ever.
    if (status == Z_BUF_ERROR && n == 0 && stream.avail_in != 0) break;
    // A full buffer may mean inflate still holds output, so the next turn calls it again without
    // new input.
    outputFull = stream.avail_out == 0;
    // An entry that inflates past its recorded size is a lie or a bomb:
    // stop at once rather than after writing it all.
    if (n > expected - produced) {
      if (larger) *larger = true;
      // The status is overwritten because inflate may have reported the stream's end in this same
      // call, which would otherwise count towards success.
      status = Z_DATA_ERROR;
      break;
    }
    produced += n;
    if (n > 0 && !sink(out.data(), n)) {
      status = Z_ERRNO;
      break;
    }
  }
  // Failures inside the loop break out instead of returning, so that zlib's state is freed here.
  inflateEnd(&stream);
  // A stream that ends properly but comes out shorter than recorded fails too.
  return status == Z_STREAM_END && produced == expected;
}

}  // namespace palvestrine
