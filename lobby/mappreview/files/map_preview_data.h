#pragma once
// What a worker prepares for one map preview: the map, its terrain mesh
// (at most 258x258 vertices) and its terrain texture, ready to upload.

#include <cstdint>
#include <string>
#include <vector>

#include "lobby/mappreview/files/smf_map.h"

namespace palvestrine {

struct MapPreviewData {
  SmfMap map;
  // 8 floats a vertex: position x, y, z; normal x, y, z; texture u, v.
  std::vector<float> vertices;
  std::vector<uint32_t> indices;
  std::vector<uint8_t> texturePixels;  // RGBA, top row first
  int textureWidth = 1024;
  int textureHeight = 1024;
  std::string error;  // non-empty: unusable
  bool textureReady = false;
  // Read from what an earlier preparation kept; and what became of the kept
  // copy when it could not be read or written (for the log).
  bool kept = false;
  std::string keptNote;
};

// Loads the map and builds mesh and texture (tiles when `useTiles` and they
// compose, else the minimap). Touches nothing shared: runs on a worker.
MapPreviewData LoadMapPreviewData(const std::string& smfPath, bool useTiles);

}  // namespace palvestrine
