#pragma once
// What the map viewer's thread of its own draws a picture from and gives back
// (see MapViewer::RequestPicture): the viewer's parts shared by its files.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "framework/render/gl_hand_over.h"
#include "framework/render/gl_loader.h"
#include "lobby/mappreview/map_viewer.h"

namespace palvestrine {

// What pictures of one install are drawn from: the objects it uploaded
// (shared with the thread's context) and what drawing reads of the map.
struct MapViewer::PictureScene {
  SmfMap map;
  GLuint vertexBuffer = 0;
  GLuint indexBuffer = 0;
  GLuint terrainTexture = 0;
  int indexCount = 0;
};

// One picture: what it shows and where, copied at the request; the target
// textures it is drawn into (the ones shown before, handed back with a
// fence after this context's last use of them, or none: made there); and
// the thread's answer, set before `done`.
struct MapViewer::PictureJob {
  uint64_t key = 0;
  PixelRect px;
  int H = 0;
  MapPreviewCamera camera;
  std::vector<StartRect> startBoxes;
  bool highlighted = false;
  bool showTexture = true;
  bool showWater = true;
  bool forceWater = false;
  float waterHeight = 0.0f;
  bool smoothLines = false;
  bool smoothPoints = false;
  std::shared_ptr<const PictureScene> scene;
  GLuint textures[2] = {0, 0};
  int width = 0;
  int height = 0;
  GLsync released = nullptr;
  std::atomic<bool> cancelled{false};
  // The answer: the picture is in `textures`, `width` x `height`; or why it
  // could not be drawn (empty when it was stopped).
  bool ok = false;
  std::string error;
  GLsync fence = nullptr;
  std::atomic<bool> done{false};

  // Done, and its commands complete as this context sees them.
  bool Finished() {
    if (!done.load(std::memory_order_acquire) || !GLHandOver::Take(fence, false)) return false;
    // Taken there, unless the thread could not draw.
    if (released) GLLoader::DeleteSync(std::exchange(released, nullptr));
    return true;
  }
};

// What the thread keeps between pictures, used there only: a viewer drawing
// the scene with the install's objects (owning none of them) and the target
// it draws into.
struct MapViewer::PictureDrawer {
  MapViewer viewer;
  MapPreviewTarget target;
  std::shared_ptr<const PictureScene> scene;

  void Draw(PictureJob& job);
  // The scene and the picture's settings, as the viewer that asked has them.
  void Use(const PictureJob& job);
  // There, before the thread ends: its own objects freed, the borrowed ones
  // forgotten.
  void Release();
};

}  // namespace palvestrine
