#pragma once
// The framebuffer the map preview draws into: a colour and a depth texture
// reaching from the window's top-left corner to the preview's box. The terrain needs a depth buffer; the
// window need not have one, so the picture is made here and copied into the
// window. Main thread only, with the context current.

#include <SDL2/SDL_opengl.h>

#include <cstdint>

namespace palvestrine {

class MapPreviewTarget {
 public:
  MapPreviewTarget() = default;
  ~MapPreviewTarget() { Release(); }
  MapPreviewTarget(const MapPreviewTarget&) = delete;
  MapPreviewTarget& operator=(const MapPreviewTarget&) = delete;

  // Binds the framebuffer for drawing, made first or resized to
  // `width` x `height`; false when the driver cannot make one of that size
  // (nothing is then kept and no GL error is left behind).
  bool BindForDrawing(int width, int height);
  // Deletes the framebuffer and its textures.
  void Release();
  // Trades framebuffers and textures with `other`; both count as changed.
  void Swap(MapPreviewTarget& other);

  GLuint Framebuffer() const { return framebuffer_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Changes whenever what the target held is lost (made, resized, released).
  uint64_t Generation() const { return generation_; }

 private:
  GLuint framebuffer_ = 0;
  GLuint colour_ = 0;
  GLuint depth_ = 0;
  int width_ = 0;
  int height_ = 0;
  uint64_t generation_ = 0;
};

}  // namespace palvestrine
