// Arbitrary bytes as the tile file a well-formed map names: composing the
// terrain texture must refuse or use it without crashing, and a texture it
// gives has the size the map asks for.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lobby/mappreview/files/smf_map.h"
#include "tests/lobby/mappreview/smf_builder.h"
#include "tests/support/fuzz_scratch.h"

namespace {

// 24x16 squares: 6x4 tile positions, their tiles spread over two files so
// that the second file's range is looked up too.
constexpr int kWidth = 24;
constexpr int kHeight = 16;

std::string MapFile() {
  test::SmfRecipe recipe;
  recipe.width = kWidth;
  recipe.height = kHeight;
  recipe.minimap = false;
  recipe.tileFiles = {{"first.smt", 1}, {"tiles.smt", 3}};
  std::string smf = test::BuildSmf(recipe);
  // The builder points every position at tile 0; these use every tile.
  const size_t table = smf.size() - static_cast<size_t>(kWidth / 4) * (kHeight / 4) * 4;
  for (int i = 0; i < (kWidth / 4) * (kHeight / 4); ++i) test::PutI32(smf, table + 4 * i, i % 4);
  return smf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string smfPath = [] {
    const std::string map = MapFile();
    const std::string path = (test::FuzzScratch() / "maps" / "fuzz.smf").string();
    test::WriteFuzzInput(path, reinterpret_cast<const uint8_t*>(map.data()), map.size());
    const std::string first = test::BuildSmt(1);
    test::WriteFuzzInput(test::FuzzScratch() / "maps" / "first.smt", reinterpret_cast<const uint8_t*>(first.data()),
                         first.size());
    return path;
  }();
  test::WriteFuzzInput(test::FuzzScratch() / "maps" / "tiles.smt", data, size);

  palvestrine::SmfMap map;
  if (!map.Load(smfPath)) std::abort();
  std::vector<uint8_t> pixels;
  int w = 0;
  int h = 0;
  if (map.BuildTileTexture(pixels, w, h)) {
    if (w != 8 * kWidth || h != 8 * kHeight || pixels.size() != static_cast<size_t>(w) * h * 4) std::abort();
  } else if (!pixels.empty() || w != 0 || h != 0) {
    std::abort();
  }
  return 0;
}
