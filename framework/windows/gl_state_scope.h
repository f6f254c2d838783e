#pragma once
// Overlays (notifications, debug frames, the snap preview) draw with blending
// on and depth testing off, then leave the GL state as they found it.

#include <SDL2/SDL_opengl.h>

class OverlayGLState {
 public:
  // `blend`: also switch blending on with straight alpha.
  explicit OverlayGLState(bool blend) : blendChanged_(blend) {
    depth_ = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    blending_ = glIsEnabled(GL_BLEND) == GL_TRUE;
    GLint src = GL_ONE;
    GLint dst = GL_ZERO;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    src_ = src;
    dst_ = dst;
    if (depth_) glDisable(GL_DEPTH_TEST);
    if (blend) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
  }
  ~OverlayGLState() {
    if (depth_) glEnable(GL_DEPTH_TEST);
    if (blendChanged_) {
      glBlendFunc(static_cast<GLenum>(src_), static_cast<GLenum>(dst_));
      if (!blending_) glDisable(GL_BLEND);
    }
  }
  OverlayGLState(const OverlayGLState&) = delete;
  OverlayGLState& operator=(const OverlayGLState&) = delete;

 private:
  bool blendChanged_;
  bool depth_ = false;
  bool blending_ = false;
  GLint src_ = GL_ONE;
  GLint dst_ = GL_ZERO;
};
