/*
 * Unpacks DXT1 data, 8 bytes for each block of 4 by 4 pixels, into RGBA rows from the top down.
 * Each block gives two 16-bit colours, from which a palette of four is built, and a 2-bit palette
 * index per pixel.
 */
#include <cstring>

#include "lobby/mappreview/files/smf_map.h"

namespace palvestrine {

bool DecodeDxt1(const uint8_t* source, size_t sourceSize, size_t offset, int width, int height,
                std::vector<uint8_t>& rgba) {
  // The offset is checked first so that the subtraction below can't wrap. A false return leaves
  // rgba untouched.
  if (width <= 0 || height <= 0 || offset > sourceSize) return false;
  // Rounds up, as a partly used block is still stored whole: 5 by 4 pixels need 2 blocks, 16
  // bytes.
  const size_t blocksX = (static_cast<size_t>(width) + 3) / 4;
  const size_t blocksY = (static_cast<size_t>(height) + 3) / 4;
  const size_t needed = blocksX * blocksY * 8;
  if (sourceSize - offset < needed) return false;
  rgba.assign(static_cast<size_t>(width) * height * 4, 0);

  const uint8_t* block = source + offset;
  for (size_t by = 0; by < blocksY; ++by) {
    for (size_t bx = 0; bx < blocksX; ++bx, block += 8) {
      const unsigned c0 = block[0] | (block[1] << 8);
      const unsigned c1 = block[2] | (block[3] << 8);
      uint8_t palette[4][4];
      auto expand = [](unsigned c, uint8_t* out) {
        out[0] = static_cast<uint8_t>(((c >> 11) & 31) * 255 / 31);
        out[1] = static_cast<uint8_t>(((c >> 5) & 63) * 255 / 63);
        out[2] = static_cast<uint8_t>((c & 31) * 255 / 31);
        out[3] = 255;
      };
      expand(c0, palette[0]);
      expand(c1, palette[1]);
      // Always the four-colour form: map tiles carry no transparency.
      for (int ch = 0; ch < 3; ++ch) {
        // Channels of 255 and 0 give 170 here and 85 below.
        palette[2][ch] = static_cast<uint8_t>((2 * palette[0][ch] + palette[1][ch]) / 3);
        palette[3][ch] = static_cast<uint8_t>((palette[0][ch] + 2 * palette[1][ch]) / 3);
      }
      palette[2][3] = palette[3][3] = 255;
      const uint32_t bits = static_cast<uint32_t>(block[4]) | (static_cast<uint32_t>(block[5]) << 8) |
                            (static_cast<uint32_t>(block[6]) << 16) | (static_cast<uint32_t>(block[7]) << 24);
      for (int y = 0; y < 4; ++y) {
        const size_t py = by * 4 + y;
        // Rows and columns past the image edge are dropped, while the block pointer still moves on
        // by 8.
        if (py >= static_cast<size_t>(height)) break;
        for (int x = 0; x < 4; ++x) {
          const size_t px = bx * 4 + x;
          if (px >= static_cast<size_t>(width)) break;
          // Each row takes one byte, its leftmost pixel in the lowest bits: x = 1, y = 2 is read
          // at bit 18.
          const unsigned index = (bits >> (8 * y + 2 * x)) & 3;
          std::memcpy(&rgba[(py * width + px) * 4], palette[index], 4);
        }
      }
    }
  }
  return true;
}

}  // namespace palvestrine
