// CityHash64 against the reference test data: the published generator's
// bytes, hashed at offset i*i with length i. The expected numbers are the
// reference's own (checked against Debian's Abseil build, whose CityHash64
// is the same version 1.1), so every length class of the algorithm is
// covered: 0, 1-3, 4-7, 8-16, 17-32, 33-64 and the 64-byte loop.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "lobby/mappreview/files/city_hash.h"

namespace {

std::vector<char> ReferenceData() {
  const uint64_t k0 = 0xc3a5c85c97cb3127ULL;
  std::vector<char> data(1 << 20);
  uint64_t a = 9;
  uint64_t b = 777;
  for (size_t i = 0; i < data.size(); ++i) {
    a += b;
    b += a;
    a = (a ^ (a >> 41)) * k0;
    b = (b ^ (b >> 41)) * k0 + i;
    const uint8_t u = static_cast<uint8_t>(b >> 37);
    std::memcpy(&data[i], &u, 1);
  }
  return data;
}

struct Case {
  size_t length;
  uint64_t hash;
};

TEST(CityHash64, MatchesTheReferenceDataForEveryLengthClass) {
  const std::vector<char> data = ReferenceData();
  const Case cases[] = {
      {0, 0x9ae16a3b2f90404fULL},   {1, 0x541150e87f415e96ULL},   {2, 0x0f3786a4b25827c1ULL},
      {3, 0xef923a7a1af78eabULL},   {4, 0x11df592596f41d88ULL},   {7, 0x1b5a063fb4c7f9f1ULL},
      {8, 0xa0f10149a0e538d6ULL},   {9, 0xfb8d9c70660b910bULL},   {15, 0x44473e03be306c88ULL},
      {16, 0x03ead5f21d344056ULL},  {17, 0x6abbfde37ee03b5bULL},  {24, 0x36a097aa49519d97ULL},
      {31, 0x55bdb0e71e3edebdULL},  {32, 0x0782fa1b08b475e7ULL},  {33, 0xc5dc19b876d37a80ULL},
      {48, 0x584f28543864844fULL},  {63, 0x12807833c463737cULL},  {64, 0xe88419922b87176fULL},
      {65, 0x105191e0ec8f7f60ULL},  {100, 0x6369163565814de6ULL}, {127, 0xcbaa3cb8f64f54e0ULL},
      {128, 0xb2e23e8116c2ba9fULL}, {129, 0x8aa77f52d7868eb9ULL}, {200, 0x07fc98006e25cac9ULL},
      {299, 0x76a01ca05ae918b5ULL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(palvestrine::CityHash64(data.data() + c.length * c.length, c.length), c.hash) << "length " << c.length;
  }
  EXPECT_EQ(palvestrine::CityHash64(data.data(), data.size()), 0x5fb5e48ac7b7fa4fULL);
}

TEST(CityHash64, TextFormHashesTheSameBytes) {
  const std::string key = "/home/p/.spring/maps/Foo.sdz:14635:1765651234567890123";
  EXPECT_EQ(palvestrine::CityHash64(key), 1050132467694562709ULL);
  EXPECT_EQ(palvestrine::CityHash64(key), palvestrine::CityHash64(key.data(), key.size()));
}

}  // namespace
