/*
 * Builds a texture's mip chain in separate steps: size arithmetic, empty stores, then each level
 * blitted from the next larger one. NewTerrainTexture leaves its texture bound, and AllocateLevels
 * works on that binding. Once level 0 holds pixels, levels go upwards from 1, AttachLevels before
 * BlitLevelRows, since the blit uses whatever framebuffers are bound.
 */
#include "lobby/mappreview/map_viewer_texture_levels.h"

#include <algorithm>

#include "framework/render/gl_loader.h"

namespace palvestrine {

// A side that runs out stays at 1: 256 at level 9 shifts to 0 and gives 1.
size_t LevelSide(int side, int level) { return static_cast<size_t>(std::max(side >> level, 1)); }

size_t LevelBytes(int width, int height, int level) { return LevelSide(width, level) * LevelSide(height, level) * 4; }

// The longer side decides: 1024 by 256 gives 11, as 1024 >> 10 is 1 and 1024 >> 11 is 0.
int LevelCount(int width, int height) {
  int levels = 1;
  while ((width >> levels) > 0 || (height >> levels) > 0) ++levels;
  return levels;
}

void AllocateLevels(int width, int height, int levels) {
  for (int level = 0; level < levels; ++level)
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, static_cast<GLsizei>(LevelSide(width, level)),
                 static_cast<GLsizei>(LevelSide(height, level)), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

bool AttachLevels(GLuint readFramebuffer, GLuint drawFramebuffer, GLuint texture, int level) {
  GLLoader::BindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
  GLLoader::BindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer);
  // One texture may be both source and target because the attached levels differ; `level` must be
  // at least 1.
  GLLoader::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level - 1);
  GLLoader::FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level);
  return GLLoader::CheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
         GLLoader::CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void BlitLevelRows(int textureWidth, int textureHeight, int level, GLint top, GLint bottom) {
  const auto fineWidth = static_cast<GLint>(LevelSide(textureWidth, level - 1));
  const auto fineHeight = static_cast<GLint>(LevelSide(textureHeight, level - 1));
  const auto width = static_cast<GLint>(LevelSide(textureWidth, level));
  const auto height = static_cast<GLint>(LevelSide(textureHeight, level));
  const bool halves = fineHeight == 2 * height;
  // Heights 8 to 4 halve, so rows [1, 3) read fine rows [2, 6); 5 to 2 and 1 to 1 do not, and the
  // caller's range is replaced.
  if (!halves) {
    top = 0;
    bottom = height;
  }
  GLLoader::BlitFramebuffer(0, halves ? 2 * top : 0, fineWidth, halves ? 2 * bottom : fineHeight, 0, top, width, bottom,
                            GL_COLOR_BUFFER_BIT, GL_LINEAR);
}

GLuint NewTerrainTexture() {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  if (!texture) return 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  // Set before the store is made: the driver then makes room for every level.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return texture;
}

}  // namespace palvestrine
