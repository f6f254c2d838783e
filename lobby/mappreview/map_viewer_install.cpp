// The install's course: a slice at a time, each step named for what it does;
// the steps that upload here are in map_viewer_install_slices.cpp, the
// thread's upload in map_viewer_upload_job.cpp.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/render/gl_loader.h"
#include "lobby/mappreview/map_viewer.h"
#include "lobby/mappreview/map_viewer_install.h"
#include "lobby/mappreview/map_viewer_texture_levels.h"
#include "lobby/mappreview/map_viewer_upload_job.h"

namespace palvestrine {
namespace {

constexpr size_t kMaxIndices = 2147483647u;
constexpr size_t kAnyWork = std::numeric_limits<size_t>::max();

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

std::string MeshProblem(const std::vector<float>& vertices, const std::vector<uint32_t>& indices) {
  if (vertices.empty() || indices.empty()) return "Spring map mesh is empty";
  if (indices.size() > kMaxIndices) return "Spring map mesh exceeds GL index limit";
  return {};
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

bool MapViewer::InstallWaitsForThread() const {
  if (!install_) return false;
  using Step = PendingInstall::Step;
  return install_->step == Step::AwaitUpload || (install_->step == Step::Upload && !abandonedUploads_.empty());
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

}  // namespace palvestrine
