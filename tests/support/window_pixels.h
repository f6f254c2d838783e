#pragma once
// The pixels a program's window shows on the test display, read from the X
// server by window id (DisplayPlayer::WindowId). Link X11 to use it.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace test {

struct WindowPixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // rows top first, 3 bytes a pixel

  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// False when the display or the window cannot be read.
inline bool ReadWindowPixels(const std::string& windowId, WindowPixels& pixels) {
  if (windowId.empty()) return false;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const Window window = static_cast<Window>(std::strtoul(windowId.c_str(), nullptr, 10));
  XWindowAttributes attributes{};
  bool ok = XGetWindowAttributes(display, window, &attributes) != 0 && attributes.width > 0 && attributes.height > 0;
  XImage* image = ok ? XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                                 static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap)
                     : nullptr;
  ok = image != nullptr;
  if (ok) {
    pixels.width = attributes.width;
    pixels.height = attributes.height;
    pixels.rgb.assign(static_cast<size_t>(pixels.width) * pixels.height * 3, 0);
    // Channel masks of a TrueColor visual: each shifted down to 8 bits.
    auto channel = [](unsigned long value, unsigned long mask) {
      if (mask == 0) return uint8_t{0};
      int shift = 0;
      while (((mask >> shift) & 1u) == 0) ++shift;
      const unsigned long max = mask >> shift;
      return static_cast<uint8_t>(((value & mask) >> shift) * 255u / max);
    };
    for (int y = 0; y < pixels.height; ++y) {
      for (int x = 0; x < pixels.width; ++x) {
        const unsigned long value = XGetPixel(image, x, y);
        uint8_t* p = &pixels.rgb[(static_cast<size_t>(y) * pixels.width + x) * 3];
        p[0] = channel(value, image->red_mask);
        p[1] = channel(value, image->green_mask);
        p[2] = channel(value, image->blue_mask);
      }
    }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return ok;
}

}  // namespace test
