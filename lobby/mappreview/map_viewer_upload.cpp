#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/render/gl_loader.h"
#include "lobby/mappreview/map_viewer.h"
#include "lobby/mappreview/map_viewer_pictures.h"

namespace palvestrine {
namespace {

constexpr size_t kMaxIndices = 2147483647u;
constexpr size_t kAnyWork = std::numeric_limits<size_t>::max();

size_t LevelSide(int side, int level) { return static_cast<size_t>(std::max(side >> level, 1)); }

size_t LevelBytes(int width, int height, int level) { return LevelSide(width, level) * LevelSide(height, level) * 4; }

int LevelCount(int width, int height) {
  int levels = 1;
  while ((width >> levels) > 0 || (height >> levels) > 0) ++levels;
  return levels;
}

// Why a mesh cannot be uploaded; empty when it can.
std::string MeshProblem(const std::vector<float>& vertices, const std::vector<uint32_t>& indices) {
  if (vertices.empty() || indices.empty()) return "Spring map mesh is empty";
  if (indices.size() > kMaxIndices) return "Spring map mesh exceeds GL index limit";
  return {};
}

// Why the prepared texture cannot be uploaded (the terrain then installs
// untextured, with this note); empty when it can.
std::string TextureProblem(const MapPreviewData& data) {
  if (!data.textureReady) return "Map loaded; terrain texture unavailable";
  const size_t need =
      static_cast<size_t>(std::max(data.textureWidth, 0)) * static_cast<size_t>(std::max(data.textureHeight, 0)) * 4;
  if (data.textureWidth <= 0 || data.textureHeight <= 0 || data.texturePixels.size() < need)
    return "Map loaded; prepared terrain texture upload failed";
  return {};
}

// A store for every level of the bound texture. The driver clears a new
// store: most of a second for a big map where first touches of memory are
// slow, in this one call.
void AllocateLevels(int width, int height, int levels) {
  for (int level = 0; level < levels; ++level)
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, static_cast<GLsizei>(LevelSide(width, level)),
                 static_cast<GLsizei>(LevelSide(height, level)), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

// Attaches mip level `level - 1` of `texture` for reading and `level` for
// drawing; false when the driver cannot draw into them.
bool AttachLevels(GLuint readFramebuffer, GLuint drawFramebuffer, GLuint texture, int level) {
  GLLoader::BindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
  GLLoader::BindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer);
  GLLoader::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level - 1);
  GLLoader::FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level);
  return GLLoader::CheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
         GLLoader::CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Rows [top, bottom) of the attached level filtered from the finer one, as
// glGenerateMipmap filters them (a linear blit halving the level): where the
// level halves the finer one exactly each row from its own two rows, else
// (an odd side) the whole level from the whole finer one.
void BlitLevelRows(int textureWidth, int textureHeight, int level, GLint top, GLint bottom) {
  const auto fineWidth = static_cast<GLint>(LevelSide(textureWidth, level - 1));
  const auto fineHeight = static_cast<GLint>(LevelSide(textureHeight, level - 1));
  const auto width = static_cast<GLint>(LevelSide(textureWidth, level));
  const auto height = static_cast<GLint>(LevelSide(textureHeight, level));
  const bool halves = fineHeight == 2 * height;
  if (!halves) {
    top = 0;
    bottom = height;
  }
  GLLoader::BlitFramebuffer(0, halves ? 2 * top : 0, fineWidth, halves ? 2 * bottom : fineHeight, 0, top, width, bottom,
                            GL_COLOR_BUFFER_BIT, GL_LINEAR);
}

// A texture named and bound, sampled mipmapped and clamped to its edges; 0
// when the driver gives no name.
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

// What a slice changes of the state the interface draws with, put back as it
// was when the slice ends: the interface draws between the slices.
class KeptState {
 public:
  KeptState() {
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray_);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer_);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer_);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer_);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer_);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment_);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength_);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &skipRows_);
    glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &skipPixels_);
    scissor_ = glIsEnabled(GL_SCISSOR_TEST);
    // Rows are tightly packed, from client memory; a blit is clipped by the scissor box.
    GLLoader::BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glDisable(GL_SCISSOR_TEST);
  }
  ~KeptState() {
    if (scissor_) glEnable(GL_SCISSOR_TEST);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, skipPixels_);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, skipRows_);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment_);
    GLLoader::BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer_));
    GLLoader::BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer_));
    GLLoader::BindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer_));
    GLLoader::BindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer_));
    GLLoader::BindVertexArray(static_cast<GLuint>(vertexArray_));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
  }
  KeptState(const KeptState&) = delete;
  KeptState& operator=(const KeptState&) = delete;

 private:
  GLint texture_ = 0, vertexArray_ = 0, arrayBuffer_ = 0, unpackBuffer_ = 0;
  GLint readFramebuffer_ = 0, drawFramebuffer_ = 0;
  GLint alignment_ = 4, rowLength_ = 0, skipRows_ = 0, skipPixels_ = 0;
  GLboolean scissor_ = GL_FALSE;
};

}  // namespace

// The install's steps in order. With a context shared with a thread of its
// own, that thread uploads the mesh and the texture (Upload, AwaitUpload).
// Otherwise it is done here: the stores are allocated a step each (the driver
// clears a new store: one call whatever its size); everything else goes in
// parts that fit the slice: buffer bytes, texture rows, and the mip levels
// filtered one from the next finer, a band of rows at a time.
struct MapViewer::PendingInstall {
  enum class Step {
    Check,
    Upload,
    AwaitUpload,
    VertexStore,
    Vertices,
    IndexStore,
    Indices,
    TextureStore,
    TextureRows,
    MipRows,
    Done
  };
  MapPreviewData data;
  Step step = Step::Check;
  size_t offset = 0;  // bytes of a buffer, rows of a level
  int indexCount = 0;
  int level = 0;  // the mip level being filtered
  int levels = 1;
  bool textured = false;       // the texture is uploaded (else the note is set)
  GLuint readFramebuffer = 0;  // the finer level
  GLuint drawFramebuffer = 0;  // the level being filtered
};

// The mesh and the terrain texture uploaded by a thread of its own in the
// shared context while the frames go on: the stores made and filled and the
// mip levels filtered there, so the driver's clearing of new stores, every
// first touch of their memory and its first compile of the filter hold no
// frame. The texture store is immutable where the driver has such stores:
// making one takes no lock that the window's drawing waits for, as a
// glTexImage2D store does for all its length. Rows go up a megabyte a call
// for the same reason. The thread sets the names, `ok` and `fence` before
// `done`; what it was given stays until everything succeeded, for an
// install here instead.
struct MapViewer::UploadJob {
  std::vector<float> vertices;
  std::vector<uint32_t> indices;
  std::vector<uint8_t> pixels;  // empty: no texture
  int width = 0;
  int height = 0;
  int levels = 0;
  // In: the kept texture of this size to fill again (0: a store made there);
  // out: the terrain texture.
  GLuint texture = 0;
  // A kept texture of another size, deleted there: freeing its memory takes
  // time too.
  GLuint discard = 0;
  GLuint vertexBuffer = 0;
  GLuint indexBuffer = 0;
  std::atomic<bool> done{false};
  GLsync fence = nullptr;
  bool ok = false;

  // On the thread, with the shared context current.
  void Run() {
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
    fence = GLLoader::FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Without fences the upload is complete before the thread says so.
    if (fence)
      glFlush();
    else
      glFinish();
  }

  bool UploadTexture() {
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

  // After `done`: the fence gone once signalled.
  bool Finish(bool wait) {
    while (!done.load(std::memory_order_acquire)) {
      if (!wait) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (fence) {
      const GLenum state = GLLoader::ClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
      if (state == GL_TIMEOUT_EXPIRED && !wait) return false;
      if (state == GL_TIMEOUT_EXPIRED) glFinish();
      GLLoader::DeleteSync(fence);
      fence = nullptr;
    }
    return true;
  }

  // After Finish, here: what the thread made.
  void DeleteObjects() {
    if (texture) glDeleteTextures(1, &texture);
    if (indexBuffer) GLLoader::DeleteBuffers(1, &indexBuffer);
    if (vertexBuffer) GLLoader::DeleteBuffers(1, &vertexBuffer);
    texture = indexBuffer = vertexBuffer = 0;
  }
};

MapViewer::MapViewer() = default;

MapViewer::~MapViewer() {
  Reset();
  StopWorker();
  CollectAbandonedUploads(true);
  CollectPicture();
}

void MapViewer::StartWorker() {
  worker_ = GLWorkerThread::Start();
  workerFailed_ = !worker_;
  if (worker_) drawer_ = std::make_shared<PictureDrawer>();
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
  UploadJob* made = job.get();
  // What this context did to the kept texture is done before the thread sees it.
  glFlush();
  worker_->Post([made](bool current) {
    if (current) made->Run();
    made->done.store(true, std::memory_order_release);
  });
  uploadJob_ = std::move(job);
  return true;
}

void MapViewer::CollectAbandonedUploads(bool wait) {
  for (auto it = abandonedUploads_.begin(); it != abandonedUploads_.end();) {
    if (!(*it)->Finish(wait)) {
      ++it;
      continue;
    }
    (*it)->DeleteObjects();
    it = abandonedUploads_.erase(it);
  }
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

void MapViewer::DropInstall() {
  // An upload still under way is freed once its thread is done.
  if (uploadJob_) abandonedUploads_.push_back(std::move(uploadJob_));
  CollectAbandonedUploads(false);
  if (!install_) return;
  const GLuint framebuffers[2] = {install_->readFramebuffer, install_->drawFramebuffer};
  for (GLuint framebuffer : framebuffers)
    if (framebuffer) GLLoader::DeleteFramebuffers(1, &framebuffer);
  install_.reset();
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

bool MapViewer::Install(MapPreviewData&& data) {
  BeginInstall(std::move(data));
  while (!ContinueInstall({std::chrono::hours(1), kAnyWork})) {
  }
  return installOk_;
}

void MapViewer::BeginInstall(MapPreviewData&& data) {
  ResetForNextMap();
  installOk_ = false;
  install_ = std::make_unique<PendingInstall>();
  install_->data = std::move(data);
}

void MapViewer::FinishInstall(bool ok) {
  DropInstall();
  if (!ok) DeleteObjects();
  installOk_ = ok;
}

bool MapViewer::ContinueInstall(const InstallSlice& slice) {
  lastSlice_ = {};
  if (!install_) return true;
  const auto start = std::chrono::steady_clock::now();
  const KeptState kept;
  while (install_) {
    const size_t left = slice.work > lastSlice_.work ? slice.work - lastSlice_.work : 0;
    size_t work = 0;
    if (!InstallStep(left, lastSlice_.steps == 0, work)) return false;
    lastSlice_.work += work;
    ++lastSlice_.steps;
    if (!install_) break;
    if (lastSlice_.work >= slice.work || std::chrono::steady_clock::now() - start >= slice.time) return false;
  }
  return true;
}

bool MapViewer::InstallStep(size_t left, bool first, size_t& work) {
  using Step = PendingInstall::Step;
  switch (install_->step) {
    case Step::Check: return CheckInstallData();
    case Step::Upload: return StartThreadUpload();
    case Step::AwaitUpload: return TakeThreadUpload();
    case Step::VertexStore:
    case Step::IndexStore: return StoreMeshBuffer(left, first, work);
    case Step::Vertices:
    case Step::Indices: return UploadMeshPart(left, first, work);
    case Step::TextureStore: return StoreTexture(left, first, work);
    case Step::TextureRows: return UploadTextureRows(left, first, work);
    case Step::MipRows: return FilterMipRows(left, first, work);
    case Step::Done: {
      PendingInstall& p = *install_;
      map = std::move(p.data.map);
      indexCount = p.indexCount;
      FinishInstall(true);
      return true;
    }
  }
  return true;
}

// Checks what was prepared and makes the vertex array.
bool MapViewer::CheckInstallData() {
  using Step = PendingInstall::Step;
  PendingInstall& p = *install_;
  MapPreviewData& data = p.data;
  if (!data.error.empty()) {
    error = data.error;
    FinishInstall(false);
    return true;
  }
  if (!CanDrawInCurrentContext()) {
    error = "the terrain preview needs an OpenGL compatibility profile context";
    FinishInstall(false);
    return true;
  }
  if (std::string problem = MeshProblem(data.vertices, data.indices); !problem.empty()) {
    error = std::move(problem);
    FinishInstall(false);
    return true;
  }
  p.indexCount = static_cast<int>(data.indices.size());
  // A texture that cannot be uploaded leaves its note; the terrain
  // installs untextured.
  if (std::string problem = TextureProblem(data); !problem.empty())
    error = std::move(problem);
  else
    p.textured = true;
  p.levels = p.textured ? LevelCount(data.textureWidth, data.textureHeight) : 0;
  GLLoader::GenVertexArrays(1, &vertexArray);
  if (!vertexArray) {
    error = "Spring map mesh upload failed";
    FinishInstall(false);
    return true;
  }
  // Made now (a name is an object once bound); the slice puts the binding back.
  GLLoader::BindVertexArray(vertexArray);
  p.step = offMainThread ? Step::Upload : Step::VertexStore;
  return true;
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
    job->DeleteObjects();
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
  if (terrainTexture) terrainStore_ = {terrainTexture, data.textureWidth, data.textureHeight};
  p.step = Step::Done;
  return true;
}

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
  // stays.
  if (keptTexture_.name && keptTexture_.width == data.textureWidth && keptTexture_.height == data.textureHeight) {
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
