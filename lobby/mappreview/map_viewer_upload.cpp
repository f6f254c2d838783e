#include <algorithm>
#include <chrono>
#include <cstdint>

#include "framework/render/gl_loader.h"
#include "lobby/mappreview/map_viewer.h"

namespace palvestrine {
namespace {

constexpr size_t kMaxIndices = 2147483647u;
// Bytes one upload call hands over: a few milliseconds' copy at most.
constexpr size_t kSliceBytes = size_t{2} << 20;

}  // namespace

struct MapViewer::PendingInstall {
  enum class Step { Check, Vertices, Indices, Texture, TextureRows, Mipmaps, Done };
  MapPreviewData data;
  Step step = Step::Check;
  size_t offset = 0;
};

MapViewer::MapViewer() = default;

MapViewer::~MapViewer() { Reset(); }

bool MapViewer::CanDrawInCurrentContext() {
  GLint mask = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
  while (glGetError() != GL_NO_ERROR) {
  }
  return (mask & GL_CONTEXT_CORE_PROFILE_BIT) == 0;
}

void MapViewer::Reset() {
  install_.reset();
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
  BeginInstall(std::move(data));
  while (!ContinueInstall(std::chrono::hours(1))) {
  }
  return installOk_;
}

void MapViewer::BeginInstall(MapPreviewData&& data) {
  Reset();
  installOk_ = false;
  install_ = std::make_unique<PendingInstall>();
  install_->data = std::move(data);
}

bool MapViewer::FinishInstall(bool ok) {
  installOk_ = ok;
  install_.reset();
  return true;
}

bool MapViewer::ContinueInstall(std::chrono::steady_clock::duration budget) {
  if (!install_) return true;
  using Step = PendingInstall::Step;
  const auto start = std::chrono::steady_clock::now();
  PendingInstall& p = *install_;
  MapPreviewData& data = p.data;
  // Binds left as they were found: the interface draws between the slices.
  auto unbind = [] {
    GLLoader::BindVertexArray(0);
    GLLoader::BindBuffer(GL_ARRAY_BUFFER, 0);
    GLLoader::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
  };
  for (;;) {
    switch (p.step) {
      case Step::Check: {
        if (!data.error.empty()) {
          error = data.error;
          return FinishInstall(false);
        }
        if (!CanDrawInCurrentContext()) {
          error = "the terrain preview needs an OpenGL compatibility profile context";
          return FinishInstall(false);
        }
        if (data.vertices.empty() || data.indices.empty()) {
          error = "Spring map mesh is empty";
          return FinishInstall(false);
        }
        if (data.indices.size() > kMaxIndices) {
          error = "Spring map mesh exceeds GL index limit";
          return FinishInstall(false);
        }
        GLLoader::GenVertexArrays(1, &vertexArray);
        GLLoader::BindVertexArray(vertexArray);
        GLLoader::GenBuffers(1, &vertexBuffer);
        GLLoader::BindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        GLLoader::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(float)), nullptr,
                             GL_STATIC_DRAW);
        GLLoader::GenBuffers(1, &indexBuffer);
        GLLoader::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        GLLoader::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                             nullptr, GL_STATIC_DRAW);
        unbind();
        if (!vertexArray || !vertexBuffer || !indexBuffer) {
          error = "Spring map mesh upload failed";
          Reset();
          return FinishInstall(false);
        }
        p.step = Step::Vertices;
        p.offset = 0;
        break;
      }
      case Step::Vertices:
      case Step::Indices: {
        const bool vertices = p.step == Step::Vertices;
        const size_t total = vertices ? data.vertices.size() * sizeof(float) : data.indices.size() * sizeof(uint32_t);
        const auto* bytes = vertices ? reinterpret_cast<const uint8_t*>(data.vertices.data())
                                     : reinterpret_cast<const uint8_t*>(data.indices.data());
        const size_t n = std::min(kSliceBytes, total - p.offset);
        const GLenum target = vertices ? GL_ARRAY_BUFFER : GL_ELEMENT_ARRAY_BUFFER;
        GLLoader::BindVertexArray(0);
        GLLoader::BindBuffer(target, vertices ? vertexBuffer : indexBuffer);
        GLLoader::BufferSubData(target, static_cast<GLintptr>(p.offset), static_cast<GLsizeiptr>(n), bytes + p.offset);
        GLLoader::BindBuffer(target, 0);
        p.offset += n;
        if (p.offset >= total) {
          p.step = vertices ? Step::Indices : Step::Texture;
          p.offset = 0;
        }
        break;
      }
      case Step::Texture: {
        const size_t need = static_cast<size_t>(std::max(data.textureWidth, 0)) *
                            static_cast<size_t>(std::max(data.textureHeight, 0)) * 4;
        if (!data.textureReady) {
          error = "Map loaded; terrain texture unavailable";
          p.step = Step::Done;
          break;
        }
        if (data.textureWidth <= 0 || data.textureHeight <= 0 || data.texturePixels.size() < need) {
          error = "Map loaded; prepared terrain texture upload failed";
          p.step = Step::Done;
          break;
        }
        glGenTextures(1, &terrainTexture);
        if (!terrainTexture) {
          error = "Map loaded; prepared terrain texture upload failed";
          p.step = Step::Done;
          break;
        }
        glBindTexture(GL_TEXTURE_2D, terrainTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, data.textureWidth, data.textureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        p.step = Step::TextureRows;
        p.offset = 0;
        break;
      }
      case Step::TextureRows: {
        const size_t rowBytes = static_cast<size_t>(data.textureWidth) * 4;
        const auto height = static_cast<size_t>(data.textureHeight);
        const size_t rows = std::min(std::max<size_t>(kSliceBytes / rowBytes, 1), height - p.offset);
        glBindTexture(GL_TEXTURE_2D, terrainTexture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(p.offset), data.textureWidth,
                        static_cast<GLsizei>(rows), GL_RGBA, GL_UNSIGNED_BYTE,
                        data.texturePixels.data() + p.offset * rowBytes);
        glBindTexture(GL_TEXTURE_2D, 0);
        p.offset += rows;
        if (p.offset >= height) p.step = Step::Mipmaps;
        break;
      }
      case Step::Mipmaps:
        glBindTexture(GL_TEXTURE_2D, terrainTexture);
        GLLoader::GenerateMipmap(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        p.step = Step::Done;
        break;
      case Step::Done:
        map = std::move(data.map);
        indexCount = static_cast<int>(data.indices.size());
        return FinishInstall(true);
    }
    if (std::chrono::steady_clock::now() - start >= budget) return false;
  }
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
