#pragma once
// The map preview's OpenGL side: uploads a prepared map (vertex array, two
// buffers, a mipmapped texture) and draws terrain, water and start boxes
// with the compatibility profile's fixed-function pipeline. Main thread
// only, with the context current; destroy it while the context still is.

#include <SDL2/SDL_opengl.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "lobby/mappreview/map_preview_data.h"
#include "lobby/session/lobby_state.h"

namespace palvestrine {

class MapViewer {
 public:
  MapViewer();
  ~MapViewer();
  MapViewer(const MapViewer&) = delete;
  MapViewer& operator=(const MapViewer&) = delete;

  // False in a core-profile context, which has no fixed-function pipeline.
  static bool CanDrawInCurrentContext();

  // Deletes the OpenGL objects and forgets the map; flags and water height stay.
  void Reset();
  // Installs a prepared result; false with `error` set when it cannot be
  // drawn. A missing or rejected texture still installs (untextured).
  bool Install(MapPreviewData&& data);
  // The same a slice at a time, so that no frame holds the main thread long:
  // BeginInstall takes the result, every ContinueInstall uploads until
  // `budget` is spent and returns true once the install has ended; then
  // InstallSucceeded says what Install would have returned.
  void BeginInstall(MapPreviewData&& data);
  bool ContinueInstall(std::chrono::steady_clock::duration budget);
  bool Installing() const { return install_ != nullptr; }
  bool InstallSucceeded() const { return installOk_; }
  bool UploadMesh(const std::vector<float>& vertices, const std::vector<uint32_t>& indices);
  bool UploadTexture(const std::vector<uint8_t>& pixels, int width, int height);

  bool IsLoaded() const { return map.loaded && indexCount > 0; }
  void DrawTerrain(bool wireframe);
  void DrawWater();
  void DrawStartBoxes(const std::vector<StartRect>& boxes, bool highlighted);
  // Terrain height at world (x, z), bilinear between the map's samples.
  float SampleHeight(float x, float z) const;

  bool showTexture = true;
  bool showWater = true;
  bool forceWater = false;
  float waterHeight = 0.0f;
  bool buildTextureFromTiles = true;
  SmfMap map;
  std::string error;
  GLuint vertexArray = 0;
  GLuint vertexBuffer = 0;
  GLuint indexBuffer = 0;
  GLuint terrainTexture = 0;
  int indexCount = 0;

 private:
  struct PendingInstall;
  // Ends the install with its result; always true (the install is over).
  bool FinishInstall(bool ok);
  std::unique_ptr<PendingInstall> install_;
  bool installOk_ = false;
};

}  // namespace palvestrine
