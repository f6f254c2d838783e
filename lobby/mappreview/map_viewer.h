#pragma once
// The map preview's OpenGL side: uploads a prepared map (vertex array, two
// buffers, a mipmapped texture) and draws terrain, water and start boxes
// with the compatibility profile's fixed-function pipeline. Main thread
// only, with the context current; destroy it while the context still is.

#include <SDL2/SDL_opengl.h>

#include <string>
#include <vector>

#include "lobby/mappreview/map_preview_data.h"
#include "lobby/session/lobby_state.h"

namespace palvestrine {

class MapViewer {
 public:
  MapViewer() = default;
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
};

}  // namespace palvestrine
