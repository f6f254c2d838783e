#pragma once
// Where the system keeps the interface's font and the fonts asked for the
// characters it lacks.

#include <vector>

namespace platform {

// JetBrains Mono Medium as Debian's fonts-jetbrains-mono package installs it.
const char* SystemFontFile();

// Fonts for characters the interface's font lacks, asked in this order:
// DejaVu (fonts-dejavu-core: accents, Greek, Cyrillic, symbols), then
// WenQuanYi Micro Hei (fonts-wqy-microhei: Chinese, Japanese, Korean).
std::vector<const char*> SystemFallbackFontFiles();

}  // namespace platform
