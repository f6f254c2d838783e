#pragma once
// The orbit camera of the map preview and the drawing of a preview into a
// rectangle of the window: viewport, scissor box, projection and camera,
// terrain, water and start boxes, and the user-interface state restored.

#include <cstdint>
#include <functional>
#include <vector>

#include "lobby/session/lobby_state.h"

namespace palvestrine {

class MapViewer;
class MapPreviewTarget;
class SmfMap;

struct MapPreviewCamera {
  double yaw = 35.0;    // degrees, not wrapped
  double pitch = 52.0;  // degrees, -80..80
  double distance = 1000.0;
  double minDistance = 20.0;
  double maxDistance = 5000.0;
  double wheelStep = 40.0;
  double targetX = 0.0;
  double targetY = 0.0;
  double targetZ = 0.0;
  bool orbiting = false;  // left-button drag
  bool panning = false;   // middle-button drag
  int lastPointerX = 0;
  int lastPointerY = 0;

  // Back to the defaults above.
  void Reset() { *this = MapPreviewCamera{}; }
};

// A rectangle in normalised window coordinates: x -1..1 left to right,
// y -1..1 bottom to top; (x1, y1) is the top-left corner.
struct PreviewRect {
  double x1 = 0.0;
  double y1 = 0.0;
  double x2 = 0.0;
  double y2 = 0.0;
};

struct PixelRect {
  int left = 0;
  int bottom = 0;
  int width = 0;
  int height = 0;
};

// Half the diagonal of the map's bounding box (world units).
double MapBoundingRadius(const SmfMap& map);
// Frames the installed map; nothing unless one is loaded.
void FitMapCamera(MapPreviewCamera& camera, const MapViewer& viewer);
// Pointer motion in pixels, y up. `belowMiddle`: the pointer is at or below
// the vertical middle of the preview rectangle (the drag turns the other
// way above it, so the map follows the hand).
void OrbitMapCamera(MapPreviewCamera& camera, int dx, int dy, bool belowMiddle);
void PanMapCamera(MapPreviewCamera& camera, int dx, int dy, const PreviewRect& rect, int viewportHeight);
// Positive notches (wheel up) move closer.
void ZoomMapCamera(MapPreviewCamera& camera, int notches);

// The pixel rectangle of `rect` in a W x H viewport (at least 1x1).
PixelRect PreviewPixelRect(const PreviewRect& rect, int viewportWidth, int viewportHeight);
// The pixels both rectangles cover (width or height 0 when none).
PixelRect Intersect(const PixelRect& a, const PixelRect& b);

// Pushes the preview's projection and camera for a width x height viewport
// (both matrix stacks; the caller pops them), turned upside down on request.
void PushPreviewMatrices(const MapViewer& viewer, const MapPreviewCamera& camera, int width, int height,
                         bool upsideDown);

// The size of the drawing target for the box `px` of a window `H` high: from
// the window's top-left corner to the box, one pixel more along a side whose
// length is a power of two (beyond the box: never shown). A software
// rasteriser compiles the picture's copy anew for a texture with such a
// side; the copy made ready at start (PrepareMapPictureCopy) has none.
int PictureTargetWidth(const PixelRect& px);
int PictureTargetHeight(const PixelRect& px, int H);

// Asks the viewer's thread for the picture of `pictureKey` in `rect` of a
// W x H window (MapViewer::RequestPicture); true when it is held.
bool RequestMapPicture(MapViewer& viewer, const MapPreviewCamera& camera, const PreviewRect& rect, int viewportWidth,
                       int viewportHeight, const std::vector<StartRect>& startBoxes, bool highlighted,
                       uint64_t pictureKey);
// The whole picture DrawMapPreview makes of the box `px` of a window `H`
// high, drawn into `target` (made or resized first) and not copied, the
// terrain a share at a time with `goOn` asked after each (false: stopped
// unfinished); the framebuffer 0 bound after, the preview's state left. For
// a thread of its own with a context sharing the viewer's objects. False
// when the target cannot be made or the drawing stopped.
bool DrawMapPicture(MapViewer& viewer, MapPreviewTarget& target, const MapPreviewCamera& camera, const PixelRect& px,
                    int H, const std::vector<StartRect>& startBoxes, bool highlighted,
                    const std::function<bool()>& goOn);

// Draws the installed preview into `rect` of the framebuffer bound for
// drawing, clipped by the scissor box when the scissor test is on, and
// restores the state that the user-interface renderer expects (the
// framebuffer bindings and the scissor as they were). The picture is made in
// the viewer's own target, with its own depth buffer, and copied in. Nothing
// when no map is installed or the rectangle is empty once clamped to the
// window or clipped. False, with the viewer's error set and nothing drawn,
// when the target cannot be made. With a `pictureKey` (not 0) standing for
// everything that decides the picture, a draw whose key and place match the
// picture the target still holds copies it again without drawing the
// terrain: a frame drawn again around the preview (in a box, or whole)
// costs a copy. With a key and `sliceIndices` (not 0) smaller than the
// terrain's index count, a new picture is drawn that many indices a call
// into a target of its own (MapViewer::slicedPicture): until it is whole the
// picture before is copied where it covers the box, else nothing; a call
// with another key or place starts it anew.
bool DrawMapPreview(MapViewer& viewer, const MapPreviewCamera& camera, const PreviewRect& rect, int viewportWidth,
                    int viewportHeight, const std::vector<StartRect>& startBoxes, bool highlighted,
                    uint64_t pictureKey = 0, int sliceIndices = 0);
// Has the driver compile now what copying a picture into the framebuffer
// bound for drawing takes (a software rasteriser compiles that copy at its
// first use for each kind of texture: most of a tenth of a second), so that
// a preview's first show does not: one pixel of a target of the kind every
// picture's is copied into the window's bottom-left corner, which the next
// frame drawn whole draws over. The bindings and the scissor are
// left as they were; nothing is kept.
void PrepareMapPictureCopy();
// The next share of a picture begun by DrawMapPreview with `pictureKey`,
// drawn outside a frame's draw: nothing is copied and the GL state is left
// as found. A picture of another key is dropped. False as DrawMapPreview.
bool ContinueMapPicture(MapViewer& viewer, const MapPreviewCamera& camera, uint64_t pictureKey, int sliceIndices,
                        const std::vector<StartRect>& startBoxes, bool highlighted);

}  // namespace palvestrine
