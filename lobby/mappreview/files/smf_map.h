#pragma once
// One Spring engine map as the preview needs it: the .smf header, heightmap,
// minimap, tile-file references and tile index map, and the water settings
// of its mapinfo.lua or .smd. Plain file reading and pixel work, no OpenGL:
// it runs on a job worker.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace palvestrine {

class MapFile;

struct SmtFileRef {
  std::string name;
  int tileCount = 0;
};

class SmfMap {
 public:
  // Largest .smf opened.
  static constexpr uint64_t kMaxSmfBytes = 512ull << 20;
  // Tiles compose the terrain only of a map of at most this many squares a
  // side (BuildTileTexture).
  static constexpr int kMaxTileSquares = 2048;
  // Largest .smt opened, and the most the tile files of one map take
  // together: such a map names at most 512x512 tiles of 680 bytes (170 MiB).
  static constexpr uint64_t kMaxSmtBytes = 256ull << 20;
  // Largest mapinfo.lua or .smd read for the water settings.
  static constexpr uint64_t kMaxSettingsBytes = 4ull << 20;
  static constexpr int kMinimapSize = 1024;
  // Heights beyond this (or not finite) are refused: the terrain would not
  // draw.
  static constexpr float kMaxAbsHeight = 1.0e6f;

  // Empties the record, then reads the map, a section at a time. False only
  // when the map cannot be used at all (`message` says why); notes about the
  // minimap or the tile table leave it true. Without `readHeights` the
  // heights are checked to be there but not read: ReadHeightSamples reads
  // the rows and columns wanted.
  bool Load(const std::string& smfPath, bool readHeights = true);
  // The raw samples where the given rows (0..height) cross the given columns
  // (0..width), row after row, from the file Load read; false (`out` empty)
  // when they cannot all be read. A row is read whole and thinned at once, so
  // only one full row is held at a time.
  bool ReadHeightSamples(const std::vector<int>& rows, const std::vector<int>& columns,
                         std::vector<uint16_t>& out) const;
  void Clear();
  // The full-detail terrain texture from the tile files (at most 4096 texels
  // a side); false when it cannot be composed (the caller falls back to the
  // minimap).
  bool BuildTileTexture(std::vector<uint8_t>& pixels, int& textureWidth, int& textureHeight) const;

  bool loaded = false;
  std::string path;
  std::string message;
  int width = 0;   // squares
  int height = 0;  // squares
  int squareSize = 8;
  int tileSize = 32;
  float minHeight = 0.0f;
  float maxHeight = 0.0f;
  bool water = false;
  // Raw samples, top row first: every heightStep-th of each row and column
  // and the last one, SampleColumns() x SampleRows(); after Load every
  // sample ((width+1)*(height+1)).
  std::vector<uint16_t> heights;
  int heightStep = 1;
  int SampleColumns() const { return width / heightStep + (width % heightStep ? 2 : 1); }
  int SampleRows() const { return height / heightStep + (height % heightStep ? 2 : 1); }
  bool HasHeights() const {
    return width > 0 && height > 0 && heights.size() == static_cast<size_t>(SampleColumns()) * SampleRows();
  }
  // The height at the corner (i, j) of the squares (0..width, 0..height)
  // from the kept sample nearest it; HasHeights() must hold.
  float HeightAt(int i, int j) const;
  // A raw sample as a height.
  float HeightOf(uint16_t sample) const {
    return static_cast<float>(sample) * ((maxHeight - minHeight) / 65535.0f) + minHeight;
  }
  // Keeps only every `step`-th sample of each row and column (and the
  // last), taken from `sample` (the raw sample at corner (i, j)), so that a
  // shown map holds a small grid instead of every sample.
  void KeepHeightGrid(int step, const std::function<uint16_t(int i, int j)>& sample);
  // 1024x1024 RGBA, top row first, or empty.
  std::vector<uint8_t> minimap;
  std::vector<SmtFileRef> tileFiles;
  std::vector<int32_t> tileIndices;

 private:
  void ReadTileIndex(const MapFile& file, uint64_t tableOffset);
  uint64_t heightOffset_ = 0;
};

// Decodes a `width` x `height` DXT1 image at `offset` of `source` into RGBA;
// false (output untouched) when the blocks are not all there.
bool DecodeDxt1(const uint8_t* source, size_t sourceSize, size_t offset, int width, int height,
                std::vector<uint8_t>& rgba);

// The water settings of the map beside `smfPath`: mapinfo.lua in the folder
// above it, else the .smd of the same stem. True when one was read.
bool ReadMapInfoWater(const std::string& smfPath, bool& water, float& minHeight, float& maxHeight, bool& hasRange);

// The tile file names the map's table gives, in order, read without the
// rest of the map; empty when the file is no map, names none, or is a map
// too large for its tiles to be composed.
std::vector<std::string> ReadSmfTileFileNames(const std::string& smfPath);

// Key lookups in settings text (both compared lower-cased). A flag is the
// word true or false right after the '=' that follows the key.
bool FindBoolAfterKey(const std::string& text, const std::string& key);
bool FindNumberAfterKey(const std::string& text, const std::string& key, float& value);

}  // namespace palvestrine
