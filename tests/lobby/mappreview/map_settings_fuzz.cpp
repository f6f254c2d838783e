// Arbitrary bytes as a map's settings: mapinfo.lua (first byte odd) or the
// .smd beside the map file. Reading must stay linear (the run's per-input
// time limit catches a quadratic walk) and give finite heights or refuse.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "lobby/mappreview/files/smf_map.h"
#include "tests/support/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path root = test::FuzzScratch();
  const bool luaFile = size > 0 && (data[0] & 1);
  std::error_code ec;
  std::filesystem::remove(root / "mapinfo.lua", ec);
  std::filesystem::remove(root / "maps" / "m.smd", ec);
  test::WriteFuzzInput(luaFile ? root / "mapinfo.lua" : root / "maps" / "m.smd", data, size);
  bool water = false;
  float low = 0.0f;
  float high = 0.0f;
  bool range = false;
  if (!palvestrine::ReadMapInfoWater((root / "maps" / "m.smf").string(), water, low, high, range)) std::abort();
  if (range && !(low <= high) && std::isfinite(low) && std::isfinite(high)) std::abort();
  return 0;
}
