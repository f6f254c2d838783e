// Arbitrary bytes as a zip map archive and as a map file: the readers must
// refuse or read them without crashing, and without growing past their caps.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "lobby/mappreview/files/smf_map.h"
#include "lobby/mappreview/files/zip_reader.h"
#include "tests/support/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = (test::FuzzScratch() / "maps" / "input.smf").string();
  test::WriteFuzzInput(path, data, size);

  palvestrine::ZipArchive zip;
  if (zip.Open(path, nullptr)) {
    for (const palvestrine::ZipEntry& entry : zip.Entries()) {
      palvestrine::SafeArchiveEntryPath(entry.name);
      uint64_t total = 0;
      zip.ReadEntry(entry, 1 << 20, [&](const uint8_t*, size_t n) {
        total += n;
        if (total > (1u << 20)) std::abort();
        return true;
      });
    }
  }
  palvestrine::SmfMap map;
  if (map.Load(path)) {
    std::vector<uint8_t> pixels;
    int w = 0;
    int h = 0;
    map.BuildTileTexture(pixels, w, h);
  }
  std::vector<uint8_t> rgba;
  palvestrine::DecodeDxt1(data, size, 0, 7, 5, rgba);
  return 0;
}
