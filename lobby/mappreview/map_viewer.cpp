// The viewer's life: its objects deleted, the texture kept aside for the next
// map, and what is left of its thread's work collected.
#include <memory>
#include <utility>
#include <vector>

#include "framework/render/gl_hand_over.h"
#include "framework/render/gl_loader.h"
#include "lobby/mappreview/map_viewer.h"
#include "lobby/mappreview/map_viewer_install.h"
#include "lobby/mappreview/map_viewer_pictures.h"
#include "lobby/mappreview/map_viewer_upload_job.h"

namespace palvestrine {

MapViewer::MapViewer() = default;

MapViewer::~MapViewer() {
  Reset();
  StopWorker();
  CollectAbandonedUploads(true);
  CollectPicture();
}

bool MapViewer::CanDrawInCurrentContext() {
  GLint mask = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
  while (glGetError() != GL_NO_ERROR) {
  }
  return (mask & GL_CONTEXT_CORE_PROFILE_BIT) == 0;
}

void MapViewer::DeleteObjects() {
  // A picture under way still draws from the buffers and the texture: what
  // the thread made goes there, after it.
  DropPicture();
  scene_.reset();
  if (buffersThere_) {
    FreeThere({}, {indexBuffer, vertexBuffer});
  } else {
    for (GLuint buffer : {indexBuffer, vertexBuffer})
      if (buffer) GLLoader::DeleteBuffers(1, &buffer);
  }
  if (terrainStore_.there)
    FreeThere({terrainTexture});
  else if (terrainTexture)
    glDeleteTextures(1, &terrainTexture);
  if (vertexArray) GLLoader::DeleteVertexArrays(1, &vertexArray);
  terrainTexture = indexBuffer = vertexBuffer = vertexArray = 0;
  terrainStore_ = {};
  buffersThere_ = false;
  indexCount = 0;
  ReleaseTarget(drawTarget);
  ReleaseTarget(sliceTarget);
  slicedPicture = {};
}

void MapViewer::ReleaseKeptTexture() {
  if (keptTexture_.there)
    FreeThere({keptTexture_.name});
  else if (keptTexture_.name)
    glDeleteTextures(1, &keptTexture_.name);
  keptTexture_ = {};
  CollectAbandonedUploads(false);
  CollectPicture();
}

void MapViewer::FreeThere(std::vector<GLuint> textures, std::vector<GLuint> buffers) {
  std::erase(textures, 0u);
  std::erase(buffers, 0u);
  if (textures.empty() && buffers.empty()) return;
  if (!worker_) {
    // The thread has ended: nothing else uses them.
    if (!textures.empty()) glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    if (!buffers.empty()) GLLoader::DeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
    return;
  }
  worker_->Post(
      [textures = std::move(textures), buffers = std::move(buffers), given = GLHandOver::Give()](bool current) mutable {
        if (!current) return;
        GLHandOver::Take(given, true);
        if (!textures.empty()) glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
        if (!buffers.empty()) GLLoader::DeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
      });
}

void MapViewer::ReleaseTarget(MapPreviewTarget& target) {
  if (!target.Adopted()) return target.Release();
  GLuint textures[2] = {0, 0};
  target.Surrender(textures);
  FreeThere({textures[0], textures[1]});
}

void MapViewer::Reset() {
  ReleaseKeptTexture();
  DropInstall();
  DeleteObjects();
  map.Clear();
  error.clear();
  keptPicture = {};
}

void MapViewer::ResetForNextMap() {
  // Only a whole install's texture: every level of it was made.
  if (IsLoaded() && terrainTexture && terrainStore_.width > 0) {
    ReleaseKeptTexture();
    keptTexture_ = terrainStore_;
    terrainTexture = 0;
  }
  DropInstall();
  DeleteObjects();
  map.Clear();
  error.clear();
  keptPicture = {};
}

}  // namespace palvestrine
