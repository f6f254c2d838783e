#pragma once
// The terrain texture's mip levels: their sizes, their stores and each level
// filtered from the next finer one by a blit, as both the install here and
// the thread's upload make them. With the texture's context current.

#include <cstddef>

#include "framework/render/gl_loader.h"

namespace palvestrine {

size_t LevelSide(int side, int level);
size_t LevelBytes(int width, int height, int level);
int LevelCount(int width, int height);

// A store for every level of the bound texture. The driver clears a new
// store: most of a second for a big map where first touches of memory are
// slow, in this one call.
void AllocateLevels(int width, int height, int levels);

// Attaches mip level `level - 1` of `texture` for reading and `level` for
// drawing; false when the driver cannot draw into them.
bool AttachLevels(GLuint readFramebuffer, GLuint drawFramebuffer, GLuint texture, int level);

// Rows [top, bottom) of the attached level filtered from the finer one, as
// glGenerateMipmap filters them (a linear blit halving the level): where the
// level halves the finer one exactly each row from its own two rows, else
// (an odd side) the whole level from the whole finer one.
void BlitLevelRows(int textureWidth, int textureHeight, int level, GLint top, GLint bottom);

// A texture named and bound, sampled mipmapped and clamped to its edges; 0
// when the driver gives no name.
GLuint NewTerrainTexture();

}  // namespace palvestrine
