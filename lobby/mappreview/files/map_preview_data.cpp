#include "lobby/mappreview/files/map_preview_data.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace palvestrine {
namespace {

constexpr int kMaxCells = 257;
constexpr uint64_t kMaxIndices = 2147483647ull;

}  // namespace

MapPreviewData LoadMapPreviewData(const std::string& smfPath, bool useTiles) {
  MapPreviewData data;
  SmfMap& map = data.map;
  // The heights are read a row at a time below: only the mesh's rows, never
  // the whole (on a huge map, hundreds of megabytes of) samples.
  if (!map.Load(smfPath, false)) {
    data.error = map.message;
    return data;
  }
  const int w = map.width;
  const int h = map.height;
  if (w <= 0 || h <= 0) {
    data.error = "Invalid Spring heightmap";
    return data;
  }

  const int s = (std::max(w + 1, h + 1) + kMaxCells - 1) / kMaxCells;
  const int cx = (w + s - 1) / s;
  const int cz = (h + s - 1) / s;
  const uint64_t indexCount = static_cast<uint64_t>(cx) * cz * 6;
  if (indexCount > kMaxIndices) {
    data.error = "Spring map mesh exceeds GL index limit";
    return data;
  }
  // The mesh reads every s-th row and column, the last one, and for the
  // last one's normals the one s before it: on a huge map a small share of
  // each row, so only those samples are kept as the rows are read.
  auto grid = [s](int last, int cells) {
    std::vector<int> at;
    for (int k = 0; k <= cells; ++k) at.push_back(std::min(k * s, last));
    at.push_back(std::max(last - s, 0));
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    return at;
  };
  const std::vector<int> rows = grid(h, cz);
  const std::vector<int> columns = grid(w, cx);
  std::vector<uint16_t> samples;
  if (!map.ReadHeightSamples(rows, columns, samples)) {
    data.error = "Missing or truncated SMF heightmap";
    return data;
  }
  std::vector<int> rowAt(static_cast<size_t>(h) + 1, -1);
  for (size_t k = 0; k < rows.size(); ++k) rowAt[static_cast<size_t>(rows[k])] = static_cast<int>(k);
  std::vector<int> columnAt(static_cast<size_t>(w) + 1, -1);
  for (size_t k = 0; k < columns.size(); ++k) columnAt[static_cast<size_t>(columns[k])] = static_cast<int>(k);
  auto raw = [&](int i, int j) {
    return samples[static_cast<size_t>(rowAt[static_cast<size_t>(j)]) * columns.size() +
                   static_cast<size_t>(columnAt[static_cast<size_t>(i)])];
  };
  auto height = [&](int i, int j) { return map.HeightOf(raw(i, j)); };
  const float sq = static_cast<float>(map.squareSize);

  data.vertices.reserve(static_cast<size_t>(cx + 1) * (cz + 1) * 8);
  for (int r = 0; r <= cz; ++r) {
    const int j = std::min(r * s, h);
    for (int c = 0; c <= cx; ++c) {
      const int i = std::min(c * s, w);
      const float dx = height(std::min(i + s, w), j) - height(std::max(i - s, 0), j);
      const float dz = height(i, std::min(j + s, h)) - height(i, std::max(j - s, 0));
      const float ny = 2.0f * static_cast<float>(s) * sq;
      const float length = std::sqrt(dx * dx + ny * ny + dz * dz);
      const float v[8] = {(static_cast<float>(i) - static_cast<float>(w) / 2.0f) * sq,
                          height(i, j),
                          (static_cast<float>(j) - static_cast<float>(h) / 2.0f) * sq,
                          -dx / length,
                          ny / length,
                          -dz / length,
                          static_cast<float>(i) / static_cast<float>(w),
                          static_cast<float>(j) / static_cast<float>(h)};
      data.vertices.insert(data.vertices.end(), v, v + 8);
    }
  }
  data.indices.reserve(static_cast<size_t>(indexCount));
  const uint32_t n = static_cast<uint32_t>(cx + 1);
  for (int r = 0; r < cz; ++r) {
    for (int c = 0; c < cx; ++c) {
      const uint32_t a = static_cast<uint32_t>(r) * n + static_cast<uint32_t>(c);
      data.indices.insert(data.indices.end(), {a, a + n, a + 1, a + 1, a + n, a + n + 1});
    }
  }

  if (useTiles && map.BuildTileTexture(data.texturePixels, data.textureWidth, data.textureHeight)) {
    data.textureReady = true;
  } else if (!map.minimap.empty()) {
    data.texturePixels = map.minimap;
    data.textureWidth = data.textureHeight = SmfMap::kMinimapSize;
    data.textureReady = true;
  } else {
    data.texturePixels.clear();
  }
  // While shown, the map keeps only the mesh's own grid of heights.
  map.KeepHeightGrid(s, raw);
  // The viewer keeps what it draws from; the minimap copy is not needed twice.
  map.minimap.clear();
  map.minimap.shrink_to_fit();
  return data;
}

}  // namespace palvestrine
