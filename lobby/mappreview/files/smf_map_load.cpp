/*
 * Loads a Spring SMF map section by section: the fixed header, the height samples when asked for,
 * the minimap, the tile index and last the water settings kept beside the map. A bad header,
 * heightmap or height range fails the load, while a bad minimap or tile table leaves that part
 * empty or incomplete and the load goes on. Load resets the object first, and the `path` and
 * `heightOffset_` it leaves behind let ReadHeightSamples reopen the file later for chosen rows. A
 * separate function reads just the tile file names, without building a map.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "lobby/mappreview/files/map_file.h"
#include "lobby/mappreview/files/smf_map.h"

namespace palvestrine {
namespace {

constexpr size_t kHeaderSize = 84;
// At this limit a map has 16385 x 16385 samples, about 268 million, so the sizes worked out in 64
// bits in Load cannot overflow.
constexpr int kMaxSquares = 16384;
constexpr int32_t kMaxTileFiles = 1024;

// Out of range reads give 0, so a caller that must tell a missing field from a zero one has to
// check the size itself. The bytes are joined from the highest down: 2C 01 00 00 gives 0x12C,
// which is 300.
int32_t ReadI32(const std::vector<uint8_t>& bytes, size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < 4) return 0;
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | bytes[offset + i];
  return static_cast<int32_t>(v);
}

float ReadF32(const std::vector<uint8_t>& bytes, size_t offset) {
  const uint32_t bits = static_cast<uint32_t>(ReadI32(bytes, offset));
  float v = 0;
  std::memcpy(&v, &bits, 4);
  return v;
}

// The table holds at most kMaxTileFiles names; no name a file system takes
// is longer than this.
constexpr uint64_t kMaxTileTableBytes = 8 + static_cast<uint64_t>(kMaxTileFiles) * (4 + 4096);

// Samples read straight into memory, stored little-endian in the file.
void LittleEndianSamples(uint16_t* samples, size_t count) {
  // Both bytes are read before the sample is overwritten, so the conversion can run in place.
  // Bytes 34 12 become 0x1234 whatever the host's byte order.
  for (size_t i = 0; i < count; ++i) {
    const auto* b = reinterpret_cast<const uint8_t*>(samples + i);
    samples[i] = static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
}

constexpr const char* kHeightRangeMessage =
    "Unsupported map: its height range is not a pair of finite heights within a million units";

// Finite, within kMaxAbsHeight: the terrain's scale (hi - lo) stays finite.
bool UsableHeightRange(float lo, float hi) {
  return std::isfinite(lo) && std::isfinite(hi) && std::fabs(lo) <= SmfMap::kMaxAbsHeight &&
         std::fabs(hi) <= SmfMap::kMaxAbsHeight;
}

// The tile-file table at `start`: each file's tile count and name. True
// when it is whole; `pos` is then just past it (where the tile indices
// begin). Otherwise `message` says why, and the names read so far are kept.
bool ReadTileFileTable(const std::vector<uint8_t>& bytes, size_t start, std::vector<SmtFileRef>& tileFiles, size_t& pos,
                       std::string& message) {
  const int32_t count = ReadI32(bytes, start);
  // ReadI32 gives 0 for a buffer that is too short, which would look like an empty table, so the
  // size is tested here as well.
  if (start > bytes.size() || bytes.size() - start < 8 || count < 0 || count > kMaxTileFiles) {
    message = "Unsupported SMF tile-file table";
    return false;
  }
  // Steps over the count and the four bytes after it, which are not used.
  pos = start + 8;
  for (int32_t i = 0; i < count; ++i) {
    // `pos` never passes the end of the buffer, since it is clamped below, so this subtraction
    // cannot wrap.
    if (bytes.size() - pos < 4) {
      message = "Truncated SMF tile-file reference";
      return false;
    }
    SmtFileRef ref;
    // A negative count becomes 0, so the tile number ranges BuildTileTexture adds up never run
    // backwards.
    ref.tileCount = std::max(0, ReadI32(bytes, pos));
    pos += 4;
    const auto nameEnd = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end(), uint8_t{0});
    ref.name.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos), nameEnd);
    // A name without a closing zero puts `pos` at the end of the buffer. ReadTileIndex relies on
    // this to notice a table cut off by its size cap.
    pos = nameEnd == bytes.end() ? bytes.size() : static_cast<size_t>(nameEnd - bytes.begin()) + 1;
    tileFiles.push_back(std::move(ref));
  }
  return true;
}

}  // namespace

// Takes the nearest kept sample, without blending. With heightStep 4, i = 5 gives (5 + 2) / 4 = 1
// and i = 6 gives 2; the far edge is clamped to the last column or row. `heights` must be filled
// first: Load leaves it empty when readHeights is false.
float SmfMap::HeightAt(int i, int j) const {
  const int columns = SampleColumns();
  const int c = std::min((i + heightStep / 2) / heightStep, columns - 1);
  const int r = std::min((j + heightStep / 2) / heightStep, SampleRows() - 1);
  return HeightOf(heights[static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(c)]);
}

// Replaces the height grid with one sample every `step` squares, stored row by row. The new grid
// is built aside, so `sample` may still read the old `heights`, but not through HeightAt, because
// heightStep already holds the new step.
void SmfMap::KeepHeightGrid(int step, const std::function<uint16_t(int i, int j)>& sample) {
  std::vector<uint16_t> kept;
  heightStep = std::max(step, 1);
  const int columns = SampleColumns();
  const int rows = SampleRows();
  kept.reserve(static_cast<size_t>(columns) * static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    // The last row and column are pulled back to the map's edge: with height 10 and step 4, row 3
    // is taken at 10 and not at 12.
    const int j = std::min(r * heightStep, height);
    for (int c = 0; c < columns; ++c) kept.push_back(sample(std::min(c * heightStep, width), j));
  }
  heights = std::move(kept);
}

void SmfMap::Clear() {
  loaded = false;
  water = false;
  path.clear();
  message.clear();
  width = height = 0;
  squareSize = 8;
  tileSize = 32;
  minHeight = maxHeight = 0.0f;
  heights.clear();
  heightStep = 1;
  heightOffset_ = 0;
  minimap.clear();
  tileFiles.clear();
  tileIndices.clear();
}

// After a failure, fields read before it may still be set, so go by the result or `loaded`, not by
// width or heights. After a success `message` may still hold a note about the minimap or tile
// table.
bool SmfMap::Load(const std::string& smfPath, bool readHeights) {
  Clear();
  // Read a section at a time: a huge map's file is hundreds of megabytes,
  // and only its heights are needed in full (or not at all).
  MapFile file;
  std::vector<uint8_t> bytes(kHeaderSize);
  std::string why;
  if (!file.Open(smfPath, kMaxSmfBytes, &why)) {
    message = "Unable to open SMF map: " + why;
    return false;
  }
  // A file shorter than the header fails here, so the field reads below stay inside the buffer.
  if (!file.ReadAt(0, bytes.data(), bytes.size()) || std::memcmp(bytes.data(), "spring map file", 15) != 0) {
    message = "Unsupported map: expected classic Spring SMF header";
    return false;
  }
  const uint64_t fileSize = file.Size();

  float lo = ReadF32(bytes, 44);
  float hi = ReadF32(bytes, 48);
  // NaN heights would poison every later comparison.
  if (!UsableHeightRange(lo, hi)) {
    message = kHeightRangeMessage;
    return false;
  }
  // A reversed range is accepted: 200 and -50 become -50 and 200.
  if (lo > hi) std::swap(lo, hi);
  minHeight = lo;
  maxHeight = hi;

  const int32_t version = ReadI32(bytes, 16);
  // Read as unsigned, a negative size turns huge (-1 becomes 4294967295) and fails the upper limit
  // below.
  const uint32_t w = static_cast<uint32_t>(ReadI32(bytes, 24));
  const uint32_t h = static_cast<uint32_t>(ReadI32(bytes, 28));
  const int32_t square = ReadI32(bytes, 32);
  if (square <= 0 || (version != 1 && version != 2) || w < 1 || w > kMaxSquares || h < 1 || h > kMaxSquares) {
    message = "Unsupported or invalid SMF dimensions/version";
    return false;
  }
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  squareSize = square;
  const int32_t tile = ReadI32(bytes, 40);
  tileSize = tile < 2 ? 1 : tile;

  const int64_t heightOffset = ReadI32(bytes, 52);
  // Samples sit on square corners, so there is one more than the squares each way: a 2 x 2 map has
  // 9 samples, 18 bytes.
  const uint64_t samples = static_cast<uint64_t>(width + 1) * static_cast<uint64_t>(height + 1);
  // The offset is compared with the file size before the subtraction, which would otherwise wrap.
  if (heightOffset < 0 || static_cast<uint64_t>(heightOffset) > fileSize ||
      fileSize - static_cast<uint64_t>(heightOffset) < samples * 2) {
    message = "Missing or truncated SMF heightmap";
    return false;
  }
  // Kept even when the heights are not read now, as ReadHeightSamples seeks from it.
  heightOffset_ = static_cast<uint64_t>(heightOffset);
  if (readHeights) {
    heights.resize(samples);
    if (!file.ReadAt(heightOffset_, heights.data(), samples * 2)) {
      heights.clear();
      message = "Missing or truncated SMF heightmap";
      return false;
    }
    LittleEndianSamples(heights.data(), heights.size());
  }

  const int32_t minimapOffset = ReadI32(bytes, 64);
  if (minimapOffset > 0) {
    // DXT1 packs 4 x 4 pixels into 8 bytes, half a byte a pixel.
    constexpr size_t kMinimapBytes = static_cast<size_t>(kMinimapSize) * kMinimapSize / 2;
    std::vector<uint8_t> blocks(kMinimapBytes);
    if (!file.ReadAt(static_cast<uint64_t>(minimapOffset), blocks.data(), blocks.size()) ||
        !DecodeDxt1(blocks.data(), blocks.size(), 0, kMinimapSize, kMinimapSize, minimap)) {
      minimap.clear();
      message = "SMF minimap is missing or not classic DXT1; terrain will use a fallback colour";
    }
  }

  const int32_t tileOffset = ReadI32(bytes, 60);
  if (tileOffset > 0) ReadTileIndex(file, static_cast<uint64_t>(tileOffset));

  path = smfPath;
  bool settingsWater = false;
  float rangeMin = 0.0f;
  float rangeMax = 0.0f;
  bool hasRange = false;
  if (ReadMapInfoWater(smfPath, settingsWater, rangeMin, rangeMax, hasRange)) {
    // A range from the map's settings overrides the header's. An unusable one fails the whole
    // load, though the header's range was good.
    if (hasRange) {
      if (!UsableHeightRange(rangeMin, rangeMax)) {
        message = kHeightRangeMessage;
        heights.clear();
        return false;
      }
      minHeight = std::min(rangeMin, rangeMax);
      maxHeight = std::max(rangeMin, rangeMax);
    }
    // Water shows only where the ground crosses zero: -50 to 200 can have it, 10 to 200 cannot.
    water = minHeight < 0.0f && settingsWater && maxHeight > 0.0f;
  }
  loaded = true;
  return true;
}

// Reads a capped slice of the file for the names, then the indices straight from where the names
// end. On an early return tileIndices stays empty, while names already read are kept.
void SmfMap::ReadTileIndex(const MapFile& file, uint64_t tableOffset) {
  if (tableOffset >= file.Size()) {
    message = "Unsupported SMF tile-file table";
    return;
  }
  const uint64_t rest = file.Size() - tableOffset;
  std::vector<uint8_t> table(std::min<uint64_t>(rest, kMaxTileTableBytes));
  size_t pos = 0;
  if (!file.ReadAt(tableOffset, table.data(), table.size()) || !ReadTileFileTable(table, 0, tileFiles, pos, message))
    return;
  // A name running past the most a table may take leaves no place where the
  // indices would begin.
  if (pos >= table.size() && table.size() < rest) return;
  // One index covers 4 x 4 squares, rounded up: a width of 10 needs 3 columns.
  const size_t indexCount = ((static_cast<size_t>(width) + 3) / 4) * ((static_cast<size_t>(height) + 3) / 4);
  // `pos` is at most the slice's size, which is at most `rest`, so this cannot wrap.
  if ((rest - pos) / 4 < indexCount) return;
  tileIndices.resize(indexCount);
  if (!file.ReadAt(tableOffset + pos, tileIndices.data(), indexCount * 4)) {
    tileIndices.clear();
    return;
  }
  for (int32_t& index : tileIndices) {
    const auto* b = reinterpret_cast<const uint8_t*>(&index);
    index = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                 static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
  }
}

// Fills `out` with raw samples row by row, in the order asked for, repeats included. It holds one
// full row in memory at a time, and leaves `out` empty on failure.
bool SmfMap::ReadHeightSamples(const std::vector<int>& rows, const std::vector<int>& columns,
                               std::vector<uint16_t>& out) const {
  out.clear();
  if (!loaded || width <= 0 || height <= 0) return false;
  for (const int i : columns)
    if (i < 0 || i > width) return false;
  const size_t rowSamples = static_cast<size_t>(width) + 1;
  MapFile file;
  if (!file.Open(path, kMaxSmfBytes, nullptr)) return false;
  std::vector<uint16_t> row(rowSamples);
  out.reserve(rows.size() * columns.size());
  for (const int j : rows) {
    // With width 4 a row is 5 samples, so row 2 starts 2 * 5 * 2 = 20 bytes past heightOffset_.
    if (j < 0 || j > height ||
        !file.ReadAt(heightOffset_ + static_cast<uint64_t>(j) * rowSamples * 2, row.data(), rowSamples * 2)) {
      out.clear();
      return false;
    }
    LittleEndianSamples(row.data(), row.size());
    for (const int i : columns) out.push_back(row[static_cast<size_t>(i)]);
  }
  return true;
}

std::vector<std::string> ReadSmfTileFileNames(const std::string& smfPath) {
  std::vector<std::string> names;
  MapFile file;
  std::vector<uint8_t> header(kHeaderSize);
  if (!file.Open(smfPath, SmfMap::kMaxSmfBytes, nullptr) || !file.ReadAt(0, header.data(), header.size()) ||
      std::memcmp(header.data(), "spring map file", 15) != 0)
    return names;
  const int32_t w = ReadI32(header, 24);
  const int32_t h = ReadI32(header, 28);
  if (w < 1 || w > SmfMap::kMaxTileSquares || h < 1 || h > SmfMap::kMaxTileSquares) return names;
  const int32_t tileOffset = ReadI32(header, 60);
  if (tileOffset <= 0 || static_cast<uint64_t>(tileOffset) >= file.Size()) return names;
  std::vector<uint8_t> table(std::min<uint64_t>(file.Size() - static_cast<uint64_t>(tileOffset), kMaxTileTableBytes));
  if (!file.ReadAt(static_cast<uint64_t>(tileOffset), table.data(), table.size())) return names;
  std::vector<SmtFileRef> refs;
  size_t pos = 0;
  std::string message;
  // The result is ignored on purpose: names read before a break in the table are still returned.
  ReadTileFileTable(table, 0, refs, pos, message);
  for (SmtFileRef& ref : refs) names.push_back(std::move(ref.name));
  return names;
}

}  // namespace palvestrine
