#pragma once
// The upload made by the viewer's thread of its own (see
// MapViewer::offMainThread): the viewer's parts shared by its files.

#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/render/gl_loader.h"
#include "lobby/mappreview/map_viewer.h"

namespace palvestrine {

// The mesh and the terrain texture uploaded by a thread of its own in the
// shared context while the frames go on: the stores made and filled and the
// mip levels filtered there, so the driver's clearing of new stores, every
// first touch of their memory and its first compile of the filter hold no
// frame. The texture store is immutable where the driver has such stores:
// making one takes no lock that the window's drawing waits for, as a
// glTexImage2D store does for all its length. Rows go up a megabyte a call
// for the same reason. The thread sets the names, `ok` and `fence` before
// `done`; what it was given stays until everything succeeded, for an
// install here instead. What it made belongs to its context, which deletes
// it; the kept texture it is given comes behind `given`.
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
  // After this context's last use of the kept texture.
  GLsync given = nullptr;
  GLuint vertexBuffer = 0;
  GLuint indexBuffer = 0;
  std::atomic<bool> done{false};
  GLsync fence = nullptr;
  bool ok = false;

  // On the thread, with the shared context current.
  void Run();
  bool UploadTexture();
  // After `done`: the fence gone once signalled.
  bool Finish(bool wait);
};

}  // namespace palvestrine
