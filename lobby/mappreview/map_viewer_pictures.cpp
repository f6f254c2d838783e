// The viewer's thread of its own and the pictures of the installed map drawn
// there: the request, the drawing there and the hand-over of the finished
// picture.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/render/gl_hand_over.h"
#include "framework/render/gl_loader.h"
#include "lobby/mappreview/map_viewer.h"
#include "lobby/mappreview/map_viewer_pictures.h"

namespace palvestrine {

// Runs on the worker thread for a job posted by RequestPicture. The job's textures go into the
// target for the drawing and come back out at the end, so the target holds none between pictures;
// the result travels in the job's own fields.
void MapViewer::PictureDrawer::Draw(PictureJob& job) {
  // This context's last use of the textures handed back is done first.
  GLHandOver::Take(job.released, true);
  const int width = PictureTargetWidth(job.px);
  const int height = PictureTargetHeight(job.px, job.H);
  // A pair of another size cannot be reused. Zeroing both names sends the code below to the branch
  // that makes new ones.
  if (job.textures[0] && (job.width != width || job.height != height)) {
    glDeleteTextures(2, job.textures);
    job.textures[0] = job.textures[1] = 0;
  }
  if (job.textures[0]) {
    target.Adopt(job.textures, width, height);
  } else {
    // Made here with stores that hold up no drawing of the window's.
    GLuint made[2] = {0, 0};
    if (MapPreviewTarget::MakeTextures(width, height, made)) target.Adopt(made, width, height);
  }
  Use(job);
  // Cleared first, or the text of an earlier picture could be reported for this one.
  viewer.error.clear();
  job.ok = DrawMapPicture(viewer, target, job.camera, job.px, job.H, job.startBoxes, job.highlighted,
                          [&job] { return !job.cancelled.load(std::memory_order_relaxed); });
  if (!job.ok) job.error = viewer.error;
  // Until here these held the size of the pair handed in; from now on they give the size
  // CollectPicture adopts the result with.
  job.width = target.Width();
  job.height = target.Height();
  target.Surrender(job.textures);
  // Complete before the thread says so: the frame that takes it never waits.
  job.fence = GLHandOver::Give();
  GLHandOver::Complete(job.fence);
}

void MapViewer::PictureDrawer::Use(const PictureJob& job) {
  // Pictures of one install share one scene object, so the copy is made only when the install
  // changes. Holding the old scene also keeps its address from being reused, which makes comparing
  // pointers enough.
  if (scene != job.scene) {
    scene = job.scene;
    viewer.map = scene->map;
    viewer.vertexBuffer = scene->vertexBuffer;
    viewer.indexBuffer = scene->indexBuffer;
    viewer.terrainTexture = scene->terrainTexture;
    viewer.indexCount = scene->indexCount;
  }
  viewer.showTexture = job.showTexture;
  viewer.showWater = job.showWater;
  viewer.forceWater = job.forceWater;
  viewer.waterHeight = job.waterHeight;
  // Smoothing is state of each context, so the thread's context has to be told what the request
  // recorded.
  if (job.smoothLines)
    glEnable(GL_LINE_SMOOTH);
  else
    glDisable(GL_LINE_SMOOTH);
  if (job.smoothPoints)
    glEnable(GL_POINT_SMOOTH);
  else
    glDisable(GL_POINT_SMOOTH);
}

void MapViewer::PictureDrawer::Release() {
  target.Release();
  // Zeroed before Reset so that it finds no borrowed names to delete; they belong to the viewer
  // that installed the map.
  viewer.vertexBuffer = viewer.indexBuffer = viewer.terrainTexture = 0;
  viewer.indexCount = 0;
  viewer.Reset();
  scene.reset();
}

void MapViewer::StartWorker() {
  worker_ = GLWorkerThread::Start();
  workerFailed_ = !worker_;
  if (worker_) drawer_ = std::make_shared<PictureDrawer>();
}

// Posts a marker and sleeps in 1 ms steps until it has run. The marker may refer to the local flag
// because this function cannot return before the flag is set.
void MapViewer::AwaitThread() {
  if (!worker_) return;
  std::atomic<bool> ran{false};
  worker_->Post([&ran](bool) { ran.store(true, std::memory_order_release); });
  while (!ran.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void MapViewer::StopWorker() {
  // The task holds its own reference to the drawer, so resetting the member below cannot destroy
  // it before Release has run.
  if (!worker_) return;
  // What the thread keeps is freed there; then it runs what is left and ends.
  worker_->Post([drawer = drawer_](bool) { drawer->Release(); });
  worker_.reset();
  drawer_.reset();
}

// Hands each error over once: the exchange empties it, so a second call returns false and leaves
// the argument untouched.
bool MapViewer::TakePictureError(std::string& why) {
  if (pictureError_.empty()) return false;
  why = std::exchange(pictureError_, {});
  return true;
}

void MapViewer::DropPicture() {
  slicedPicture = {};
  if (pictureJob_) pictureJob_->cancelled.store(true, std::memory_order_relaxed);
  CollectPicture();
}

// Returns true only when the kept picture has this key, so the caller asks again until it does. If
// key 8 is asked for while 7 is being drawn, that call cancels 7 and returns false; a later call
// collects 7 and posts 8, and one after 8 has finished returns true.
bool MapViewer::RequestPicture(uint64_t key, const PixelRect& px, int H, const MapPreviewCamera& camera,
                               const std::vector<StartRect>& startBoxes, bool highlighted, bool smoothLines,
                               bool smoothPoints) {
  CollectPicture();
  if (!DrawsElsewhere()) return false;
  if (keptPicture.held && keptPicture.key == key) return true;
  if (pictureJob_) {
    // One picture at a time: one no longer wanted stops at its next share.
    if (pictureJob_->key != key) pictureJob_->cancelled.store(true, std::memory_order_relaxed);
    return false;
  }
  // Built at the first picture and then shared by the later ones; CollectPicture compares this
  // pointer to tell whether a picture still belongs to the current map.
  if (!scene_) {
    auto scene = std::make_shared<PictureScene>();
    scene->map.loaded = map.loaded;
    scene->map.width = map.width;
    scene->map.height = map.height;
    scene->map.squareSize = map.squareSize;
    scene->map.minHeight = map.minHeight;
    scene->map.maxHeight = map.maxHeight;
    scene->map.water = map.water;
    scene->map.heights = map.heights;
    scene->map.heightStep = map.heightStep;
    scene->vertexBuffer = vertexBuffer;
    scene->indexBuffer = indexBuffer;
    scene->terrainTexture = terrainTexture;
    scene->indexCount = indexCount;
    scene_ = std::move(scene);
  }
  auto job = std::make_unique<PictureJob>();
  job->key = key;
  job->px = px;
  job->H = H;
  job->camera = camera;
  job->startBoxes = startBoxes;
  job->highlighted = highlighted;
  job->showTexture = showTexture;
  job->showWater = showWater;
  job->forceWater = forceWater;
  job->waterHeight = waterHeight;
  job->smoothLines = smoothLines;
  job->smoothPoints = smoothPoints;
  job->scene = scene_;
  // The target shown before this one is drawn into, once this context is
  // done with it.
  job->width = sliceTarget.Width();
  job->height = sliceTarget.Height();
  sliceTarget.Surrender(job->textures);
  if (job->textures[0]) job->released = GLHandOver::Give();
  // The raw pointer stays valid because pictureJob_ owns the job and CollectPicture lets go of it
  // only once it is finished.
  PictureJob* made = job.get();
  PostJob([drawer = drawer_, made] { drawer->Draw(*made); }, made->done);
  pictureJob_ = std::move(job);
  return false;
}

void MapViewer::CollectPicture() {
  if (!pictureJob_ || !pictureJob_->Finished()) return;
  const std::unique_ptr<PictureJob> job = std::move(pictureJob_);
  // A picture can finish after being cancelled or after the scene has changed; it is then not
  // shown and its error is not reported, but its textures are still dealt with.
  const bool wanted = !job->cancelled.load(std::memory_order_relaxed) && job->scene == scene_;
  if (wanted && !job->ok && !job->error.empty()) pictureError_ = job->error;
  if (!job->textures[0]) return;
  const bool shown = job->ok && wanted;
  if (!shown) {
    // Kept for the next picture.
    if (!sliceTarget.Width()) {
      sliceTarget.Adopt(job->textures, job->width, job->height);
    } else {
      FreeThere({job->textures[0], job->textures[1]});
    }
    return;
  }
  GLuint before[2] = {0, 0};
  const int beforeWidth = drawTarget.Width();
  const int beforeHeight = drawTarget.Height();
  // Two pairs alternate: the shown one is taken out, the new one takes its place, and the old one
  // goes to sliceTarget for the next request to hand over.
  drawTarget.Surrender(before);
  drawTarget.Adopt(job->textures, job->width, job->height);
  if (!drawTarget.Attach()) {
    // With nothing marked as held, the next request for this key draws it again.
    keptPicture = {};
    FreeThere({before[0], before[1]});
    return;
  }
  if (before[0]) {
    ReleaseTarget(sliceTarget);
    sliceTarget.Adopt(before, beforeWidth, beforeHeight);
  }
  keptPicture = {
      true, job->key, drawTarget.Generation(), {job->px.left, job->px.bottom, job->px.width, job->px.height}};
  ++terrainDraws;
}

}  // namespace palvestrine
