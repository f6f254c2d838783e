// Fixed-function drawing of a gallery widget in its place in the frame.
#include "tools/gallery/fixed_function_widget.h"

#include <SDL2/SDL_opengl.h>

#include <cstdint>
#include <utility>

#include "framework/render/rend.h"
#include "framework/windows/gl_window.h"

// Draws the background through the base class, then hands the subclass's scene to the renderer as
// a callback. A widget without a parent has no renderer and gets no scene.
Rend* FixedFunctionWidget::Renderer() const { return parent ? parent->Renderer() : nullptr; }

void FixedFunctionWidget::Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) {
  GLChildWindow::Draw(rx1, ry1, rx2, ry2, offsetX, offsetY);
  Rend* rend = Renderer();
  // NDC y points up, so the top edge ry1 must exceed ry2. Written as a negation, the test also
  // rejects NaN.
  if (!visible || !rend || !(rx2 > rx1 && ry1 > ry2)) return;
  const Area area{rx1 + offsetX,
                  ry1 + offsetY,
                  rx2 + offsetX,
                  ry2 + offsetY,
                  static_cast<double>(rend->WindowWidth()),
                  static_cast<double>(rend->WindowHeight())};
  std::function<void()> scene = Scene(*rend, area);
  if (!scene) return;
  rend->DrawCustom(static_cast<uint64_t>(rend->frameCounter), [scene = std::move(scene)] {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    scene();
    // The scene may leave another matrix mode current, so each pop selects its stack first.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
  });
}
