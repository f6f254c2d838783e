/*
 * Fixed absolute paths; nothing here checks that the files exist, so a caller must be ready for a
 * missing one.
 */
#include "platform/system_font.h"

namespace platform {

const char* SystemFontFile() { return "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Medium.ttf"; }

std::vector<const char*> SystemFallbackFontFiles() {
  return {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
          "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"};
}

}  // namespace platform
