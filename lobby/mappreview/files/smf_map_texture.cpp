/*
 * Builds the map's ground picture, four bytes a pixel, from the tile files it names. The files are
 * opened in table order and each takes the next run of tile numbers; each cell of the map's index
 * is then traced to its file, decoded and copied, shrunk by a whole factor if the map is large. It
 * needs a loaded map with its tile index. One missing file or unknown tile number fails the whole
 * picture, leaving it empty with zero sizes.
 */
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "framework/core/ascii_text.h"
#include "lobby/mappreview/files/map_file.h"
#include "lobby/mappreview/files/smf_map.h"

namespace palvestrine {
namespace {

constexpr int kTexelsPerSquare = 8;
constexpr int kMaxTextureSide = 4096;
constexpr uint64_t kSmtHeaderSize = 32;
constexpr uint64_t kSmtRecordSize = 680;
// A 32 x 32 tile at half a byte a pixel; the rest of its 680-byte record is not read.
constexpr size_t kTileDxtBytes = 512;

// A tile file named by the map is opened only as a plain name in the map's
// own folder: the name comes from the file and must not reach elsewhere.
// Windows map makers do not mind case, so a name that differs only in case
// from a file in the folder still finds it.
bool OpenTileFile(const std::filesystem::path& folder, const std::string& reference, MapFile& file) {
  // Either kind of slash counts, so "tiles\a.smt" and "tiles/a.smt" both become "a.smt".
  const size_t slash = reference.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? reference : reference.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  if (file.Open((folder / name).string(), SmfMap::kMaxSmtBytes, nullptr)) return true;
  std::error_code ec;
  const std::string key = AsciiLower(name);
  // The error code forms are used so that an unreadable folder ends the search without throwing.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (AsciiLower(it->path().filename().string()) == key)
      return file.Open(it->path().string(), SmfMap::kMaxSmtBytes, nullptr);
  }
  return false;
}

// An open tile file and the map-wide tile numbers it holds, from `first` up to but not including
// `first + count`.
struct TileSource {
  MapFile file;
  int64_t first = 0;
  int64_t count = 0;
};

}  // namespace

bool SmfMap::BuildTileTexture(std::vector<uint8_t>& pixels, int& textureWidth, int& textureHeight) const {
  pixels.clear();
  textureWidth = textureHeight = 0;
  if (!loaded || tileFiles.empty() || tileIndices.empty() || width < 1 || height < 1 || width > kMaxTileSquares ||
      height > kMaxTileSquares)
    return false;

  const int sourceW = kTexelsPerSquare * width;
  const int sourceH = kTexelsPerSquare * height;
  // Rounded up so the longer side fits: 8192 texels give 2, and 4096 or fewer give 1.
  const int f = (std::max(sourceW, sourceH) + kMaxTextureSide - 1) / kMaxTextureSide;
  const int outW = (sourceW + f - 1) / f;
  const int outH = (sourceH + f - 1) / f;
  const size_t tilesX = (static_cast<size_t>(width) + 3) / 4;
  const size_t tilesY = (static_cast<size_t>(height) + 3) / 4;
  if (tileIndices.size() < tilesX * tilesY) return false;

  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::vector<TileSource> sources;
  int64_t first = 0;
  for (const SmtFileRef& ref : tileFiles) {
    TileSource source;
    if (!OpenTileFile(folder, ref.name, source.file)) return false;
    char header[kSmtHeaderSize];
    if (!source.file.ReadAt(0, header, sizeof header) || std::memcmp(header, "spring tilefile", 15) != 0) return false;
    int32_t fields[4];
    std::memcpy(fields, header + 16, sizeof fields);
    const int32_t version = fields[0], count = fields[1], size = fields[2], compression = fields[3];
    // The file may hold more tiles than the map claims from it, but not fewer.
    if (version != 1 || count < ref.tileCount || size != 32 || compression != 1) return false;
    if (source.file.Size() < kSmtHeaderSize + kSmtRecordSize * static_cast<uint64_t>(ref.tileCount)) return false;
    // With counts 100 and 50, the first file takes numbers 0 to 99 and the second 100 to 149.
    source.first = first;
    source.count = ref.tileCount;
    first += ref.tileCount;
    sources.push_back(std::move(source));
  }

  pixels.assign(static_cast<size_t>(outW) * outH * 4, 0);
  uint8_t dxt[kTileDxtBytes];
  std::vector<uint8_t> tile;
  for (size_t row = 0; row < tilesY; ++row) {
    for (size_t column = 0; column < tilesX; ++column) {
      const int64_t number = tileIndices[row * tilesX + column];
      const TileSource* source = nullptr;
      for (const TileSource& s : sources) {
        if (number >= s.first && number < s.first + s.count) {
          source = &s;
          break;
        }
      }
      // A negative number or one past the last file matches no source and ends the build.
      if (!source ||
          !source->file.ReadAt(kSmtHeaderSize + kSmtRecordSize * static_cast<uint64_t>(number - source->first), dxt,
                               sizeof dxt) ||
          !DecodeDxt1(dxt, sizeof dxt, 0, 32, 32, tile)) {
        pixels.clear();
        return false;
      }
      for (int k = 0; k < 32; ++k) {
        const int y = static_cast<int>(row) * 32 + k;
        // Tiles at the far edges can overhang: 10 squares are 80 texels but 3 tiles are 96, so the
        // last 16 are dropped.
        if (y >= sourceH) break;
        for (int l = 0; l < 32; ++l) {
          const int x = static_cast<int>(column) * 32 + l;
          if (x >= sourceW) break;
          // When shrinking, several texels land on one output pixel and the last one copied stays;
          // nothing is averaged.
          std::memcpy(&pixels[(static_cast<size_t>(y / f) * outW + x / f) * 4], &tile[(k * 32 + l) * 4], 4);
        }
      }
    }
  }
  textureWidth = outW;
  textureHeight = outH;
  return true;
}

}  // namespace palvestrine
