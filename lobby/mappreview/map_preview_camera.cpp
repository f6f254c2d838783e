#include "lobby/mappreview/map_preview_camera.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "framework/render/clip_box.h"
#include "framework/render/gl_loader.h"
#include "lobby/mappreview/map_viewer.h"

namespace palvestrine {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfFovDegrees = 20.0;
constexpr double kOrbitDegreesPerPixel = 0.28;

double Radians(double degrees) { return degrees * kPi / 180.0; }

}  // namespace

double MapBoundingRadius(const SmfMap& map) {
  const double rise = std::max(static_cast<double>(map.maxHeight) - map.minHeight, 1.0);
  const double w = static_cast<double>(map.width) * map.squareSize;
  const double d = static_cast<double>(map.height) * map.squareSize;
  return 0.5 * std::sqrt(rise * rise + w * w + d * d);
}

void FitMapCamera(MapPreviewCamera& camera, const MapViewer& viewer) {
  if (!viewer.IsLoaded()) return;
  const double r = MapBoundingRadius(viewer.map);
  camera.distance = std::max(1.55 * r, 32.0);
  camera.minDistance = std::max(0.04 * r, 8.0);
  camera.maxDistance = std::max(8.0 * r, 6.0 * camera.distance);
  camera.wheelStep = std::max(0.08 * r, 16.0);
  camera.yaw = 35.0;
  camera.pitch = 52.0;
  camera.targetX = 0.0;
  camera.targetY = (static_cast<double>(viewer.map.minHeight) + viewer.map.maxHeight) / 2.0;
  camera.targetZ = 0.0;
}

void OrbitMapCamera(MapPreviewCamera& camera, int dx, int dy, bool belowMiddle) {
  camera.yaw += (belowMiddle ? kOrbitDegreesPerPixel : -kOrbitDegreesPerPixel) * dx;
  camera.pitch = std::clamp(camera.pitch - kOrbitDegreesPerPixel * dy, -80.0, 80.0);
}

void PanMapCamera(MapPreviewCamera& camera, int dx, int dy, const PreviewRect& rect, int viewportHeight) {
  const double pixels = std::max(std::round(viewportHeight * (rect.y1 - rect.y2) / 2.0), 1.0);
  const double s = camera.distance * 2.0 * std::tan(Radians(kHalfFovDegrees)) / pixels;
  const double c = std::cos(Radians(camera.yaw));
  const double n = std::sin(Radians(camera.yaw));
  camera.targetX -= (c * dx + n * dy) * s;
  camera.targetZ -= (n * dx - c * dy) * s;
}

void ZoomMapCamera(MapPreviewCamera& camera, int notches) {
  camera.distance = std::clamp(camera.distance - notches * camera.wheelStep, camera.minDistance, camera.maxDistance);
}

PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
  int box[4] = {a.left, a.bottom, a.width, a.height};
  const int other[4] = {b.left, b.bottom, b.width, b.height};
  IntersectPixelBox(box, other);
  return {box[0], box[1], box[2], box[3]};
}

PixelRect PreviewPixelRect(const PreviewRect& rect, int viewportWidth, int viewportHeight) {
  const int W = std::max(viewportWidth, 1);
  const int H = std::max(viewportHeight, 1);
  const int left = std::clamp(static_cast<int>(std::floor((rect.x1 + 1) / 2 * W)), 0, W);
  const int bottom = std::clamp(static_cast<int>(std::floor((rect.y2 + 1) / 2 * H)), 0, H);
  const int right = std::clamp(static_cast<int>(std::ceil((rect.x2 + 1) / 2 * W)), 0, W);
  const int top = std::clamp(static_cast<int>(std::ceil((rect.y1 + 1) / 2 * H)), 0, H);
  return {left, bottom, std::max(right - left, 1), std::max(top - bottom, 1)};
}

void PushPreviewMatrices(const MapViewer& viewer, const MapPreviewCamera& camera, int width, int height,
                         bool upsideDown) {
  const double r = MapBoundingRadius(viewer.map);
  const double nearPlane = std::clamp(0.02 * camera.distance, 4.0, 256.0);
  const double halfHeight = std::tan(Radians(kHalfFovDegrees)) * nearPlane;
  const double halfWidth = std::max(static_cast<double>(width) / std::max(height, 1), 1e-9) * halfHeight;
  const double farPlane = std::max(camera.distance + 2.2 * r, nearPlane + 1024.0);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  if (upsideDown) glScaled(1.0, -1.0, 1.0);
  glFrustum(-halfWidth, halfWidth, -halfHeight, halfHeight, nearPlane, farPlane);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glTranslated(0.0, 0.0, -camera.distance);
  glRotated(camera.pitch, 1.0, 0.0, 0.0);
  glRotated(camera.yaw, 0.0, 1.0, 0.0);
  glTranslated(-camera.targetX, -camera.targetY, -camera.targetZ);
}

// A side reaching `reach` pixels, not a power of two.
static int PictureTargetSide(int reach) { return reach > 2 && (reach & (reach - 1)) == 0 ? reach + 1 : reach; }

// The target holds the box where the window does, upside down (see
// BeginTerrainPicture): what lies past its right and bottom edges is never
// drawn or copied.
int PictureTargetWidth(const PixelRect& px) { return PictureTargetSide(px.left + px.width); }
int PictureTargetHeight(const PixelRect& px, int H) { return PictureTargetSide(H - px.bottom); }

// The box in window pixels that DrawMapPreview draws `rect` into; empty
// (width 0) when nothing of it lies inside the window.
static PixelRect DrawnBox(const PreviewRect& rect, int W, int H) {
  const double x1 = std::clamp(rect.x1, -1.0, 1.0);
  const double x2 = std::clamp(rect.x2, -1.0, 1.0);
  const double y1 = std::clamp(rect.y1, -1.0, 1.0);
  const double y2 = std::clamp(rect.y2, -1.0, 1.0);
  if (x2 <= x1 || y1 <= y2) return {};
  return PreviewPixelRect({x1, y1, x2, y2}, W, H);
}

bool RequestMapPicture(MapViewer& viewer, const MapPreviewCamera& camera, const PreviewRect& rect, int viewportWidth,
                       int viewportHeight, const std::vector<StartRect>& startBoxes, bool highlighted,
                       uint64_t pictureKey) {
  const int H = std::max(viewportHeight, 1);
  const PixelRect px = DrawnBox(rect, std::max(viewportWidth, 1), H);
  if (px.width <= 0) return false;
  // Drawn as the window's own drawing draws its lines and points.
  return viewer.RequestPicture(pictureKey, px, H, camera, startBoxes, highlighted, glIsEnabled(GL_LINE_SMOOTH),
                               glIsEnabled(GL_POINT_SMOOTH));
}

// Binds `target` for drawing the picture of the box `px` of a window `H`
// high, cut to `shown`, with the preview's state, projection and camera
// pushed; `clear`: the picture begins. False (the caller's framebuffer bound
// again, the error set) when the target cannot be made.
static bool BeginTerrainPicture(MapViewer& viewer, MapPreviewTarget& target, const MapPreviewCamera& camera,
                                const PixelRect& px, const PixelRect& shown, int H, bool clear, GLint drawFramebuffer) {
  GLLoader::ActiveTexture(GL_TEXTURE0);
  GLLoader::ClientActiveTexture(GL_TEXTURE0);
  // The target holds the box where the window holds it, but upside down:
  // Mesa draws a window's framebuffer top row first, so drawn upside down at
  // that place the picture comes out as the window itself would get it, to
  // the bit. It reaches from the window's top-left corner to the box.
  if (!target.BindForDrawing(PictureTargetWidth(px), PictureTargetHeight(px, H))) {
    GLLoader::BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
    viewer.error = "no framebuffer of " + std::to_string(PictureTargetWidth(px)) + "x" +
                   std::to_string(PictureTargetHeight(px, H)) + " pixels to draw the terrain into";
    return false;
  }
  glViewport(px.left, H - px.bottom - px.height, px.width, px.height);
  glScissor(shown.left, H - shown.bottom - shown.height, shown.width, shown.height);
  glEnable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  if (clear) {
    glClearColor(0.025f, 0.03f, 0.04f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  PushPreviewMatrices(viewer, camera, px.width, px.height, true);
  return true;
}

static void EndTerrainPicture() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// Draws the terrain and start boxes into the viewer's target where the
// window holds `px`, cut to `shown`.
static bool DrawTerrainPicture(MapViewer& viewer, const MapPreviewCamera& camera, const PixelRect& px,
                               const PixelRect& shown, int H, const std::vector<StartRect>& startBoxes,
                               bool highlighted, GLint drawFramebuffer) {
  if (!BeginTerrainPicture(viewer, viewer.drawTarget, camera, px, shown, H, true, drawFramebuffer)) return false;
  viewer.DrawTerrain(false);
  viewer.DrawStartBoxes(startBoxes, highlighted);
  EndTerrainPicture();
  ++viewer.terrainDraws;
  return true;
}

bool DrawMapPicture(MapViewer& viewer, MapPreviewTarget& target, const MapPreviewCamera& camera, const PixelRect& px,
                    int H, const std::vector<StartRect>& startBoxes, bool highlighted,
                    const std::function<bool()>& goOn) {
  if (!BeginTerrainPicture(viewer, target, camera, px, px, H, true, 0)) return false;
  // A share of the terrain at a time, as a sliced picture draws it.
  bool whole = true;
  for (int first = 0; first < viewer.indexCount && whole; first += MapViewer::kTerrainShareIndices) {
    viewer.DrawTerrainTriangles(first, MapViewer::kTerrainShareIndices);
    whole = goOn();
  }
  if (whole) {
    viewer.DrawWater();
    viewer.DrawStartBoxes(startBoxes, highlighted);
  }
  EndTerrainPicture();
  GLLoader::BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  if (whole) ++viewer.terrainDraws;
  return whole;
}

// The next share of the sliced picture into the viewer's slice target; once
// it is whole, water and start boxes too, and the two targets trade places:
// the draw target then holds it as its kept picture.
static bool DrawTerrainSlice(MapViewer& viewer, const MapPreviewCamera& camera, int sliceIndices,
                             const std::vector<StartRect>& startBoxes, bool highlighted, GLint drawFramebuffer) {
  MapViewer::SlicedPicture& s = viewer.slicedPicture;
  const int* p = s.place;
  const PixelRect px{p[0], p[1], p[2], p[3]};
  const PixelRect shown{p[4], p[5], p[6], p[7]};
  const int H = p[8];
  if (!BeginTerrainPicture(viewer, viewer.sliceTarget, camera, px, shown, H, s.drawn == 0, drawFramebuffer)) {
    viewer.DropPicture();
    return false;
  }
  // Whole triangles a share.
  const int share = std::max(sliceIndices / 3, 1) * 3;
  const int count = std::min(share, viewer.indexCount - s.drawn);
  viewer.DrawTerrainTriangles(s.drawn, count);
  s.drawn += count;
  const bool whole = s.drawn >= viewer.indexCount;
  if (whole) {
    viewer.DrawWater();
    viewer.DrawStartBoxes(startBoxes, highlighted);
  }
  EndTerrainPicture();
  GLLoader::BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
  if (!whole) return true;
  viewer.drawTarget.Swap(viewer.sliceTarget);
  viewer.keptPicture = {true, s.key, viewer.drawTarget.Generation(), {p[4], p[5], p[6], p[7]}};
  viewer.DropPicture();
  ++viewer.terrainDraws;
  return true;
}

// The state the user-interface renderer expects after a preview draw.
// The picture in `readFramebuffer` (drawn from the window's top-left corner)
// into the box `shown` of `drawFramebuffer`, a window `H` high, turned
// upright, pixel for pixel. A blit passes only the scissor test, which the
// caller turned off: the box is already clipped.
static void CopyPicture(GLuint readFramebuffer, GLuint drawFramebuffer, const PixelRect& shown, int H) {
  GLLoader::BindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
  GLLoader::BindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer);
  const GLint right = shown.left + shown.width;
  const GLint top = shown.bottom + shown.height;
  GLLoader::BlitFramebuffer(shown.left, H - top, right, H - shown.bottom, shown.left, top, right, shown.bottom,
                            GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

static void RestoreInterfaceState(int W, int H, const GLint scissorBox[4], GLboolean scissorWasOn) {
  glViewport(0, 0, W, H);
  glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
  if (scissorWasOn)
    glEnable(GL_SCISSOR_TEST);
  else
    glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_LIGHT0);
  glDisable(GL_LIGHT1);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_NORMALIZE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  GLLoader::ActiveTexture(GL_TEXTURE0);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClearDepth(1.0);
}

bool DrawMapPreview(MapViewer& viewer, const MapPreviewCamera& camera, const PreviewRect& rect, int viewportWidth,
                    int viewportHeight, const std::vector<StartRect>& startBoxes, bool highlighted, uint64_t pictureKey,
                    int sliceIndices) {
  if (!viewer.IsLoaded()) return true;
  const int W = std::max(viewportWidth, 1);
  const int H = std::max(viewportHeight, 1);
  const PixelRect px = DrawnBox(rect, W, H);
  if (px.width <= 0) return true;

  // The clip in force: only the part of the box inside it is drawn and copied.
  const GLboolean scissorWasOn = glIsEnabled(GL_SCISSOR_TEST);
  GLint scissorBox[4] = {};
  glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
  const PixelRect shown =
      scissorWasOn ? Intersect(px, {scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]}) : px;
  if (shown.width <= 0 || shown.height <= 0) return true;
  GLint drawFramebuffer = 0;
  GLint readFramebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);

  // Whether the draw target holds a picture that covers what this draw
  // shows, of this place; the kept picture is the one of `pictureKey`.
  const MapViewer::KeptPicture& kept = viewer.keptPicture;
  const bool keptCovers = kept.held && kept.generation == viewer.drawTarget.Generation() &&
                          viewer.drawTarget.Framebuffer() != 0 && viewer.drawTarget.Width() == PictureTargetWidth(px) &&
                          viewer.drawTarget.Height() == PictureTargetHeight(px, H) && shown.left >= kept.box[0] &&
                          shown.bottom >= kept.box[1] && shown.left + shown.width <= kept.box[0] + kept.box[2] &&
                          shown.bottom + shown.height <= kept.box[1] + kept.box[3];
  const bool keptHolds = pictureKey != 0 && keptCovers && kept.key == pictureKey;
  bool copy = true;
  if (pictureKey != 0 && viewer.DrawsElsewhere()) {
    // Drawn by the viewer's thread (RequestPicture): the picture it last
    // finished is shown until the one asked for is.
    copy = keptCovers;
  } else if (keptHolds) {
    viewer.DropPicture();
  } else if (pictureKey != 0 && sliceIndices > 0 && viewer.indexCount > sliceIndices) {
    // Too many triangles for one frame: a share each frame, the picture
    // before shown until this one is whole; another picture starts anew.
    const int place[9] = {px.left,      px.bottom,   px.width,     px.height, shown.left,
                          shown.bottom, shown.width, shown.height, H};
    MapViewer::SlicedPicture& s = viewer.slicedPicture;
    if (!s.active || s.key != pictureKey || !std::equal(place, place + 9, s.place)) {
      viewer.DropPicture();
      s.active = true;
      s.key = pictureKey;
      std::copy(place, place + 9, s.place);
    }
    if (!DrawTerrainSlice(viewer, camera, sliceIndices, startBoxes, highlighted, drawFramebuffer)) return false;
    copy = viewer.keptPicture.held && viewer.keptPicture.key == pictureKey ? true : keptCovers;
  } else {
    viewer.DropPicture();
    viewer.keptPicture = {};
    if (!DrawTerrainPicture(viewer, camera, px, shown, H, startBoxes, highlighted, drawFramebuffer)) return false;
    viewer.keptPicture = {pictureKey != 0,
                          pictureKey,
                          viewer.drawTarget.Generation(),
                          {shown.left, shown.bottom, shown.width, shown.height}};
  }

  // Into the framebuffer the caller drew in.
  if (copy) {
    glDisable(GL_SCISSOR_TEST);
    CopyPicture(viewer.drawTarget.Framebuffer(), static_cast<GLuint>(drawFramebuffer), shown, H);
    GLLoader::BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
  }
  RestoreInterfaceState(W, H, scissorBox, scissorWasOn);
  return true;
}

void PrepareMapPictureCopy() {
  GLuint textures[2] = {0, 0};
  // Sides of the kind every target's are (PictureTargetWidth): no power of two.
  constexpr int kSide = 3;
  if (!MapPreviewTarget::MakeTextures(kSide, kSide, textures)) return;
  GLint drawFramebuffer = 0;
  GLint readFramebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  const GLboolean scissorWasOn = glIsEnabled(GL_SCISSOR_TEST);
  MapPreviewTarget target;
  target.Adopt(textures, kSide, kSide);
  if (target.Attach()) {
    glDisable(GL_SCISSOR_TEST);
    CopyPicture(target.Framebuffer(), static_cast<GLuint>(drawFramebuffer), {0, 0, 1, 1}, kSide);
  }
  if (scissorWasOn) glEnable(GL_SCISSOR_TEST);
  GLLoader::BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
  GLLoader::BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
}

bool ContinueMapPicture(MapViewer& viewer, const MapPreviewCamera& camera, uint64_t pictureKey, int sliceIndices,
                        const std::vector<StartRect>& startBoxes, bool highlighted) {
  if (!viewer.PicturePending()) return true;
  if (viewer.slicedPicture.key != pictureKey) {
    viewer.DropPicture();
    return true;
  }
  // Everything a slice changes, as it was: this runs outside a draw.
  GLint drawFramebuffer = 0;
  GLint readFramebuffer = 0;
  GLint vertexArray = 0;
  GLint arrayBuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  const bool ok = DrawTerrainSlice(viewer, camera, sliceIndices, startBoxes, highlighted, drawFramebuffer);
  glPopClientAttrib();
  glPopAttrib();
  GLLoader::BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
  GLLoader::BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
  GLLoader::BindVertexArray(static_cast<GLuint>(vertexArray));
  GLLoader::BindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
  return ok;
}

}  // namespace palvestrine
