// The install's uploads made on this thread: the stores a step each, the
// buffer bytes, texture rows and mip rows in parts that fit a slice; and the
// unsliced uploads, made at once.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/render/gl_loader.h"
#include "lobby/mappreview/map_viewer.h"
#include "lobby/mappreview/map_viewer_install.h"
#include "lobby/mappreview/map_viewer_texture_levels.h"

namespace palvestrine {

// The vertex or the index buffer's storage.
bool MapViewer::StoreMeshBuffer(size_t left, bool first, size_t& work) {
  using Step = PendingInstall::Step;
  PendingInstall& p = *install_;
  MapPreviewData& data = p.data;
  // A step that cannot be split waits for a slice of its own.
  auto fits = [&](size_t cost) { return first || cost <= left; };
  if (!vertexBuffer) GLLoader::GenBuffers(1, &vertexBuffer);
  if (!indexBuffer) GLLoader::GenBuffers(1, &indexBuffer);
  if (!vertexBuffer || !indexBuffer) {
    error = "Spring map mesh upload failed";
    FinishInstall(false);
    return true;
  }
  const bool vertices = p.step == Step::VertexStore;
  const size_t bytes = vertices ? data.vertices.size() * sizeof(float) : data.indices.size() * sizeof(uint32_t);
  if (!fits(kStoreWorkPerByte * bytes)) return false;
  // The index buffer is bound in the preview's own vertex array, which
  // keeps it; the interface's element binding is not touched.
  GLLoader::BindVertexArray(vertexArray);
  const GLenum target = vertices ? GL_ARRAY_BUFFER : GL_ELEMENT_ARRAY_BUFFER;
  GLLoader::BindBuffer(target, vertices ? vertexBuffer : indexBuffer);
  GLLoader::BufferData(target, static_cast<GLsizeiptr>(bytes), nullptr, GL_STATIC_DRAW);
  work = kStoreWorkPerByte * bytes;
  lastSlice_.stored += bytes;
  p.step = vertices ? Step::Vertices : Step::Indices;
  p.offset = 0;
  return true;
}

// A part of the vertices or indices, within the slice.
bool MapViewer::UploadMeshPart(size_t left, bool first, size_t& work) {
  using Step = PendingInstall::Step;
  PendingInstall& p = *install_;
  MapPreviewData& data = p.data;
  const bool vertices = p.step == Step::Vertices;
  const size_t total = vertices ? data.vertices.size() * sizeof(float) : data.indices.size() * sizeof(uint32_t);
  const auto* bytes = vertices ? reinterpret_cast<const uint8_t*>(data.vertices.data())
                               : reinterpret_cast<const uint8_t*>(data.indices.data());
  // Whole values a part; at least one when the slice has just begun.
  size_t n = std::min(left, total - p.offset) / 4 * 4;
  if (n == 0) {
    if (!first) return false;
    n = std::min<size_t>(4, total - p.offset);
  }
  GLLoader::BindVertexArray(vertexArray);
  const GLenum target = vertices ? GL_ARRAY_BUFFER : GL_ELEMENT_ARRAY_BUFFER;
  GLLoader::BindBuffer(target, vertices ? vertexBuffer : indexBuffer);
  GLLoader::BufferSubData(target, static_cast<GLintptr>(p.offset), static_cast<GLsizeiptr>(n), bytes + p.offset);
  work = n;
  p.offset += n;
  if (p.offset < total) return true;
  // Uploaded: the copy here is no longer needed.
  if (vertices) {
    data.vertices = {};
    p.step = Step::IndexStore;
  } else {
    data.indices = {};
    p.step = Step::TextureStore;
  }
  p.offset = 0;
  return true;
}

// The texture's storage, or the one kept from the map before.
bool MapViewer::StoreTexture(size_t left, bool first, size_t& work) {
  using Step = PendingInstall::Step;
  PendingInstall& p = *install_;
  MapPreviewData& data = p.data;
  // A step that cannot be split waits for a slice of its own.
  auto fits = [&](size_t cost) { return first || cost <= left; };
  if (!p.textured) {
    p.step = Step::Done;
    return true;
  }
  size_t bytes = 0;
  for (int level = 0; level < p.levels; ++level) bytes += LevelBytes(data.textureWidth, data.textureHeight, level);
  // The texture kept from the map before, when of this size: its rows
  // and every mip level are written over below, so nothing of that map
  // stays. Not one that the thread of its own made while it runs: that one
  // is its context's.
  if (keptTexture_.name && keptTexture_.width == data.textureWidth && keptTexture_.height == data.textureHeight &&
      (!keptTexture_.there || !worker_)) {
    terrainTexture = std::exchange(keptTexture_, {}).name;
    terrainStore_ = {terrainTexture, data.textureWidth, data.textureHeight};
    p.step = Step::TextureRows;
    p.offset = 0;
    return true;
  }
  ReleaseKeptTexture();
  if (!fits(kStoreWorkPerByte * bytes)) return false;
  terrainTexture = NewTerrainTexture();
  if (!terrainTexture) {
    error = "Map loaded; prepared terrain texture upload failed";
    p.step = Step::Done;
    return true;
  }
  AllocateLevels(data.textureWidth, data.textureHeight, p.levels);
  terrainStore_ = {terrainTexture, data.textureWidth, data.textureHeight};
  work = kStoreWorkPerByte * bytes;
  lastSlice_.stored += bytes;
  p.step = Step::TextureRows;
  p.offset = 0;
  return true;
}

// Rows of the texture's base level, within the slice.
bool MapViewer::UploadTextureRows(size_t left, bool first, size_t& work) {
  using Step = PendingInstall::Step;
  PendingInstall& p = *install_;
  MapPreviewData& data = p.data;
  const size_t rowBytes = static_cast<size_t>(data.textureWidth) * 4;
  const auto height = static_cast<size_t>(data.textureHeight);
  size_t rows = std::min(left / rowBytes, height - p.offset);
  if (rows == 0) {
    if (!first) return false;
    rows = 1;
  }
  glBindTexture(GL_TEXTURE_2D, terrainTexture);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(p.offset), data.textureWidth, static_cast<GLsizei>(rows),
                  GL_RGBA, GL_UNSIGNED_BYTE, data.texturePixels.data() + p.offset * rowBytes);
  work = rows * rowBytes;
  p.offset += rows;
  if (p.offset < height) return true;
  data.texturePixels = {};
  p.step = p.levels > 1 ? Step::MipRows : Step::Done;
  p.level = 1;
  p.offset = 0;
  return true;
}

bool MapViewer::FilterMipRows(size_t left, bool first, size_t& work) {
  PendingInstall& p = *install_;
  const int textureWidth = p.data.textureWidth;
  const int textureHeight = p.data.textureHeight;
  const auto fineWidth = static_cast<GLint>(LevelSide(textureWidth, p.level - 1));
  const auto fineHeight = static_cast<GLint>(LevelSide(textureHeight, p.level - 1));
  const auto height = static_cast<GLint>(LevelSide(textureHeight, p.level));
  const size_t fineRowBytes = static_cast<size_t>(fineWidth) * 4;
  // Without framebuffer objects the driver generates every level in one call.
  auto generateAll = [&]() -> bool {
    const size_t cost = kFilterWorkPerByte * LevelBytes(textureWidth, textureHeight, 0) * 4 / 3;
    if (!first && cost > left) return false;
    glBindTexture(GL_TEXTURE_2D, terrainTexture);
    GLLoader::GenerateMipmap(GL_TEXTURE_2D);
    work = cost;
    p.step = PendingInstall::Step::Done;
    return true;
  };
  if (p.offset == 0) {
    if (!p.readFramebuffer) GLLoader::GenFramebuffers(1, &p.readFramebuffer);
    if (!p.drawFramebuffer) GLLoader::GenFramebuffers(1, &p.drawFramebuffer);
    if (!p.readFramebuffer || !p.drawFramebuffer) return generateAll();
  }
  // Bands only where the level halves the finer one exactly (see
  // BlitLevelRows); otherwise the whole level is one step.
  const bool halves = fineHeight == 2 * height;
  const size_t rowCost = kFilterWorkPerByte * fineRowBytes * (halves ? 2 : static_cast<size_t>(fineHeight));
  const size_t rowsLeft = static_cast<size_t>(height) - p.offset;
  const size_t forRows = left > kFilterStepWork ? left - kFilterStepWork : 0;
  size_t rows = halves ? std::min(forRows / rowCost, rowsLeft) : (first || rowCost <= forRows ? rowsLeft : 0);
  if (rows == 0) {
    if (!first) return false;
    rows = 1;
  }
  if (p.offset == 0) {
    if (!AttachLevels(p.readFramebuffer, p.drawFramebuffer, terrainTexture, p.level)) return generateAll();
  } else {
    GLLoader::BindFramebuffer(GL_READ_FRAMEBUFFER, p.readFramebuffer);
    GLLoader::BindFramebuffer(GL_DRAW_FRAMEBUFFER, p.drawFramebuffer);
  }
  BlitLevelRows(textureWidth, textureHeight, p.level, static_cast<GLint>(p.offset),
                static_cast<GLint>(p.offset + rows));
  work = kFilterStepWork + rows * rowCost;
  p.offset += rows;
  if (p.offset < static_cast<size_t>(height)) return true;
  p.offset = 0;
  if (++p.level >= p.levels) p.step = PendingInstall::Step::Done;
  return true;
}

bool MapViewer::UploadMesh(const std::vector<float>& vertices, const std::vector<uint32_t>& indices) {
  if (std::string problem = MeshProblem(vertices, indices); !problem.empty()) {
    error = std::move(problem);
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
  terrainTexture = NewTerrainTexture();
  if (!terrainTexture) return false;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  GLLoader::GenerateMipmap(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  return true;
}

}  // namespace palvestrine
