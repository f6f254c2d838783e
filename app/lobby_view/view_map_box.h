#pragma once
// The battle map's box, shared by the side panel and the Room page's column:
// the 3D preview when it is ready, else why it is not; and the pointer steps
// that move the preview's camera.

#include "app/lobby_view/view_state.h"

namespace palvestrine {

class LobbyClient;
class ViewControls;
struct ViewPointer;

class ViewMapBox {
 public:
  // Draws with the view's controls; the map is the client's, read only.
  ViewMapBox(ViewControls& controls, const LobbyClient& client);

  // Records the box as the preview's rectangle, draws the preview (or why
  // there is none, on a panel from panelLeft to panelRight) and the border.
  void Draw(const BattleInfo& battle, double left, double top, double right, double bottom, double panelLeft,
            double panelRight);
  // No battle to show this frame: no preview rectangle, nothing hovered.
  void Hide() { state_.Reset(); }
  // What a pointer step did with the camera: nothing, moved it (orbit, pan,
  // zoom going on), or took a press that starts an orbit or a pan.
  enum class PointerUse { kNone, kMoved, kPressed };
  PointerUse Pointer(const ViewPointer& pointer);
  // The frame is drawn: the preview may let go of what it did not draw.
  void EndFrame() { state_.map.EndFrame(); }
  MapPreviewState& State() { return state_; }
  const MapPreviewState& State() const { return state_; }

 private:
  // True when the battle's preview is installed and drawable; otherwise its
  // preparation starts or goes on and the map's Status() says why not.
  bool EnsureViewer(const BattleInfo& battle);
  // The installed preview into the rectangle (top-left corner first), with
  // the battle's start boxes; after EnsureViewer returned true.
  void DrawViewer(double left, double top, double right, double bottom, const BattleInfo& battle);

  ViewControls& controls_;
  const LobbyClient& client_;
  MapPreviewState state_;
};

}  // namespace palvestrine
