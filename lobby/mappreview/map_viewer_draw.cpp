/*
 * Draws an installed map with the fixed-function pipeline: lit terrain from the vertex and index
 * buffers, then water and start boxes as translucent immediate-mode shapes. The map is centred on
 * the origin, with x along its width, z along its depth and y up. Terrain goes first, because the
 * overlays test against the depth it wrote. DrawTerrain adds the water itself, while a caller
 * drawing shares with DrawTerrainTriangles calls DrawWater afterwards. SampleHeight gives the
 * ground height that start boxes follow. The overlays restore depth state and line width but leave
 * blending on and texturing and lighting off.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/render/gl_loader.h"
#include "lobby/mappreview/map_viewer.h"

namespace palvestrine {
namespace {

constexpr GLsizei kVertexStride = 8 * sizeof(float);

// Sizes below 2 count as 1, so a zero or negative size never becomes a divisor in SampleHeight or
// a cell size for the start boxes.
float PlaneSquare(int squareSize) { return squareSize < 2 ? 1.0f : static_cast<float>(squareSize); }

// Width and depth of the map in world units (each at least 1 unit when the
// map is smaller than 2).
float Extent(int squares, int squareSize) {
  const float e = static_cast<float>(squares) * static_cast<float>(squareSize);
  return e < 2.0f ? 1.0f : e;
}

// The two rules meet without a jump, as 384 / 16 = 24; 512 squares give 32 cells, and from 2048
// squares on the count stays at 128.
int WaterCells(int squares) { return squares < 384 ? 24 : std::min(squares / 16, 128); }

const float kBoxColours[6][3] = {{0.12f, 0.72f, 1.0f}, {1.0f, 0.36f, 0.18f}, {0.26f, 1.0f, 0.38f},
                                 {1.0f, 0.88f, 0.14f}, {0.86f, 0.42f, 1.0f}, {0.2f, 1.0f, 0.86f}};

// Rounds up, so a cell is no longer than asked unless `hi` caps the count: a span of 1000 in cells
// of 96 gives 11 steps. `lo` is above zero in each call here, so callers can divide by the result.
int ClampedSteps(double span, double cell, int lo, int hi) {
  return std::clamp(static_cast<int>(std::ceil(span / cell)), lo, hi);
}

// Water and start boxes: flat colours blended over the terrain, tested
// against its depth without writing their own.
void BeginTranslucentOverlay(GLenum depthFunction) {
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glDepthFunc(depthFunction);
}

}  // namespace

// World x = 0 is the middle of the map: with 2 squares of size 8, x = 4 gives gx = 1 + 0.5 = 1.5,
// halfway between samples 1 and 2. Points off the map take the height of its nearest edge, and a
// map without heights gives 0.
float MapViewer::SampleHeight(float x, float z) const {
  const int w = map.width;
  const int h = map.height;
  if (!map.loaded || !map.HasHeights()) return 0.0f;
  const float sq = PlaneSquare(map.squareSize);
  const float gx = std::clamp(static_cast<float>(w) / 2.0f + x / sq, 0.0f, static_cast<float>(w));
  const float gz = std::clamp(static_cast<float>(h) / 2.0f + z / sq, 0.0f, static_cast<float>(h));
  // Stops at w - 1 so that sample i0 + 1 still exists; at the far edge gx = w, fx is 1 and the
  // last sample counts alone.
  const int i0 = std::clamp(static_cast<int>(std::floor(gx)), 0, w - 1);
  const int j0 = std::clamp(static_cast<int>(std::floor(gz)), 0, h - 1);
  auto sample = [&](int i, int j) { return map.HeightAt(i, j); };
  const float fx = gx - static_cast<float>(i0);
  const float fz = gz - static_cast<float>(j0);
  const float top = sample(i0, j0) * (1.0f - fx) + sample(i0 + 1, j0) * fx;
  const float bottom = sample(i0, j0 + 1) * (1.0f - fx) + sample(i0 + 1, j0 + 1) * fx;
  return top * (1.0f - fz) + bottom * fz;
}

void MapViewer::DrawTerrain(bool wireframe) {
  if (!IsLoaded()) return;
  // The polygon mode holds for the water's quads too, so they show as outlines until it is set
  // back to filled.
  if (wireframe) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  DrawTerrainTriangles(0, indexCount);
  DrawWater();
  if (wireframe) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void MapViewer::DrawTerrainTriangles(int first, int count) {
  // `first` is limited before `count`, which may then only use what is left: of 6 indices, first 3
  // and count 100 draws 3. Both should be multiples of 3, or the triangles are put together from
  // the wrong corners.
  first = std::clamp(first, 0, indexCount);
  count = std::clamp(count, 0, indexCount - first);
  if (!IsLoaded() || count == 0) return;
  if (showTexture && terrainTexture) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, terrainTexture);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  // The material follows the current colour, so white leaves the light and the texture untinted.
  glEnable(GL_COLOR_MATERIAL);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

  // The vertex array goes first, because the index buffer binding and the client states set below
  // are stored in it.
  GLLoader::BindVertexArray(vertexArray);
  GLLoader::BindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
  GLLoader::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // With vertexBuffer bound these pointers are byte offsets into it: position at 0, normal at 12,
  // texture coordinates at 24 of each 32-byte vertex.
  glVertexPointer(3, GL_FLOAT, kVertexStride, reinterpret_cast<const void*>(0));
  glNormalPointer(GL_FLOAT, kVertexStride, reinterpret_cast<const void*>(3 * sizeof(float)));
  glTexCoordPointer(2, GL_FLOAT, kVertexStride, reinterpret_cast<const void*>(6 * sizeof(float)));
  glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT,
                 reinterpret_cast<const void*>(static_cast<uintptr_t>(first) * sizeof(uint32_t)));
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  // Unbound before the index buffer, whose unbinding would otherwise be recorded in this vertex
  // array.
  GLLoader::BindVertexArray(0);
  GLLoader::BindBuffer(GL_ARRAY_BUFFER, 0);
  GLLoader::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void MapViewer::DrawWater() {
  if (!showWater || !IsLoaded() || !(map.water || forceWater)) return;
  // Water wholly below or above the terrain is left out, even with forceWater.
  if (!(map.minHeight < waterHeight && waterHeight < map.maxHeight)) return;
  BeginTranslucentOverlay(GL_LESS);

  const float w = Extent(map.width, map.squareSize);
  const float d = Extent(map.height, map.squareSize);
  // Surface, grid and outline lie 0.25, 0.35 and 0.4 above the water height. None writes depth, so
  // the later ones blend over the earlier ones.
  const float y = waterHeight + 0.25f;
  const int nx = WaterCells(map.width);
  const int nz = WaterCells(map.height);
  glColor4f(0.08f, 0.46f, 0.82f, 0.34f);
  glBegin(GL_QUADS);
  for (int iz = 0; iz < nz; ++iz) {
    // Both edges come from the cell's index, not from a running sum, so neighbouring cells share
    // exact edges and no strip is missed or blended twice.
    const float z0 = -d / 2 + d * static_cast<float>(iz) / static_cast<float>(nz);
    const float z1 = -d / 2 + d * static_cast<float>(iz + 1) / static_cast<float>(nz);
    for (int ix = 0; ix < nx; ++ix) {
      const float x0 = -w / 2 + w * static_cast<float>(ix) / static_cast<float>(nx);
      const float x1 = -w / 2 + w * static_cast<float>(ix + 1) / static_cast<float>(nx);
      glVertex3f(x0, y, z0);
      glVertex3f(x0, y, z1);
      glVertex3f(x1, y, z1);
      glVertex3f(x1, y, z0);
    }
  }
  glEnd();

  glLineWidth(1.2f);
  glColor4f(0.38f, 0.82f, 1.0f, 0.58f);
  glBegin(GL_LINE_LOOP);
  glVertex3f(-w / 2, y + 0.15f, -d / 2);
  glVertex3f(w / 2, y + 0.15f, -d / 2);
  glVertex3f(w / 2, y + 0.15f, d / 2);
  glVertex3f(-w / 2, y + 0.15f, d / 2);
  glEnd();

  glLineWidth(0.7f);
  glColor4f(0.55f, 0.9f, 1.0f, 0.18f);
  glBegin(GL_LINES);
  // Only the seven inner lines of an eight-part grid; the outline above has drawn the edges.
  for (int k = 1; k <= 7; ++k) {
    const float x = -w / 2 + static_cast<float>(k) * w / 8;
    const float z = -d / 2 + static_cast<float>(k) * d / 8;
    glVertex3f(x, y + 0.1f, -d / 2);
    glVertex3f(x, y + 0.1f, d / 2);
    glVertex3f(-w / 2, y + 0.1f, z);
    glVertex3f(w / 2, y + 0.1f, z);
  }
  glEnd();

  glDepthFunc(GL_LESS);
  // Clearing the depth buffer obeys this mask too, so a later clear would do nothing if it stayed
  // off.
  glDepthMask(GL_TRUE);
  glLineWidth(1.0f);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void MapViewer::DrawStartBoxes(const std::vector<StartRect>& boxes, bool highlighted) {
  if (boxes.empty() || !IsLoaded()) return;
  BeginTranslucentOverlay(GL_LEQUAL);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pulls the filled boxes towards the viewer in depth, so that terrain close beneath them does
  // not show through in patches.
  glPolygonOffset(-4.0f, -16.0f);

  const float w = Extent(map.width, map.squareSize);
  const float d = Extent(map.height, map.squareSize);
  const float sq = PlaneSquare(map.squareSize);
  // Nine tenths of a square, but at least 6 units: squares of 8 give 7.2, squares of 4 give 6.
  const float lift = std::max(0.9f * sq, 6.0f);
  auto worldX = [&](double f) { return static_cast<float>((f - 0.5) * w); };
  auto worldZ = [&](double f) { return static_cast<float>((f - 0.5) * d); };
  auto vertex = [&](float x, float z) { glVertex3f(x, SampleHeight(x, z) + lift, z); };

  // A game has no more ally teams than this, so no more boxes to draw.
  const size_t drawn = std::min(boxes.size(), static_cast<size_t>(kMaxAllyTeams));
  for (size_t i = 0; i < drawn; ++i) {
    const StartRect& box = boxes[i];
    // Box edges run from 0 to 200 across the map, so 50 becomes 0.25, which worldX puts at -1024
    // on a map 4096 wide.
    const double left = std::clamp(box.left / 200.0, 0.0, 1.0);
    const double right = std::clamp(box.right / 200.0, 0.0, 1.0);
    const double top = std::clamp(box.top / 200.0, 0.0, 1.0);
    const double bottom = std::clamp(box.bottom / 200.0, 0.0, 1.0);
    // Passes over empty or reversed boxes and those wholly off the map, which clamping makes
    // empty. The index still advances, so the other boxes keep their colours.
    if (left >= right || top >= bottom) continue;
    const float* colour = kBoxColours[i % 6];

    glEnable(GL_POLYGON_OFFSET_FILL);
    glColor4f(colour[0], colour[1], colour[2], highlighted ? 0.24f : 0.1728f);
    // Half of a 4096-wide map with squares of 8 is 2048 / 96, rounded up to 22 columns.
    const int nx = ClampedSteps((right - left) * w, 12.0 * sq, 4, 64);
    const int nz = ClampedSteps((bottom - top) * d, 12.0 * sq, 4, 64);
    for (int row = 0; row < nz; ++row) {
      const float z0 = worldZ(top + (bottom - top) * row / nz);
      const float z1 = worldZ(top + (bottom - top) * (row + 1) / nz);
      glBegin(GL_TRIANGLE_STRIP);
      for (int c = 0; c <= nx; ++c) {
        const float x = worldX(left + (right - left) * c / nx);
        vertex(x, z0);
        vertex(x, z1);
      }
      glEnd();
    }
    glDisable(GL_POLYGON_OFFSET_FILL);

    glLineWidth(highlighted ? 2.4f : 1.8f);
    glColor4f(colour[0], colour[1], colour[2], highlighted ? 0.96f : 0.7872f);
    // Shorter steps than the fill's, 8 squares instead of 12, let the outline follow the ground
    // more closely.
    const int sx = ClampedSteps((right - left) * w, 8.0 * sq, 8, 96);
    const int sz = ClampedSteps((bottom - top) * d, 8.0 * sq, 8, 96);
    // Each side leaves out its end corner, which the next side begins with, so no corner comes
    // twice and the loop closes itself.
    glBegin(GL_LINE_LOOP);
    for (int k = 0; k < sx; ++k) vertex(worldX(left + (right - left) * k / sx), worldZ(top));
    for (int k = 0; k < sz; ++k) vertex(worldX(right), worldZ(top + (bottom - top) * k / sz));
    for (int k = sx; k > 0; --k) vertex(worldX(left + (right - left) * k / sx), worldZ(bottom));
    for (int k = sz; k > 0; --k) vertex(worldX(left), worldZ(top + (bottom - top) * k / sz));
    glEnd();
  }

  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glLineWidth(1.0f);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Still on from before the loop when every box was passed over.
  glDisable(GL_POLYGON_OFFSET_FILL);
}

}  // namespace palvestrine
