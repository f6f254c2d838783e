#pragma once
// Pixels of another program's window on the test display, read back through
// Xlib by window id (DisplayPlayer::WindowId): for checks of what the player
// sees that no dump of the program says (a toast, the map preview). Positions
// are window pixels with the origin at the top-left. Link X11 to use it.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace test {

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

struct WindowPixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // rows top first, 3 bytes a pixel

  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

namespace detail {

inline int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The 8-bit value of the channel that `mask` selects.
inline uint8_t Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1UL) == 0) ++shift;
  const unsigned long max = mask >> shift;
  return static_cast<uint8_t>(((pixel & mask) >> shift) * 255UL / max);
}

}  // namespace detail

// The whole window; false when the display or the window cannot be read.
inline bool ReadWindowPixels(const std::string& windowId, WindowPixels& pixels) {
  if (windowId.empty()) return false;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  // A window that went away must not end the test process.
  XErrorHandler previous = XSetErrorHandler(detail::IgnoreXError);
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
    for (int y = 0; y < pixels.height; ++y) {
      for (int x = 0; x < pixels.width; ++x) {
        const unsigned long value = XGetPixel(image, x, y);
        uint8_t* p = &pixels.rgb[(static_cast<size_t>(y) * pixels.width + x) * 3];
        p[0] = detail::Channel(value, image->red_mask);
        p[1] = detail::Channel(value, image->green_mask);
        p[2] = detail::Channel(value, image->blue_mask);
      }
    }
    XDestroyImage(image);
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return ok;
}

// How many pixels of the rectangle (clipped to the window) lie within
// `tolerance` (per channel) of `colour`; -1 when the window cannot be read.
inline int CountWindowPixels(const std::string& windowId, int x, int y, int width, int height, Rgb colour,
                             int tolerance) {
  WindowPixels pixels;
  if (!ReadWindowPixels(windowId, pixels)) return -1;
  int count = 0;
  for (int row = std::max(y, 0); row < std::min(y + height, pixels.height); ++row) {
    for (int column = std::max(x, 0); column < std::min(x + width, pixels.width); ++column) {
      const uint8_t* p = pixels.At(column, row);
      count += std::abs(p[0] - colour.r) <= tolerance && std::abs(p[1] - colour.g) <= tolerance &&
               std::abs(p[2] - colour.b) <= tolerance;
    }
  }
  return count;
}

}  // namespace test
