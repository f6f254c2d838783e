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
// buffer in the window; the back buffer is unchanged. False when the window
// system cannot (then the caller swaps).
bool PresentBackBufferBox(GlProcLookup lookup, int x, int y, int width, int height);

}  // namespace platform
