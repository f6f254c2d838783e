#pragma once
// What the window of the current GL context shows, read from the X server
// (not from the GL's buffers, which a partial present copies from): for checks
// that a frame shown in boxes leaves the window as a whole frame would.

#include <cstdint>
#include <vector>

namespace test {

// Rows top first, 3 bytes a pixel; empty when the window is not an X11 one
// or cannot be read. Waits for the GL to finish first.
std::vector<uint8_t> ShownWindowPixels();

}  // namespace test
