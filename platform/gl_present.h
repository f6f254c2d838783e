#pragma once
// Showing a box of the window's back buffer without a swap: the back buffer
// keeps the picture, so a frame that changed in one small box is drawn and
// shown in that box only.

namespace platform {

// Looks up a function of the GL window system by name (SDL_GL_GetProcAddress).
using GlProcLookup = void* (*)(const char* name);

// Whether the current GL context's window system can show a box of the back
// buffer and leave the back buffer as it is (GLX_MESA_copy_sub_buffer). Call
// with the context current.
bool CanPresentBackBufferBox(GlProcLookup lookup);

// Shows the box (window pixels, from the bottom-left corner) of the back
// buffer in the window; the back buffer is unchanged. Only the part of the
// box inside the window's present size is copied. False when the window
// system cannot (then the caller swaps).
bool PresentBackBufferBox(GlProcLookup lookup, int x, int y, int width, int height);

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
