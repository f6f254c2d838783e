#pragma once
// Where the stencil buffer may still hold a clip's mark. A new clip then
// clears only that box, not the whole buffer: a whole-buffer stencil clear
// costs milliseconds per clip under a software rasteriser, and clearing
// stencil values that are already zero changes no pixel.

#include <SDL2/SDL_opengl.h>

class StencilClipArea {
 public:
  // The marks are unknown (a new submission, a custom draw, a resize): the
  // next clip clears all it would clear without this record.
  void Forget() { known_ = false; }
  // Clears what a stencil clear limited by the scissor box (null: the test
  // is off) would clear of the marks that can be there, and records the
  // rectangle (NDC, two opposite corners) that the caller marks next on a
  // `width` x `height` viewport. The scissor test is left as it was.
  void ClearBefore(float x0, float y0, float x1, float y1, int width, int height, const int* scissor);

  // Left, bottom, right, top in pixels; right and top exclusive.
  struct Box {
    int l = 0, b = 0, r = 0, t = 0;
    bool Empty() const { return r <= l || t <= b; }
  };

 private:
  bool known_ = false;
  Box box_;
};
