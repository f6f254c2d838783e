/*
 * Holds a colour and a depth texture with a framebuffer over them, into which a preview picture is
 * drawn and from which it is then copied. The textures are either made on demand by BindForDrawing
 * or made ahead by MakeTextures and handed over through Adopt, which leaves the framebuffer to a
 * later Attach or BindForDrawing. Releasing or swapping moves the generation on, so a picture
 * remembered under an older number no longer matches.
 */
#include "lobby/mappreview/map_preview_target.h"

#include <algorithm>
#include <utility>

#include "framework/render/gl_loader.h"

namespace palvestrine {
namespace {

// The window's own formats: 8 bits a channel and a 24-bit depth, so depth
// tests and polygon offsets decide as they did in the window.
constexpr GLint kColourFormat = GL_RGBA8;
constexpr GLint kDepthFormat = GL_DEPTH_COMPONENT24;

// The bound texture read back texel for texel.
void SampleNearest() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// A texture of `width` x `height` in `format`.
void Store(GLuint texture, GLint format, GLenum layout, GLenum type, int width, int height) {
  glBindTexture(GL_TEXTURE_2D, texture);
  SampleNearest();
  glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, layout, type, nullptr);
}

bool Fits(int width, int height) {
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  return width >= 1 && height >= 1 && width <= largest && height <= largest;
}

}  // namespace

// On success the caller owns both names; on failure both are 0. Either way, once the size is
// accepted, the 2D texture binding ends at 0 rather than at its former value.
bool MapPreviewTarget::MakeTextures(int width, int height, GLuint textures[2]) {
  textures[0] = textures[1] = 0;
  if (!Fits(width, height)) return false;
  glGenTextures(2, textures);
  const GLint formats[2] = {kColourFormat, kDepthFormat};
  bool made = textures[0] && textures[1];
  for (int i = 0; made && i < 2; ++i) {
    glBindTexture(GL_TEXTURE_2D, textures[i]);
    SampleNearest();
    GLLoader::TexStorage2D(GL_TEXTURE_2D, 1, static_cast<GLenum>(formats[i]), width, height);
    GLint immutable = GL_FALSE;
    // TexStorage2D returns nothing, so this flag shows whether the storage was really allocated.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
    made = immutable == GL_TRUE;
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  if (made && glGetError() == GL_NO_ERROR) return true;
  glDeleteTextures(2, textures);
  textures[0] = textures[1] = 0;
  while (glGetError() != GL_NO_ERROR) {
  }
  return false;
}

void MapPreviewTarget::Adopt(const GLuint textures[2], int width, int height) {
  Release();
  colour_ = textures[0];
  depth_ = textures[1];
  width_ = width;
  height_ = height;
  adopted_ = colour_ != 0;
}

// AttachFramebuffer leaves its framebuffer bound, so the caller's draw binding is put back here. A
// failed attach also deletes the textures.
bool MapPreviewTarget::Attach() {
  if (framebuffer_ || !colour_) return framebuffer_ != 0;
  GLint drawn = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
  const bool attached = AttachFramebuffer();
  GLLoader::BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawn));
  return attached;
}

// Zeroing the names first keeps Release from deleting the textures, which now belong to the
// caller; just the framebuffer goes.
void MapPreviewTarget::Surrender(GLuint textures[2]) {
  textures[0] = std::exchange(colour_, 0);
  textures[1] = std::exchange(depth_, 0);
  Release();
}

// A matching size keeps the pixels and the generation, which lets a sliced picture grow over
// several calls. On false the draw binding may have changed, so callers bind their own again.
bool MapPreviewTarget::BindForDrawing(int width, int height) {
  if (colour_ && width == width_ && height == height_) {
    if (!framebuffer_ && !AttachFramebuffer()) return false;
    GLLoader::BindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    return true;
  }
  // Another size: new stores (adopted ones cannot be given another size).
  Release();
  if (!Fits(width, height)) return false;
  glGenTextures(1, &colour_);
  glGenTextures(1, &depth_);
  if (!colour_ || !depth_) {
    Release();
    return false;
  }
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  Store(colour_, kColourFormat, GL_RGBA, GL_UNSIGNED_BYTE, width, height);
  Store(depth_, kDepthFormat, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, width, height);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  width_ = width;
  height_ = height;
  return AttachFramebuffer();
}

bool MapPreviewTarget::AttachFramebuffer() {
  if (!framebuffer_) GLLoader::GenFramebuffers(1, &framebuffer_);
  if (framebuffer_) {
    GLLoader::BindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    GLLoader::FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
    GLLoader::FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth_, 0);
    if (GLLoader::CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return true;
  }
  // Drops the textures as well, so a failed target is empty and the next BindForDrawing starts
  // afresh.
  Release();
  while (glGetError() != GL_NO_ERROR) {
  }
  return false;
}

void MapPreviewTarget::Release() {
  if (framebuffer_) GLLoader::DeleteFramebuffers(1, &framebuffer_);
  if (colour_) glDeleteTextures(1, &colour_);
  if (depth_) glDeleteTextures(1, &depth_);
  framebuffer_ = colour_ = depth_ = 0;
  width_ = height_ = 0;
  adopted_ = false;
  ++generation_;
}

void MapPreviewTarget::Swap(MapPreviewTarget& other) {
  std::swap(framebuffer_, other.framebuffer_);
  std::swap(colour_, other.colour_);
  std::swap(depth_, other.depth_);
  std::swap(width_, other.width_);
  std::swap(height_, other.height_);
  std::swap(adopted_, other.adopted_);
  // Past both counts: a picture kept for either no longer holds.
  const uint64_t next = std::max(generation_, other.generation_) + 1;
  // With counts 5 and 9, this target gets 10 and the other 11, numbers neither had before. A
  // generation to be remembered must therefore be read after the swap.
  generation_ = next;
  other.generation_ = next + 1;
}

}  // namespace palvestrine
