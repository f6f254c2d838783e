/*
 * Lays out a complete zip in memory: BuildZip writes a local header and payload per item while
 * gathering the matching central directory, then appends that directory, the end record, the
 * comment and the trailing bytes. Put16 and Put32 write the fields, and RawDeflate packs the items
 * that ask for it. Claimed sizes change the size fields alone, so offsets and the CRC stay true.
 * An empty item list gives just the end record.
 */
#pragma once
// Builds zip archives byte by byte for the extraction tests, including the
// malformed kinds no ordinary tool writes: lying size fields, hostile names,
// long comments and trailing bytes.

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace test {

struct ZipItem {
  std::string name;
  std::string data;
  bool deflate = true;
  // Size fields as written to the directory; -1: the true ones.
  int64_t claimedCompressed = -1;
  int64_t claimedUncompressed = -1;
  // Sizes written as 0xFFFFFFFF, the (claimed) ones in a zip64 extra field.
  bool zip64 = false;
};

// Negative window bits leave out the zlib header and checksum, because zip method 8 holds a bare
// deflate stream. The buffer is sized from deflateBound so that one Z_FINISH call can end the
// stream; any other result throws.
inline std::string RawDeflate(const std::string& data) {
  z_stream s{};
  if (deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
  std::string out(deflateBound(&s, data.size()) + 64, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  if (deflate(&s, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// Low byte first, as zip fields are stored; bits above 16 are dropped, so a length of 65537 is
// written as 1.
inline void Put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}
inline void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

inline std::string BuildZip(const std::vector<ZipItem>& items, const std::string& comment = "",
                            const std::string& trailing = "") {
  std::string out;
  std::string directory;
  for (const ZipItem& item : items) {
    const std::string payload = item.deflate ? RawDeflate(item.data) : item.data;
    // Taken over the unpacked data, so it still matches when the sizes are falsified.
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(item.data.data()), static_cast<uInt>(item.data.size())));
    // Zero counts as a claim; a negative value selects the true size.
    const uint64_t compressed64 = item.claimedCompressed >= 0 ? item.claimedCompressed : payload.size();
    const uint64_t uncompressed64 = item.claimedUncompressed >= 0 ? item.claimedUncompressed : item.data.size();
    const uint32_t compressed = item.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(compressed64);
    const uint32_t uncompressed = item.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(uncompressed64);
    std::string extra;
    // Zip64 fixes this order: uncompressed size first, then compressed, 16 bytes after the 4-byte
    // field header.
    if (item.zip64) {
      Put16(extra, 0x0001);
      Put16(extra, 16);
      Put32(extra, static_cast<uint32_t>(uncompressed64));
      Put32(extra, static_cast<uint32_t>(uncompressed64 >> 32));
      Put32(extra, static_cast<uint32_t>(compressed64));
      Put32(extra, static_cast<uint32_t>(compressed64 >> 32));
    }
    // Must be read before the local header is appended, since the directory entry points at that
    // header's signature.
    const uint32_t offset = static_cast<uint32_t>(out.size());
    Put32(out, 0x04034b50);
    Put16(out, 20);
    Put16(out, 0);
    Put16(out, item.deflate ? 8 : 0);
    Put32(out, 0);
    Put32(out, crc);
    Put32(out, compressed);
    Put32(out, uncompressed);
    Put16(out, static_cast<uint32_t>(item.name.size()));
    Put16(out, static_cast<uint32_t>(extra.size()));
    out += item.name;
    out += extra;
    out += payload;

    Put32(directory, 0x02014b50);
    Put16(directory, 20);
    Put16(directory, 20);
    Put16(directory, 0);
    Put16(directory, item.deflate ? 8 : 0);
    Put32(directory, 0);
    Put32(directory, crc);
    Put32(directory, compressed);
    Put32(directory, uncompressed);
    Put16(directory, static_cast<uint32_t>(item.name.size()));
    Put16(directory, static_cast<uint32_t>(extra.size()));
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    Put32(directory, 0);
    Put32(directory, offset);
    directory += item.name;
    directory += extra;
  }
  const uint32_t directoryOffset = static_cast<uint32_t>(out.size());
  out += directory;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(items.size()));
  Put16(out, static_cast<uint32_t>(items.size()));
  Put32(out, static_cast<uint32_t>(directory.size()));
  Put32(out, directoryOffset);
  // Counts the comment but not the trailing bytes, so the archive then continues past its declared
  // end.
  Put16(out, static_cast<uint32_t>(comment.size()));
  out += comment;
  out += trailing;
  return out;
}

}  // namespace test
