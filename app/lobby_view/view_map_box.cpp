// The battle map's box, shared by the side panel and the room column: the
// 3D preview when it is ready, else why it is not.
#include "app/lobby_view/view_map_box.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/view_controls.h"
#include "app/lobby_view/view_palette.h"
#include "app/lobby_view/view_pointer.h"
#include "framework/core/core_sdl.h"
#include "framework/render/rend.h"
#include "lobby/client/lobby_client.h"

namespace palvestrine {

namespace draw = view_draw;

namespace {

// Button numbers as ViewPointer uses them. Wheel steps arrive as presses of buttons 3 and 4, so
// they are asked for with Pressed and have no drag state.
constexpr int kLeft = 0;
constexpr int kMiddle = 1;
constexpr int kWheelUp = 3;
constexpr int kWheelDown = 4;

}  // namespace

ViewMapBox::ViewMapBox(ViewControls& controls, const LobbyClient& client) : controls_(controls), client_(client) {
  state_.map.Viewer().wake = &CoreSDL::Wake;
}

bool ViewMapBox::EnsureViewer(const BattleInfo& battle) {
  return state_.map.Ensure(battle, client_.localContent.Database().maps, draw::Frame().jobs);
}

void ViewMapBox::DrawViewer(double left, double top, double right, double bottom, const BattleInfo& battle) {
  const PreviewRect rect{left, top, right, bottom};
  const int w = draw::ScreenWidth();
  const int h = draw::ScreenHeight();
  Rend* rend = draw::Renderer();
  if (!rend) return;
  // Drawn in its place when the frame is submitted: with what it shows now.
  const uint64_t key = state_.map.PictureKey(rect, w, h, battle, client_.room.StartRects(),
                                             client_.room.JoinedBattleId(), state_.hovered);
  // The lambda runs after this method has returned, so it holds copies of the battle, the boxes
  // and the hover; only `this` is a pointer, and the box must outlive the submitted frame. The key
  // is made from the same values: whatever the picture newly depends on belongs in both.
  rend->DrawCustom(
      key, [this, rect, w, h, battle, boxes = client_.room.StartRects(), boxesBattle = client_.room.JoinedBattleId(),
            hovered = state_.hovered] { state_.map.Draw(rect, w, h, battle, boxes, boxesBattle, hovered); });
}

void ViewMapBox::Draw(const BattleInfo& battle, double left, double top, double right, double bottom, double panelLeft,
                      double panelRight) {
  const auto& pal = Palette();
  // Kept for Pointer, which is given no rectangle and tests against the one drawn last.
  state_.rect = {left, top, right, bottom};
  state_.hovered = controls_.Hovered(left, top, right, bottom);
  state_.map.Place({left, top, right, bottom}, draw::ScreenWidth(), draw::ScreenHeight(), client_.room.StartRects(),
                   client_.room.JoinedBattleId(), state_.hovered);
  const bool ready = EnsureViewer(battle);
  // Installed a slice per frame: the next slice needs the next frame. What
  // is prepared or drawn elsewhere wakes the loop when it is done.
  if (state_.map.WorksNextFrame()) draw::RedrawInMs(0);
  if (ready) {
    DrawViewer(left, top, right, bottom, battle);
    if (state_.hovered) {
      // Wrapped inside the box, its last line at the box's foot.
      const std::string hint = "Drag to orbit. Middle-drag to pan. Wheel to zoom.";
      const double width = std::max(right - left - 0.02, 0.05);
      // Counted with the same cell width, room and limit that the drawing below uses; if they
      // differed, the last line would miss the box's foot.
      const size_t lines = WrapTextLines(hint, controls_.CellWidth(12), width, 3).size();
      // Lines run downwards from firstY, so it is raised by one step for each line after the
      // first: with three lines and a step of 0.04 it is bottom + 0.10, and the last line lands on
      // bottom + 0.02. The check for 0 keeps the unsigned subtraction from wrapping.
      const double firstY = bottom + 0.02 + static_cast<double>(lines > 0 ? lines - 1 : 0) * controls_.LineStep(12);
      controls_.WrapText(hint, left + 0.01, firstY, width, 12, pal.brightText, 3);
    }
  } else {
    draw::FillRect(panelLeft + 0.02, top - 0.03, panelRight - 0.02, bottom + 0.03, pal.room.previewNote);
    const double x = panelLeft + 0.025;
    const double width = std::max(panelRight - panelLeft - 0.05, 0.05);
    const bool local = battle.mapLocal;
    const std::string& previewStatus = state_.map.Status();
    // The preview's own reason comes first; the general texts only fill in when it gave none.
    const std::string status = !previewStatus.empty() ? previewStatus
                               : local                ? "map viewer unavailable"
                                                      : "missing local map";
    // The reason whole (a refused archive's path and cause run long): as many
    // lines as the box holds above the map's name and the line under it.
    const double statusTop = top - 0.06;
    // Two lines for the map's name, the most it may wrap to, with a gap of 0.012 above and below.
    const double below = 0.012 + 2 * controls_.LineStep(14) + 0.012;
    // With top 0.6, bottom 0 and steps of 0.05, below is 0.124 and (0.54 - 0.04 - 0.124) / 0.05 =
    // 7.52 gives 7 lines. A low box still gets 4.
    const int lines = std::max(4, static_cast<int>((statusTop - (bottom + 0.04) - below) / controls_.LineStep(12)));
    double y = controls_.WrapText(status, x, statusTop, width, 12, local ? pal.highlight : pal.alert, lines);
    y = controls_.WrapText(battle.mapName, x, y - 0.012, width, 14, local ? pal.brightText : pal.alert, 2);
    // The max keeps this line at least 0.04 above the bottom edge, however far down the texts
    // before it ran.
    controls_.WrapText(local ? "local map detected" : "missing local map", x, std::max(bottom + 0.04, y - 0.012), width,
                       12, local ? pal.text : pal.alert, 1);
  }
  draw::Outline(left, top, right, bottom, state_.hovered ? pal.highlight : pal.accent, 1.1);
}

// Releases are handled first, then a running drag, then the wheel, then a new press. A drag does
// not ask for inPreview, so it goes on when the pointer leaves the box.
ViewMapBox::PointerUse ViewMapBox::Pointer(const ViewPointer& p) {
  MapPreviewCamera& camera = state_.map.Camera();
  const bool previewActive = state_.map.Viewer().IsLoaded();
  const PreviewRect rect{state_.rect.left, state_.rect.top, state_.rect.right, state_.rect.bottom};
  const bool inPreview = previewActive && ViewRect{rect.x1, rect.y1, rect.x2, rect.y2}.Contains(p.x, p.y);
  const int width = std::max(draw::ScreenWidth(), 1);
  const int height = std::max(draw::ScreenHeight(), 1);
  // Window coordinates span 2 across the window, so half the width turns them into pixels from the
  // centre: x 0.25 at 1920 is 240. Only differences are used, so the origin does not matter.
  const int px = static_cast<int>(std::lround(0.5 * width * p.x));
  const int py = static_cast<int>(std::lround(0.5 * height * p.y));
  // Cleared wherever the pointer is, so letting go outside the box ends the drag too.
  if (p.Released(kLeft)) camera.orbiting = false;
  if (p.Released(kMiddle)) camera.panning = false;
  auto remember = [&] {
    camera.lastPointerX = px;
    camera.lastPointerY = py;
  };
  if (camera.orbiting && p.down[kLeft] && previewActive) {
    // The last argument tells whether the pointer is in the box's lower half, judged anew on each
    // move. remember() has to follow the call, or both differences would be 0.
    OrbitMapCamera(camera, px - camera.lastPointerX, py - camera.lastPointerY, p.y <= (rect.y1 + rect.y2) / 2.0);
    remember();
    return PointerUse::kMoved;
  }
  if (camera.panning && p.down[kMiddle] && previewActive) {
    PanMapCamera(camera, px - camera.lastPointerX, py - camera.lastPointerY, rect, height);
    remember();
    return PointerUse::kMoved;
  }
  if (inPreview && (p.Pressed(kWheelUp) || p.Pressed(kWheelDown))) {
    ZoomMapCamera(camera, p.Pressed(kWheelUp) ? 1 : -1);
    return PointerUse::kMoved;
  }
  if (inPreview && (p.Pressed(kLeft) || p.Pressed(kMiddle))) {
    // Left wins when both buttons go down together, so exactly one of the two drags starts.
    camera.orbiting = p.Pressed(kLeft);
    camera.panning = !camera.orbiting;
    // Sets the drag's starting point; without it the first move would jump by the distance from
    // where the last drag ended.
    remember();
    return PointerUse::kPressed;
  }
  return PointerUse::kNone;
}

}  // namespace palvestrine
