#include "lobby/mappreview/map_preview_target.h"

#include <algorithm>
#include <utility>

#include "framework/render/gl_loader.h"

namespace palvestrine {
namespace {

// A texture of `width` x `height` in `format`, read back texel for texel.
void Store(GLuint texture, GLint format, GLenum layout, GLenum type, int width, int height) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, layout, type, nullptr);
}

}  // namespace

bool MapPreviewTarget::BindForDrawing(int width, int height) {
  if (framebuffer_ && width == width_ && height == height_) {
    GLLoader::BindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    return true;
  }
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  if (width < 1 || height < 1 || width > largest || height > largest) {
    Release();
    return false;
  }
  if (!framebuffer_) {
    GLLoader::GenFramebuffers(1, &framebuffer_);
    glGenTextures(1, &colour_);
    glGenTextures(1, &depth_);
    if (!framebuffer_ || !colour_ || !depth_) {
      Release();
      return false;
    }
  }
  ++generation_;
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  // The window's own formats: 8 bits a channel and a 24-bit depth, so depth
  // tests and polygon offsets decide as they did in the window.
  Store(colour_, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, width, height);
  Store(depth_, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, width, height);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  GLLoader::BindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
  GLLoader::FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
  GLLoader::FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth_, 0);
  if (GLLoader::CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    Release();
    while (glGetError() != GL_NO_ERROR) {
    }
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

void MapPreviewTarget::Release() {
  if (framebuffer_) GLLoader::DeleteFramebuffers(1, &framebuffer_);
  if (colour_) glDeleteTextures(1, &colour_);
  if (depth_) glDeleteTextures(1, &depth_);
  framebuffer_ = colour_ = depth_ = 0;
  width_ = height_ = 0;
  ++generation_;
}

void MapPreviewTarget::Swap(MapPreviewTarget& other) {
  std::swap(framebuffer_, other.framebuffer_);
  std::swap(colour_, other.colour_);
  std::swap(depth_, other.depth_);
  std::swap(width_, other.width_);
  std::swap(height_, other.height_);
  // Past both counts: a picture kept for either no longer holds.
  const uint64_t next = std::max(generation_, other.generation_) + 1;
  generation_ = next;
  other.generation_ = next + 1;
}

}  // namespace palvestrine
