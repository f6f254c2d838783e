#pragma once
// Showing a box of the window's back buffer without a swap: the back buffer
// keeps the picture, so a frame that changed in one small box is drawn and
// shown in that box only. Only a GLX context can (GLX_MESA_copy_sub_buffer);
// on any other (EGL: X11 forced to it, Wayland, SDL's offscreen driver) the
// caller swaps and draws every frame whole.

namespace platform {

// The window system of the GL context current on the calling thread, asked
// of the GL libraries already in the process.
enum class GlWindowSystem { None, Glx, Egl };
GlWindowSystem CurrentGlWindowSystem();
const char* GlWindowSystemName(GlWindowSystem system);

// Whether the current GL context can show a box of the back buffer and leave
// the back buffer as it is. Call with the context current.
bool CanPresentBackBufferBox();

// Shows the box (window pixels, from the bottom-left corner) of the back
// buffer in the window; the back buffer is unchanged. Only the part of the
// box inside the window's present size is copied. False when the current
// context cannot (then the caller swaps, and the back buffer's contents are
// undefined).
bool PresentBackBufferBox(int x, int y, int width, int height);

// A box of window pixels; empty when width or height is 0.
struct PixelBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The part of the box (x, y from the bottom-left corner) inside a drawable of
// that size; empty when none is.
PixelBox ClampPresentBox(int x, int y, int width, int height, int drawableWidth, int drawableHeight);

}  // namespace platform
