// Image files made here (PNG and JPEG by SDL_image, WEBP by Debian's cwebp)
// decoded to RGBA rows, and broken input refused with a message.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/render/image_decode.h"
#include "tests/support/read_file.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

namespace {

// 3 x 2 pixels, top row first: red, green, blue / white, half-transparent grey, black.
const std::vector<uint8_t> kPixels = {255, 0,   0,   255, 0,   255, 0,   255, 0, 0, 255, 255,
                                      255, 255, 255, 255, 128, 128, 128, 128, 0, 0, 0,   255};

// The caller frees the surface. Rows are copied one at a time because the pitch may exceed the 3 *
// 4 = 12 bytes a row holds.
SDL_Surface* MakeSurface() {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 3, 2, 32, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < 2; ++y) std::memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch, kPixels.data() + y * 12, 12);
  return s;
}

// The file lives only as long as the caller's directory. A failed save is reported with EXPECT,
// since ASSERT cannot be used in a function that returns a value.
std::string WritePng(const test::TempDir& dir) {
  const std::string path = (dir.path() / "image.png").string();
  SDL_Surface* s = MakeSurface();
  EXPECT_EQ(IMG_SavePNG(s, path.c_str()), 0) << SDL_GetError();
  SDL_FreeSurface(s);
  return path;
}

TEST(ImageDecodeTest, PngFileGivesExactRowsTopFirst) {
  test::TempDir dir;
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  std::string error;
  ASSERT_TRUE(LoadImageRGBA(WritePng(dir), pixels, w, h, &error)) << error;
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  // PNG is lossless, so the bytes must match exactly. The half-transparent grey also shows that
  // colours are not multiplied by alpha: it stays 128, 128, 128, 128.
  EXPECT_EQ(pixels, kPixels);
}

TEST(ImageDecodeTest, PngInMemoryMatchesTheFile) {
  test::TempDir dir;
  // Goes through the same encoded bytes as the file test, so a difference between the two can only
  // come from the way they are read in.
  const std::string bytes = test::ReadFile(WritePng(dir));
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  std::string error;
  ASSERT_TRUE(DecodeImageRGBA(bytes.data(), bytes.size(), pixels, w, h, &error)) << error;
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(pixels, kPixels);
}

TEST(ImageDecodeTest, WebpLosslessFromCwebp) {
  test::TempDir dir;
  const std::string png = WritePng(dir);
  const std::string webp = (dir.path() / "image.webp").string();
  // Lossless coding is what allows the exact comparison at the end, and -exact keeps the colour
  // values under transparent pixels from being altered.
  ASSERT_EQ(test::RunProgram({"/usr/bin/cwebp", "-quiet", "-lossless", "-exact", png, "-o", webp}), 0)
      << "cwebp (Debian package webp) must be installed";
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  std::string error;
  ASSERT_TRUE(LoadImageRGBA(webp, pixels, w, h, &error)) << error;
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(pixels, kPixels);
}

TEST(ImageDecodeTest, JpegIsOpaqueAndClose) {
  test::TempDir dir;
  // Flat 16 x 16 blocks keep JPEG's error small: top half orange, bottom half teal.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      uint8_t* p = static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4;
      // The colour changes between rows 7 and 8, so each half is flat and spans the full width.
      const uint8_t c[4] = {static_cast<uint8_t>(y < 8 ? 240 : 20), static_cast<uint8_t>(y < 8 ? 140 : 160),
                            static_cast<uint8_t>(y < 8 ? 20 : 150), 255};
      std::memcpy(p, c, 4);
    }
  const std::string path = (dir.path() / "image.jpg").string();
  ASSERT_EQ(IMG_SaveJPG(s, path.c_str(), 95), 0) << SDL_GetError();
  SDL_FreeSurface(s);

  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  std::string error;
  ASSERT_TRUE(LoadImageRGBA(path, pixels, w, h, &error)) << error;
  ASSERT_EQ(w, 16);
  ASSERT_EQ(h, 16);
  ASSERT_EQ(pixels.size(), 16u * 16u * 4u);
  // Samples are taken well away from the edge at row 8, where JPEG smears colours. Row 2, column 8
  // starts at byte (2 * 16 + 8) * 4 = 160, and row 13 at (13 * 16 + 8) * 4 = 864.
  const uint8_t* top = &pixels[(2 * 16 + 8) * 4];
  const uint8_t* bottom = &pixels[(13 * 16 + 8) * 4];
  EXPECT_NEAR(top[0], 240, 12);
  EXPECT_NEAR(top[1], 140, 12);
  EXPECT_NEAR(top[2], 20, 12);
  // JPEG stores no alpha, so the decoder has to fill it in as fully opaque.
  EXPECT_EQ(top[3], 255);
  EXPECT_NEAR(bottom[0], 20, 12);
  EXPECT_NEAR(bottom[1], 160, 12);
  EXPECT_NEAR(bottom[2], 150, 12);
}

TEST(ImageDecodeTest, OnePixelGivesFourBytes) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_RGBA32);
  const uint8_t c[4] = {1, 2, 3, 4};
  std::memcpy(s->pixels, c, 4);
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  // Passes no error pointer on the success path. The four different byte values would reveal
  // swapped channels.
  EXPECT_TRUE(ConvertSurfaceToRGBA(s, pixels, w, h, nullptr));
  SDL_FreeSurface(s);
  EXPECT_EQ(pixels, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
}

TEST(ImageDecodeTest, PaddedRowsComeOutTightlyPacked) {
  // 3 x 2 RGB pixels in rows of 16 bytes (9 used).
  std::vector<uint8_t> padded(32, 0xEE);
  const uint8_t rows[2][9] = {{10, 11, 12, 20, 21, 22, 30, 31, 32}, {40, 41, 42, 50, 51, 52, 60, 61, 62}};
  std::memcpy(padded.data(), rows[0], 9);
  std::memcpy(padded.data() + 16, rows[1], 9);
  // The surface uses the memory of `padded` instead of copying it, so the vector must outlive the
  // surface, and freeing the surface leaves the vector alone. Were the pitch of 16 ignored, the
  // second row would start at byte 9 and bring in the 0xEE padding.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(padded.data(), 3, 2, 24, 16, SDL_PIXELFORMAT_RGB24);
  ASSERT_NE(s, nullptr) << SDL_GetError();
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  std::string error;
  EXPECT_TRUE(ConvertSurfaceToRGBA(s, pixels, w, h, &error)) << error;
  SDL_FreeSurface(s);
  const std::vector<uint8_t> expect = {10, 11, 12, 255, 20, 21, 22, 255, 30, 31, 32, 255,
                                       40, 41, 42, 255, 50, 51, 52, 255, 60, 61, 62, 255};
  EXPECT_EQ(pixels, expect);
}

// Bad input: false, a message, and the caller's buffers as they were.
TEST(ImageDecodeTest, BrokenInputIsRefusedAndLeavesOutputAlone) {
  test::TempDir dir;
  const std::string png = test::ReadFile(WritePng(dir));
  // Half the file keeps a valid PNG signature, so the failure comes from the decoding and not from
  // an unknown format.
  const std::string truncated = png.substr(0, png.size() / 2);
  const std::string truncatedPath = (dir.path() / "truncated.png").string();
  test::WriteFile(truncatedPath, truncated);
  // The name ends in .png but the content is text, so the extension alone must not be enough for
  // success.
  const std::string textPath = (dir.path() / "notes.png").string();
  test::WriteFile(textPath, "not an image");

  // One row per kind of bad input. The calls share one signature, so the loop below can run file
  // and memory decoding alike and check the same promises.
  struct Row {
    const char* name;
    std::function<bool(std::vector<uint8_t>&, int&, int&, std::string*)> call;
    const char* message;  // exact text, or null for SDL's own (non-empty) text
  } rows[] = {
      {"missing file",
       [&](auto& p, int& w, int& h, std::string* e) {
         return LoadImageRGBA((dir.path() / "nope.png").string(), p, w, h, e);
       },
       nullptr},
      {"truncated png file",
       [&](auto& p, int& w, int& h, std::string* e) { return LoadImageRGBA(truncatedPath, p, w, h, e); }, nullptr},
      {"text file", [&](auto& p, int& w, int& h, std::string* e) { return LoadImageRGBA(textPath, p, w, h, e); },
       nullptr},
      {"truncated png bytes",
       [&](auto& p, int& w, int& h, std::string* e) {
         return DecodeImageRGBA(truncated.data(), truncated.size(), p, w, h, e);
       },
       nullptr},
      {"no bytes", [&](auto& p, int& w, int& h, std::string* e) { return DecodeImageRGBA(png.data(), 0, p, w, h, e); },
       "invalid image bytes"},
      {"null bytes", [&](auto& p, int& w, int& h, std::string* e) { return DecodeImageRGBA(nullptr, 10, p, w, h, e); },
       "invalid image bytes"},
      {"too many bytes",
       [&](auto& p, int& w, int& h, std::string* e) {
         // The size is 2^31, one more than a 32-bit signed int can hold, while the buffer is far
         // smaller. It has to be refused from the number alone, before a byte is read.
         return DecodeImageRGBA(png.data(), size_t{1} << 31, p, w, h, e);
       },
       "image byte buffer too large"},
  };
  for (const Row& row : rows) {
    // Recognisable values that no call here would produce, so that a partly written, cleared or
    // resized output shows up in the checks below.
    std::vector<uint8_t> pixels = {9, 9, 9, 9};
    int w = 7, h = 5;
    std::string error;
    EXPECT_FALSE(row.call(pixels, w, h, &error)) << row.name;
    if (row.message)
      EXPECT_EQ(error, row.message) << row.name;
    else
      EXPECT_FALSE(error.empty()) << row.name;
    EXPECT_EQ(pixels, (std::vector<uint8_t>{9, 9, 9, 9})) << row.name;
    EXPECT_EQ(w, 7) << row.name;
    EXPECT_EQ(h, 5) << row.name;
    // Without an error pointer the same failure is silent, not a crash.
    EXPECT_FALSE(row.call(pixels, w, h, nullptr)) << row.name;
  }
}

}  // namespace
