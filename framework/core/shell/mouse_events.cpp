// Pointer events into the window manager's dispatch.
#include <SDL2/SDL.h>

#include <algorithm>

#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/key_binding_registry.h"
#include "framework/core/mouse.h"
#include "framework/windows/ostrel.h"

namespace {

// Falls back to a 1 by 1 size and no pan while the core, its SDL part or the window manager is
// absent, so ComputePosition still gets a nonzero size.
void ComputePointer(Mouse& mouse) {
  int width = 1;
  int height = 1;
  if (g_core && g_core->sdl) {
    width = g_core->sdl->width;
    height = g_core->sdl->height;
  }
  double panX = 0.0;
  double panY = 0.0;
  if (g_core && g_core->ostrel) {
    panX = g_core->ostrel->View().panX;
    panY = g_core->ostrel->View().panY;
  }
  mouse.ComputePosition(width, height, panX, panY);
}

void PointerDispatch() {
  if (!g_core || !g_core->ostrel) return;
  g_core->ostrel->MouseProcessing();
  g_core->ostrel->UpdateWindowDrag();
}

}  // namespace

// Each handled case stores the raw position first, then recomputes the derived one, and only then
// dispatches, so the windows react to this event's position. The result is true for unhandled
// event types too.
bool Mouse::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_MOUSEMOTION:
      x = event.motion.x;
      y = event.motion.y;
      ComputePointer(*this);
      PointerDispatch();
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      KeyBindings::OnMouseEvent(event);
      x = event.button.x;
      y = event.button.y;
      const int button = event.button.button;
      // SDL counts buttons from 1, so button 1 lands in buttons[0]; numbers past 5 have no slot
      // and leave the state alone. Slots 3 and 4 are also the ones the wheel pulses below.
      if (button >= 1 && button <= 5) buttons[button - 1] = event.type == SDL_MOUSEBUTTONDOWN;
      ComputePointer(*this);
      PointerDispatch();
      break;
    }
    case SDL_MOUSEWHEEL: {
      KeyBindings::OnMouseEvent(event);
      int px = 0;
      int py = 0;
      SDL_GetMouseState(&px, &py);
      x = std::max(px, 0);
      y = std::max(py, 0);
      const int wheel = event.wheel.y;
      // With Ctrl held the wheel zooms the UI instead of reaching the windows: no slot is pulsed
      // and PointerDispatch is not called.
      if ((SDL_GetModState() & KMOD_CTRL) != 0) {
        ComputePointer(*this);
        Ostrel* ostrel = g_core ? g_core->ostrel.get() : nullptr;
        if (ostrel && wheel != 0 && ostrel->IsPointerOverWindowArea()) ostrel->StepUiZoom(wheel > 0 ? 3 : 4);
      } else if (wheel != 0) {
        // One press and one release of the wheel's button per step.
        bool& pulse = wheel > 0 ? buttons[3] : buttons[4];
        // The slot must be set during the first dispatch and cleared before the second, as the
        // windows learn of a wheel turn from these two passes.
        pulse = true;
        ComputePointer(*this);
        PointerDispatch();
        pulse = false;
        ComputePointer(*this);
        PointerDispatch();
      }
      break;
    }
    default: return true;
  }
  if (debug && g_core) g_core->Print("%s", StateLine().c_str());
  return true;
}
