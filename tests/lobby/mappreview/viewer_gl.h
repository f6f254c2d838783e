#pragma once
// What the terrain viewer's tests look at in the GL: a made-up map of any
// texture size, a texture's level read back, and the objects alive.

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <cstdint>
#include <random>
#include <vector>

#include "lobby/mappreview/files/map_preview_data.h"

namespace test {

// A flat mesh of `triangles` and a texture of noise, `width` x `height`:
// what an install uploads and filters, at any size.
inline palvestrine::MapPreviewData NoiseData(int width, int height, size_t triangles = 1) {
  palvestrine::MapPreviewData data;
  data.vertices.assign(triangles * 3 * 8, 0.0f);
  data.indices.resize(triangles * 3);
  for (size_t i = 0; i < data.indices.size(); ++i) data.indices[i] = static_cast<uint32_t>(i);
  data.textureWidth = width;
  data.textureHeight = height;
  data.textureReady = true;
  std::mt19937 random(static_cast<uint32_t>(width * 7919 + height));
  data.texturePixels.resize(static_cast<size_t>(width) * height * 4);
  for (uint8_t& byte : data.texturePixels) byte = static_cast<uint8_t>(random());
  return data;
}

inline std::vector<uint8_t> TextureLevel(GLuint texture, int level) {
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint width = 0, height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return pixels;
}

// OpenGL objects of any kind alive in the current context, among the first
// names a context hands out.
inline int LiveGLObjects() {
  using IsFn = GLboolean(APIENTRY*)(GLuint);
  static const auto isBuffer = reinterpret_cast<IsFn>(SDL_GL_GetProcAddress("glIsBuffer"));
  static const auto isVertexArray = reinterpret_cast<IsFn>(SDL_GL_GetProcAddress("glIsVertexArray"));
  static const auto isFramebuffer = reinterpret_cast<IsFn>(SDL_GL_GetProcAddress("glIsFramebuffer"));
  int live = 0;
  for (GLuint name = 1; name <= 64; ++name)
    live += glIsTexture(name) + isBuffer(name) + isVertexArray(name) + isFramebuffer(name);
  return live;
}

}  // namespace test
