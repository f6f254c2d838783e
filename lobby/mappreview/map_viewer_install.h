#pragma once
// The install's state between its slices (see MapViewer::BeginInstall): the
// viewer's parts shared by the files of its steps.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/render/gl_loader.h"
#include "lobby/mappreview/map_viewer.h"

namespace palvestrine {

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

// Why a mesh cannot be uploaded; empty when it can.
std::string MeshProblem(const std::vector<float>& vertices, const std::vector<uint32_t>& indices);

}  // namespace palvestrine
