#pragma once
// Pixels of another program's window on the test display, read back through
// Xlib: for checks of what the player sees that no dump of the program says
// (a toast of the window manager, say). Positions are window pixels with the
// origin at the top-left.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>

namespace test {

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

namespace detail {

inline int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The 8-bit value of the channel that `mask` selects.
inline int Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1UL) == 0) ++shift;
  const unsigned long max = mask >> shift;
  return static_cast<int>(((pixel & mask) >> shift) * 255UL / max);
}

}  // namespace detail

// How many pixels of the rectangle lie within `tolerance` (per channel) of
// `colour`; -1 when the window cannot be read.
inline int CountWindowPixels(const std::string& windowId, int x, int y, int width, int height, Rgb colour,
                             int tolerance) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return -1;
  // A window that went away must not end the test process.
  XErrorHandler previous = XSetErrorHandler(detail::IgnoreXError);
  int count = -1;
  const Window window = static_cast<Window>(std::strtoul(windowId.c_str(), nullptr, 10));
  if (XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                AllPlanes, ZPixmap)) {
    count = 0;
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        const unsigned long pixel = XGetPixel(image, column, row);
        const int r = detail::Channel(pixel, image->red_mask);
        const int g = detail::Channel(pixel, image->green_mask);
        const int b = detail::Channel(pixel, image->blue_mask);
        count += std::abs(r - colour.r) <= tolerance && std::abs(g - colour.g) <= tolerance &&
                 std::abs(b - colour.b) <= tolerance;
      }
    }
    XDestroyImage(image);
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return count;
}

}  // namespace test
