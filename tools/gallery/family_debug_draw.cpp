// The 3D debug drawing: its demonstration scene turning in a perspective view
// inside the window. Space switches the scene's group off and on.
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <algorithm>

#include "framework/render/debug_draw.h"
#include "framework/render/rend.h"
#include "tools/gallery/gallery.h"

namespace {

class DebugDrawScene : public GLChildWindow {
 public:
  using GLChildWindow::GLChildWindow;

  void Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) override {
    GLChildWindow::Draw(rx1, ry1, rx2, ry2, offsetX, offsetY);
    Rend* rend = parent ? parent->Renderer() : nullptr;
    if (!visible || !rend || !(rx2 > rx1 && ry1 > ry2)) return;
    const double left = rx1 + offsetX, right = rx2 + offsetX, top = ry1 + offsetY, bottom = ry2 + offsetY;
    const double width = rend->WindowWidth(), height = rend->WindowHeight();
    const double aspect = std::max((right - left) * width, 1.0) / std::max((top - bottom) * height, 1.0);

    // One frame's worth: the renderer's frame ends it after the windows.
    DebugDraw::DrawDemo({0, 0, 0}, 1.0, 0.0f);
    const GLColor grey(0.5f, 0.55f, 0.6f, 0.8f);
    DebugDraw::Text({0, -1.1, -2.4}, "frame " + std::to_string(rend->frameCounter), &grey, 0.0f, false);
    lines_ = static_cast<long>(DebugDraw::GetStats().lines);

    // The view is squeezed into the widget's rect: NDC of the widget first,
    // then a perspective camera. Fixed-function drawing goes in its place in
    // the frame; the scene turns, so every frame is a new picture.
    const double frame = static_cast<double>(rend->frameCounter);
    rend->DrawCustom(static_cast<uint64_t>(rend->frameCounter), [=] {
      glMatrixMode(GL_PROJECTION);
      glPushMatrix();
      glLoadIdentity();
      glTranslated((left + right) / 2, (top + bottom) / 2, 0.0);
      glScaled((right - left) / 2, (top - bottom) / 2, 1.0);
      glFrustum(-0.1 * aspect, 0.1 * aspect, -0.1, 0.1, 0.2, 50.0);
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      glLoadIdentity();
      glTranslated(0.0, -0.1, -4.2);
      glRotated(25.0, 1.0, 0.0, 0.0);
      glRotated(frame * 0.5, 0.0, 1.0, 0.0);
      glEnable(GL_SCISSOR_TEST);
      glScissor(static_cast<GLint>((left + 1) / 2 * width), static_cast<GLint>((bottom + 1) / 2 * height),
                static_cast<GLsizei>((right - left) / 2 * width), static_cast<GLsizei>((top - bottom) / 2 * height));
      DebugDraw::Render();
      glDisable(GL_SCISSOR_TEST);
      glPopMatrix();
      glMatrixMode(GL_PROJECTION);
      glPopMatrix();
      glMatrixMode(GL_MODELVIEW);
    });
  }

  bool EventKeyPressed(int key, bool, bool ctrl, bool alt) override {
    if (!focused || key != SDLK_SPACE || ctrl || alt) return false;
    DebugDraw::SetGroupEnabled("debugdraw.demo", !DebugDraw::IsGroupEnabled("debugdraw.demo"));
    return true;
  }

  long lines_ = 0;
};

void BuildDebugDraw(GalleryPage& page) {
  auto* scene = page.Add<DebugDrawScene>("scene", "Demo scene (click, then Space hides its group)", 0.03, 0.10, 0.97,
                                         0.97);
  *scene->background = GLColor(0.02f, 0.03f, 0.05f, 1.0f);
  page.Report("scene", [scene] {
    return GalleryInt("lines", scene->lines_) +
           GalleryInt("group_on", DebugDraw::IsGroupEnabled("debugdraw.demo") ? 1 : 0);
  });
}

}  // namespace

GALLERY_FAMILY(200, "debugdraw", "Debug drawing", BuildDebugDraw);
