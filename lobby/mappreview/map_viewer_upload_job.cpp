// The mesh and the texture uploaded by the viewer's thread of its own, and
// the install's steps that hand them there and take them back.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "framework/render/gl_hand_over.h"
#include "framework/render/gl_loader.h"
#include "lobby/mappreview/map_viewer.h"
#include "lobby/mappreview/map_viewer_install.h"
#include "lobby/mappreview/map_viewer_texture_levels.h"
#include "lobby/mappreview/map_viewer_upload_job.h"

namespace palvestrine {

void MapViewer::UploadJob::Run() {
  GLHandOver::Take(given, true);
  if (discard) glDeleteTextures(1, &discard);
  GLuint buffers[2] = {0, 0};
  GLLoader::GenBuffers(2, buffers);
  vertexBuffer = buffers[0];
  indexBuffer = buffers[1];
  GLLoader::BindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
  GLLoader::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                       GL_STATIC_DRAW);
  GLLoader::BindBuffer(GL_ARRAY_BUFFER, indexBuffer);
  GLLoader::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                       GL_STATIC_DRAW);
  GLLoader::BindBuffer(GL_ARRAY_BUFFER, 0);
  const bool textured = pixels.empty() || UploadTexture();
  ok = textured && vertexBuffer && indexBuffer && glGetError() == GL_NO_ERROR;
  if (ok) {
    vertices = {};
    indices = {};
    pixels = {};
  }
  // Complete before the thread says so: the frame that takes it never waits.
  fence = GLHandOver::Give();
  GLHandOver::Complete(fence);
}

bool MapViewer::UploadJob::UploadTexture() {
  if (!texture) {
    texture = NewTerrainTexture();
    if (!texture) return false;
    GLLoader::TexStorage2D(GL_TEXTURE_2D, levels, GL_RGBA8, width, height);
    GLint immutable = GL_FALSE;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
    while (glGetError() != GL_NO_ERROR) {
    }
    if (!immutable) AllocateLevels(width, height, levels);
  }
  glBindTexture(GL_TEXTURE_2D, texture);
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  const int band = static_cast<int>(std::max<size_t>((size_t{1} << 20) / rowBytes, 1));
  for (int row = 0; row < height; row += band)
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, width, std::min(band, height - row), GL_RGBA, GL_UNSIGNED_BYTE,
                    pixels.data() + static_cast<size_t>(row) * rowBytes);
  GLuint framebuffers[2] = {0, 0};
  GLLoader::GenFramebuffers(2, framebuffers);
  bool filtered = framebuffers[0] && framebuffers[1];
  for (int level = 1; filtered && level < levels; ++level) {
    filtered = AttachLevels(framebuffers[0], framebuffers[1], texture, level);
    if (filtered) BlitLevelRows(width, height, level, 0, static_cast<GLint>(LevelSide(height, level)));
  }
  GLLoader::BindFramebuffer(GL_FRAMEBUFFER, 0);
  GLLoader::DeleteFramebuffers(2, framebuffers);
  // Without framebuffer objects the driver generates every level.
  if (!filtered && levels > 1) GLLoader::GenerateMipmap(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  return true;
}

bool MapViewer::UploadJob::Finish(bool wait) {
  while (!done.load(std::memory_order_acquire)) {
    if (!wait) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return GLHandOver::Take(fence, wait);
}

bool MapViewer::StartUploadJob(MapPreviewData& data, bool textured, int levels) {
  CollectAbandonedUploads(false);
  if (!worker_ && !workerFailed_) StartWorker();
  if (!worker_) return false;
  auto job = std::make_unique<UploadJob>();
  job->vertices = std::move(data.vertices);
  job->indices = std::move(data.indices);
  if (textured) {
    job->pixels = std::move(data.texturePixels);
    job->width = data.textureWidth;
    job->height = data.textureHeight;
    job->levels = levels;
  }
  // The texture kept from the map before: filled again when of this size
  // (every level is written over, so nothing of that map stays), else freed
  // there.
  const bool fits = textured && keptTexture_.width == data.textureWidth && keptTexture_.height == data.textureHeight;
  (fits ? job->texture : job->discard) = std::exchange(keptTexture_, {}).name;
  // What this context did to the kept texture is done before the thread uses it.
  job->given = GLHandOver::Give();
  UploadJob* made = job.get();
  PostJob([made] { made->Run(); }, made->done);
  uploadJob_ = std::move(job);
  return true;
}

void MapViewer::CollectAbandonedUploads(bool wait) {
  for (auto it = abandonedUploads_.begin(); it != abandonedUploads_.end();) {
    if (!(*it)->Finish(wait)) {
      ++it;
      continue;
    }
    FreeUpload(**it);
    it = abandonedUploads_.erase(it);
  }
}

void MapViewer::FreeUpload(UploadJob& job) {
  FreeThere({std::exchange(job.texture, 0)}, {std::exchange(job.indexBuffer, 0), std::exchange(job.vertexBuffer, 0)});
  // A fence that was never waited for (the thread could not run the job).
  if (job.given) GLLoader::DeleteSync(std::exchange(job.given, nullptr));
}

void MapViewer::PostJob(std::function<void()> run, std::atomic<bool>& done) {
  worker_->Post([run = std::move(run), &done, wake = wake](bool current) {
    if (current) run();
    done.store(true, std::memory_order_release);
    if (wake) wake();
  });
}

bool MapViewer::StartThreadUpload() {
  using Step = PendingInstall::Step;
  PendingInstall& p = *install_;
  MapPreviewData& data = p.data;
  // One upload off this thread at a time: an abandoned one still holds
  // its memory until its thread is done.
  CollectAbandonedUploads(false);
  if (!abandonedUploads_.empty()) return false;
  p.step = StartUploadJob(data, p.textured, p.levels) ? Step::AwaitUpload : Step::VertexStore;
  return true;
}

// Takes the buffers and texture the thread made, or makes them here when it could not.
bool MapViewer::TakeThreadUpload() {
  using Step = PendingInstall::Step;
  PendingInstall& p = *install_;
  MapPreviewData& data = p.data;
  // Nothing done here until the thread is; the frame goes on.
  if (!uploadJob_->Finish(false)) return false;
  const std::unique_ptr<UploadJob> job = std::move(uploadJob_);
  if (!job->ok) {
    // The other context would not do: the upload is made here instead,
    // from what the thread was given.
    FreeUpload(*job);
    data.vertices = std::move(job->vertices);
    data.indices = std::move(job->indices);
    if (p.textured) data.texturePixels = std::move(job->pixels);
    StopWorker();
    workerFailed_ = true;
    p.step = Step::VertexStore;
    return true;
  }
  vertexBuffer = std::exchange(job->vertexBuffer, 0);
  indexBuffer = std::exchange(job->indexBuffer, 0);
  terrainTexture = std::exchange(job->texture, 0);
  if (terrainTexture) terrainStore_ = {terrainTexture, data.textureWidth, data.textureHeight, true};
  buffersThere_ = true;
  p.step = Step::Done;
  return true;
}

}  // namespace palvestrine
