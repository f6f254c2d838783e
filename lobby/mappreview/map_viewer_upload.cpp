#include <cstdint>

#include "framework/render/gl_loader.h"
#include "lobby/mappreview/map_viewer.h"

namespace palvestrine {
namespace {

constexpr size_t kMaxIndices = 2147483647u;

}  // namespace

MapViewer::~MapViewer() { Reset(); }

bool MapViewer::CanDrawInCurrentContext() {
  GLint mask = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
  while (glGetError() != GL_NO_ERROR) {
  }
  return (mask & GL_CONTEXT_CORE_PROFILE_BIT) == 0;
}

void MapViewer::Reset() {
  if (terrainTexture) glDeleteTextures(1, &terrainTexture);
  if (indexBuffer) GLLoader::DeleteBuffers(1, &indexBuffer);
  if (vertexBuffer) GLLoader::DeleteBuffers(1, &vertexBuffer);
  if (vertexArray) GLLoader::DeleteVertexArrays(1, &vertexArray);
  terrainTexture = indexBuffer = vertexBuffer = vertexArray = 0;
  indexCount = 0;
  map.Clear();
  error.clear();
}

bool MapViewer::Install(MapPreviewData&& data) {
  Reset();
  if (!data.error.empty()) {
    error = data.error;
    return false;
  }
  if (!CanDrawInCurrentContext()) {
    error = "the terrain preview needs an OpenGL compatibility profile context";
    return false;
  }
  map = std::move(data.map);
  if (!UploadMesh(data.vertices, data.indices)) {
    map.Clear();
    return false;
  }
  data.vertices = {};
  data.indices = {};
  if (data.textureReady) {
    if (!UploadTexture(data.texturePixels, data.textureWidth, data.textureHeight))
      error = "Map loaded; prepared terrain texture upload failed";
  } else {
    error = "Map loaded; terrain texture unavailable";
  }
  return true;
}

bool MapViewer::UploadMesh(const std::vector<float>& vertices, const std::vector<uint32_t>& indices) {
  if (vertices.empty() || indices.empty()) {
    error = "Spring map mesh is empty";
    return false;
  }
  if (indices.size() > kMaxIndices) {
    error = "Spring map mesh exceeds GL index limit";
    return false;
  }
  GLLoader::GenVertexArrays(1, &vertexArray);
  GLLoader::BindVertexArray(vertexArray);
  GLLoader::GenBuffers(1, &vertexBuffer);
  GLLoader::BindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
  GLLoader::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                       GL_STATIC_DRAW);
  GLLoader::GenBuffers(1, &indexBuffer);
  GLLoader::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
  GLLoader::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                       indices.data(), GL_STATIC_DRAW);
  GLLoader::BindVertexArray(0);
  GLLoader::BindBuffer(GL_ARRAY_BUFFER, 0);
  GLLoader::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  if (!vertexArray || !vertexBuffer || !indexBuffer) {
    error = "Spring map mesh upload failed";
    return false;
  }
  indexCount = static_cast<int>(indices.size());
  return true;
}

bool MapViewer::UploadTexture(const std::vector<uint8_t>& pixels, int width, int height) {
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
    return false;
  glGenTextures(1, &terrainTexture);
  if (!terrainTexture) return false;
  glBindTexture(GL_TEXTURE_2D, terrainTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  GLLoader::GenerateMipmap(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  return true;
}

}  // namespace palvestrine
