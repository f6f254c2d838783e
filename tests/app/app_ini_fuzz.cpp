// Arbitrary bytes as marvolund.ini: the frame rate and window size read from
// it stay within their ranges, whatever the text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/marvolund_app.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AppIniSettings settings;
  ParseAppIni(std::string(reinterpret_cast<const char*>(data), size), settings);
  if (!(settings.rate >= 1.0f && settings.rate <= 1000.0f) || settings.windowWidth < 320 || settings.windowHeight < 240)
    std::abort();
  return 0;
}
