#include "platform/system_font.h"

namespace platform {

const char* SystemFontFile() { return "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Medium.ttf"; }

}  // namespace platform
