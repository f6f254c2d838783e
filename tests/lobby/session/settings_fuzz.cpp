// Arbitrary bytes as the lobby settings file (marvolund.json): loading must
// give settings or refuse the file with a reason, never crash or hang.
#include <stdlib.h>

#include <cstdint>

#include "lobby/session/settings.h"
#include "tests/support/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool home = [] {
    const std::string root = test::FuzzScratch().string();
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    return true;
  }();
  (void)home;
  test::WriteFuzzInput(palvestrine::SettingsFilePath(), data, size);
  std::vector<std::string> problems;
  palvestrine::LoadSettings(&problems);
  return 0;
}
