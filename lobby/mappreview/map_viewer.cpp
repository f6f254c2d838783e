// The viewer's life: its objects deleted, the texture kept aside for the next
// map, and what is left of its thread's work collected.
#include <memory>
#include <utility>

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
  // A picture under way still draws from the buffers: they go after it,
  // there. (The texture may go here: a stale name samples no memory.)
  DropPicture();
  scene_.reset();
  const GLuint buffers[2] = {indexBuffer, vertexBuffer};
  if (pictureJob_ && (buffers[0] || buffers[1])) {
    worker_->Post([buffers](bool current) {
      if (current) GLLoader::DeleteBuffers(2, buffers);
    });
  } else {
    for (GLuint buffer : buffers)
      if (buffer) GLLoader::DeleteBuffers(1, &buffer);
  }
  if (terrainTexture) glDeleteTextures(1, &terrainTexture);
  if (vertexArray) GLLoader::DeleteVertexArrays(1, &vertexArray);
  terrainTexture = indexBuffer = vertexBuffer = vertexArray = 0;
  terrainStore_ = {};
  indexCount = 0;
  drawTarget.Release();
  sliceTarget.Release();
  slicedPicture = {};
}

void MapViewer::ReleaseKeptTexture() {
  if (keptTexture_.name) glDeleteTextures(1, &keptTexture_.name);
  keptTexture_ = {};
  CollectAbandonedUploads(false);
  CollectPicture();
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
