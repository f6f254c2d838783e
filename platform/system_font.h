#pragma once
// Where the system keeps the interface's font.

namespace platform {

// JetBrains Mono Medium as Debian's fonts-jetbrains-mono package installs it.
const char* SystemFontFile();

}  // namespace platform
