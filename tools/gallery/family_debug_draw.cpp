// The 3D debug drawing: its demonstration scene turning in a perspective view
// inside the window. Space switches the scene's group off and on.
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <algorithm>

#include "framework/render/debug_draw.h"
#include "framework/render/rend.h"
#include "tools/gallery/fixed_function_widget.h"
#include "tools/gallery/gallery.h"

namespace {

class DebugDrawScene : public FixedFunctionWidget {
 public:
  using FixedFunctionWidget::FixedFunctionWidget;

 protected:
  std::function<void()> Scene(Rend& rend, const Area& a) override {
    const double left = a.left, right = a.right, top = a.top, bottom = a.bottom;
    const double width = a.width, height = a.height;
    const double aspect = std::max((right - left) * width, 1.0) / std::max((top - bottom) * height, 1.0);

    // One frame's worth: the renderer's frame ends it after the windows.
    DebugDraw::DrawDemo({0, 0, 0}, 1.0, 0.0f);
    const GLColor grey(0.5f, 0.55f, 0.6f, 0.8f);
    DebugDraw::Text({0, -1.1, -2.4}, "frame " + std::to_string(rend.frameCounter), &grey, 0.0f, false);
    lines_ = static_cast<long>(DebugDraw::GetStats().lines);

    // The view is squeezed into the widget's rect: NDC of the widget first,
    // then a perspective camera; the scene turns.
    const double frame = static_cast<double>(rend.frameCounter);
    return [=] {
      glMatrixMode(GL_PROJECTION);
      glTranslated((left + right) / 2, (top + bottom) / 2, 0.0);
      glScaled((right - left) / 2, (top - bottom) / 2, 1.0);
      glFrustum(-0.1 * aspect, 0.1 * aspect, -0.1, 0.1, 0.2, 50.0);
      glMatrixMode(GL_MODELVIEW);
      glTranslated(0.0, -0.1, -4.2);
      glRotated(25.0, 1.0, 0.0, 0.0);
      glRotated(frame * 0.5, 0.0, 1.0, 0.0);
      glEnable(GL_SCISSOR_TEST);
      glScissor(static_cast<GLint>((left + 1) / 2 * width), static_cast<GLint>((bottom + 1) / 2 * height),
                static_cast<GLsizei>((right - left) / 2 * width), static_cast<GLsizei>((top - bottom) / 2 * height));
      DebugDraw::Render();
      glDisable(GL_SCISSOR_TEST);
    };
  }

 public:
  bool EventKeyPressed(int key, bool, bool ctrl, bool alt) override {
    if (!focused || key != SDLK_SPACE || ctrl || alt) return false;
    DebugDraw::SetGroupEnabled("debugdraw.demo", !DebugDraw::IsGroupEnabled("debugdraw.demo"));
    return true;
  }

  long lines_ = 0;
};

void BuildDebugDraw(GalleryPage& page) {
  auto* scene =
      page.Add<DebugDrawScene>("scene", "Demo scene (click, then Space hides its group)", 0.03, 0.10, 0.97, 0.97);
  *scene->background = GLColor(0.02f, 0.03f, 0.05f, 1.0f);
  page.Report("scene", [scene] {
    return GalleryInt("lines", scene->lines_) +
           GalleryInt("group_on", DebugDraw::IsGroupEnabled("debugdraw.demo") ? 1 : 0);
  });
}

}  // namespace

GALLERY_FAMILY(200, "debugdraw", "Debug drawing", BuildDebugDraw);
