#pragma once
// The framebuffer the map preview draws into: a colour and a depth texture
// reaching from the window's top-left corner to the preview's box. The
// terrain needs a depth buffer; the window need not have one, so the picture
// is made here and copied into the window. Main thread only, with the context
// current (but MakeTextures).

#include <cstdint>

#include "framework/render/gl_loader.h"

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
  // The colour and depth textures of a target of `width` x `height`, made
  // in the current context (immutable stores, which the driver makes without
  // holding up the other contexts' drawing): what a thread of its own makes
  // for BindForDrawing to take over. False, with nothing left, when the
  // driver cannot.
  static bool MakeTextures(int width, int height, GLuint textures[2]);
  // Takes over `textures` from MakeTextures (made in a context sharing this
  // one's objects, complete before this call) as its store of that size;
  // the framebuffer is made at the next BindForDrawing or Attach.
  void Adopt(const GLuint textures[2], int width, int height);
  // Makes the framebuffer of adopted textures now, the bindings left as
  // they were; false (nothing kept) when the driver cannot draw into them.
  bool Attach();
  // Hands its textures over (zero when it has none), forgetting them; the
  // framebuffer, this context's own, is deleted.
  void Surrender(GLuint textures[2]);
  // Deletes the framebuffer and its textures.
  void Release();
  // Trades framebuffers and textures with `other`; both count as changed.
  void Swap(MapPreviewTarget& other);

  GLuint Framebuffer() const { return framebuffer_; }
  // Its textures came from Adopt (made in another context).
  bool Adopted() const { return adopted_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Changes whenever what the target held is lost (made, resized, released).
  uint64_t Generation() const { return generation_; }

 private:
  // Attaches the textures to the framebuffer (made first) and binds it for
  // drawing; false (nothing kept) when the driver cannot draw into them.
  bool AttachFramebuffer();

  GLuint framebuffer_ = 0;
  GLuint colour_ = 0;
  GLuint depth_ = 0;
  int width_ = 0;
  int height_ = 0;
  uint64_t generation_ = 0;
  bool adopted_ = false;
};

}  // namespace palvestrine
