// The windows on screen, once per frame.
#include "framework/windows/ostrel.h"

void Ostrel::DrawWindows() {
  // Back (bottom) to front (top). Occlusion culling comes with the windows
  // that can cover each other; the one full-client window covers nothing.
  for (auto it = zOrder.rbegin(); it != zOrder.rend(); ++it) {
    GLWindow* window = FindWindow(*it);
    if (!window || !window->visible || window->iconified) continue;
    window->Draw(0.0, 0.0);
  }
  DrawSnapPreview();
}
