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

// The install's steps in order. The stores are allocated a step each (the
// driver clears a new store: one call whatever its size; the texture's may
// be made by a thread of its own, awaited a slice at a time); everything else
// goes in parts that fit the slice: buffer bytes, texture rows, and the mip
// levels filtered one from the next finer, a band of rows at a time, as
// glGenerateMipmap would filter them (a linear blit halving the level).
struct MapViewer::PendingInstall {
  enum class Step {
    Check,
    VertexStore,
    Vertices,
    IndexStore,
    Indices,
    TextureStore,
    AwaitStore,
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
  GLuint readFramebuffer = 0;  // the finer level
  GLuint drawFramebuffer = 0;  // the level being filtered
};

// A texture store made by a thread of its own in the shared context. The
// name is made here (and freed here when the install is abandoned); the
// thread sets `fence` and `ok` before `done`.
struct MapViewer::StoreJob {
  GLuint texture = 0;
  std::thread thread;
  std::atomic<bool> done{false};
  GLsync fence = nullptr;
  bool ok = false;
  // After `done`: the thread joined, the fence gone once signalled.
  bool Finish(bool wait) {
    if (!done.load(std::memory_order_acquire)) {
      if (!wait) return false;
    }
    if (thread.joinable()) thread.join();
    if (fence) {
      const GLenum state = GLLoader::ClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
      if (state == GL_TIMEOUT_EXPIRED && !wait) return false;
      if (state == GL_TIMEOUT_EXPIRED) glFinish();
      GLLoader::DeleteSync(fence);
      fence = nullptr;
    }
    return true;
  }
};

MapViewer::MapViewer() = default;

MapViewer::~MapViewer() {
  Reset();
  CollectAbandonedStores(true);
}

bool MapViewer::StartStoreJob(int width, int height, int levels) {
  CollectAbandonedStores(false);
  if (!storeContext_ && !storeContextFailed_) {
    storeContext_ = GLSharedContext::CreateForCurrent();
    storeContextFailed_ = !storeContext_;
  }
  if (!storeContext_) return false;
  auto job = std::make_unique<StoreJob>();
  job->texture = NewTerrainTexture();
  if (!job->texture) return false;
  StoreJob* made = job.get();
  GLSharedContext* context = storeContext_.get();
  // The texture's parameters are set before the thread sees the name.
  glFlush();
  made->thread = std::thread([made, context, width, height, levels] {
    if (context->MakeCurrent()) {
      glBindTexture(GL_TEXTURE_2D, made->texture);
      for (int level = 0; level < levels; ++level)
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, static_cast<GLsizei>(LevelSide(width, level)),
                     static_cast<GLsizei>(LevelSide(height, level)), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glBindTexture(GL_TEXTURE_2D, 0);
      made->ok = glGetError() == GL_NO_ERROR;
      made->fence = GLLoader::FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
      // Without fences the store is complete before the thread says so.
      if (made->fence)
        glFlush();
      else
        glFinish();
      context->Release();
    }
    made->done.store(true, std::memory_order_release);
  });
  storeJob_ = std::move(job);
  return true;
}

void MapViewer::CollectAbandonedStores(bool wait) {
  for (auto it = abandonedStores_.begin(); it != abandonedStores_.end();) {
    if (!(*it)->Finish(wait)) {
      ++it;
      continue;
    }
    glDeleteTextures(1, &(*it)->texture);
    it = abandonedStores_.erase(it);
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
  if (terrainTexture) glDeleteTextures(1, &terrainTexture);
  if (indexBuffer) GLLoader::DeleteBuffers(1, &indexBuffer);
  if (vertexBuffer) GLLoader::DeleteBuffers(1, &vertexBuffer);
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
  CollectAbandonedStores(false);
}

void MapViewer::DropInstall() {
  // A store still being made is freed once its thread is done.
  if (storeJob_) abandonedStores_.push_back(std::move(storeJob_));
  CollectAbandonedStores(false);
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
  PendingInstall& p = *install_;
  MapPreviewData& data = p.data;
  // A step that cannot be split waits for a slice of its own.
  auto fits = [&](size_t cost) { return first || cost <= left; };
  switch (p.step) {
    case Step::Check:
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
      GLLoader::GenVertexArrays(1, &vertexArray);
      GLLoader::GenBuffers(1, &vertexBuffer);
      GLLoader::GenBuffers(1, &indexBuffer);
      if (!vertexArray || !vertexBuffer || !indexBuffer) {
        error = "Spring map mesh upload failed";
        FinishInstall(false);
        return true;
      }
      p.step = Step::VertexStore;
      return true;
    case Step::VertexStore:
    case Step::IndexStore: {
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
    case Step::Vertices:
    case Step::Indices: {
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
    case Step::TextureStore: {
      const size_t need = static_cast<size_t>(std::max(data.textureWidth, 0)) *
                          static_cast<size_t>(std::max(data.textureHeight, 0)) * 4;
      if (!data.textureReady) {
        error = "Map loaded; terrain texture unavailable";
        p.step = Step::Done;
        return true;
      }
      if (data.textureWidth <= 0 || data.textureHeight <= 0 || data.texturePixels.size() < need) {
        error = "Map loaded; prepared terrain texture upload failed";
        p.step = Step::Done;
        return true;
      }
      p.levels = LevelCount(data.textureWidth, data.textureHeight);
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
      if (storeOffThread) {
        // Only one store is made off the main thread at a time.
        if (!abandonedStores_.empty()) return false;
        if (StartStoreJob(data.textureWidth, data.textureHeight, p.levels)) {
          p.step = Step::AwaitStore;
          return true;
        }
      }
      if (!fits(kStoreWorkPerByte * bytes)) return false;
      terrainTexture = NewTerrainTexture();
      if (!terrainTexture) {
        error = "Map loaded; prepared terrain texture upload failed";
        p.step = Step::Done;
        return true;
      }
      for (int level = 0; level < p.levels; ++level)
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, static_cast<GLsizei>(LevelSide(data.textureWidth, level)),
                     static_cast<GLsizei>(LevelSide(data.textureHeight, level)), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      terrainStore_ = {terrainTexture, data.textureWidth, data.textureHeight};
      work = kStoreWorkPerByte * bytes;
      lastSlice_.stored += bytes;
      p.step = Step::TextureRows;
      p.offset = 0;
      return true;
    }
    case Step::AwaitStore: {
      // Nothing done here until the thread is; the frame goes on.
      if (!storeJob_->Finish(false)) return false;
      const std::unique_ptr<StoreJob> job = std::move(storeJob_);
      if (!job->ok) {
        // The other context would not do: the store is made here instead.
        glDeleteTextures(1, &job->texture);
        storeContext_.reset();
        storeContextFailed_ = true;
        p.step = Step::TextureStore;
        return true;
      }
      terrainTexture = job->texture;
      terrainStore_ = {terrainTexture, data.textureWidth, data.textureHeight};
      for (int level = 0; level < p.levels; ++level)
        lastSlice_.stored += LevelBytes(data.textureWidth, data.textureHeight, level);
      p.step = Step::TextureRows;
      p.offset = 0;
      return true;
    }
    case Step::TextureRows: {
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
    case Step::MipRows: return FilterMipRows(left, first, work);
    case Step::Done:
      map = std::move(data.map);
      indexCount = p.indexCount;
      FinishInstall(true);
      return true;
  }
  return true;
}

bool MapViewer::FilterMipRows(size_t left, bool first, size_t& work) {
  PendingInstall& p = *install_;
  const int textureWidth = p.data.textureWidth;
  const int textureHeight = p.data.textureHeight;
  const auto fineWidth = static_cast<GLint>(LevelSide(textureWidth, p.level - 1));
  const auto fineHeight = static_cast<GLint>(LevelSide(textureHeight, p.level - 1));
  const auto width = static_cast<GLint>(LevelSide(textureWidth, p.level));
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
  // Bands only where the level halves the finer one exactly: there each row
  // is filtered from its own two rows, as in a blit of the whole level.
  // Otherwise (an odd side) the whole level is one step.
  const bool halves = fineHeight == 2 * height;
  const size_t rowCost = kFilterWorkPerByte * fineRowBytes * (halves ? 2 : static_cast<size_t>(fineHeight));
  const size_t rowsLeft = static_cast<size_t>(height) - p.offset;
  const size_t forRows = left > kFilterStepWork ? left - kFilterStepWork : 0;
  size_t rows = halves ? std::min(forRows / rowCost, rowsLeft) : (first || rowCost <= forRows ? rowsLeft : 0);
  if (rows == 0) {
    if (!first) return false;
    rows = 1;
  }
  GLLoader::BindFramebuffer(GL_READ_FRAMEBUFFER, p.readFramebuffer);
  GLLoader::BindFramebuffer(GL_DRAW_FRAMEBUFFER, p.drawFramebuffer);
  if (p.offset == 0) {
    GLLoader::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, terrainTexture,
                                   p.level - 1);
    GLLoader::FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, terrainTexture, p.level);
    if (GLLoader::CheckFramebufferStatus(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE ||
        GLLoader::CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      return generateAll();
  }
  const auto top = static_cast<GLint>(p.offset);
  const auto bottom = static_cast<GLint>(p.offset + rows);
  GLLoader::BlitFramebuffer(0, halves ? 2 * top : 0, fineWidth, halves ? 2 * bottom : fineHeight, 0, top, width, bottom,
                            GL_COLOR_BUFFER_BIT, GL_LINEAR);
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
