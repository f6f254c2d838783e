/*
 * Lays out headers, tables and DXT1 blocks in byte strings, which the tests then write to disk or
 * damage first. BuildSmf starts from an 84-byte zeroed header, appends the sections one after
 * another and stores the start of each in the header just before appending it. A section left out
 * of the SmfRecipe keeps offset 0. BuildSmt makes the matching tile file, whose count should cover
 * what the map's tile table claims.
 */
#pragma once
// Small synthetic .smf and .smt files for the map reader tests.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test {

// Grows s with zeros if the field ends past it, otherwise overwrites in place, so passing s.size()
// as the offset appends.
inline void PutI32(std::string& s, size_t at, int32_t v) {
  if (s.size() < at + 4) s.resize(at + 4, '\0');
  std::memcpy(&s[at], &v, 4);
}
inline void PutF32(std::string& s, size_t at, float v) {
  if (s.size() < at + 4) s.resize(at + 4, '\0');
  std::memcpy(&s[at], &v, 4);
}

// One DXT1 block: two RGB565 colours and 16 two-bit indices.
inline std::string Dxt1Block(uint16_t c0, uint16_t c1, uint32_t bits) {
  std::string b(8, '\0');
  std::memcpy(&b[0], &c0, 2);
  std::memcpy(&b[2], &c1, 2);
  std::memcpy(&b[4], &bits, 4);
  return b;
}

struct SmfRecipe {
  int width = 16;  // squares
  int height = 16;
  int squareSize = 8;
  float minHeight = -50;
  float maxHeight = 250;
  int version = 1;
  bool minimap = true;
  uint16_t minimapColour = 0xF800;  // red
  // Tile files named in the map; every tile position uses tile 0.
  std::vector<std::pair<std::string, int>> tileFiles = {{"tiles.smt", 1}};
  // Raw sample of grid point (i, j).
  uint16_t (*sample)(int i, int j) = [](int i, int j) { return static_cast<uint16_t>(i * 100 + j); };
};

inline std::string BuildSmf(const SmfRecipe& recipe) {
  std::string s(84, '\0');
  std::memcpy(&s[0], "spring map file", 16);
  PutI32(s, 16, recipe.version);
  PutI32(s, 24, recipe.width);
  PutI32(s, 28, recipe.height);
  PutI32(s, 32, recipe.squareSize);
  PutI32(s, 36, 8);
  PutI32(s, 40, 32);
  PutF32(s, 44, recipe.minHeight);
  PutF32(s, 48, recipe.maxHeight);
  PutI32(s, 52, static_cast<int32_t>(s.size()));
  for (int j = 0; j <= recipe.height; ++j) {
    for (int i = 0; i <= recipe.width; ++i) {
      // Row by row, with one more point than squares each way: 16 by 16 squares give 17 * 17
      // samples of two bytes, low byte first.
      const uint16_t v = recipe.sample(i, j);
      s.push_back(static_cast<char>(v & 0xff));
      s.push_back(static_cast<char>(v >> 8));
    }
  }
  if (!recipe.tileFiles.empty()) {
    PutI32(s, 60, static_cast<int32_t>(s.size()));
    std::string t;
    PutI32(t, 0, static_cast<int32_t>(recipe.tileFiles.size()));
    int32_t total = 0;
    for (const auto& [name, count] : recipe.tileFiles) total += count;
    PutI32(t, 4, total);
    for (const auto& [name, count] : recipe.tileFiles) {
      PutI32(t, t.size(), count);
      t += name;
      t.push_back('\0');
    }
    // One index per 4 by 4 squares, rounded up: 13 by 7 squares need 4 * 2 = 8.
    const size_t tiles = static_cast<size_t>((recipe.width + 3) / 4) * ((recipe.height + 3) / 4);
    for (size_t i = 0; i < tiles; ++i) PutI32(t, t.size(), 0);
    s += t;
  }
  if (recipe.minimap) {
    PutI32(s, 64, static_cast<int32_t>(s.size()));
    const std::string block = Dxt1Block(recipe.minimapColour, recipe.minimapColour, 0);
    for (int i = 0; i < 256 * 256; ++i) s += block;
  }
  return s;
}

// A tile file of `count` tiles, all of one RGB565 colour.
inline std::string BuildSmt(int count, uint16_t colour = 0x07E0, int version = 1) {
  std::string s(32, '\0');
  std::memcpy(&s[0], "spring tilefile", 16);
  PutI32(s, 16, version);
  PutI32(s, 20, count);
  PutI32(s, 24, 32);
  PutI32(s, 28, 1);
  std::string record;
  for (int i = 0; i < 64; ++i) record += Dxt1Block(colour, colour, 0);
  // The 64 blocks fill 512 bytes, a 32 by 32 texel picture; the rest of the record stays zero.
  record.resize(680, '\0');
  for (int i = 0; i < count; ++i) s += record;
  return s;
}

}  // namespace test
