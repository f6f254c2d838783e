// The renderer's Bezier curve object, its ends swinging with the frame angle,
// drawn with the widget's rect as its viewport; its control points marked.
#include <SDL2/SDL_opengl.h>

#include "framework/render/bezier_curve.h"
#include "framework/render/rend.h"
#include "tools/gallery/gallery.h"

namespace {

class CurveWidget : public GLChildWindow {
 public:
  using GLChildWindow::GLChildWindow;

  BezierCurve* Curve() const {
    Rend* rend = parent ? parent->Renderer() : nullptr;
    return rend ? rend->bezierCurve.get() : nullptr;
  }

  void Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) override {
    GLChildWindow::Draw(rx1, ry1, rx2, ry2, offsetX, offsetY);
    Rend* rend = parent ? parent->Renderer() : nullptr;
    BezierCurve* curve = Curve();
    if (!visible || !rend || !curve || !(rx2 > rx1 && ry1 > ry2)) return;
    const double width = rend->WindowWidth(), height = rend->WindowHeight();
    // The curve draws in NDC; inside an open pass the viewport below holds,
    // so -1..1 spans the widget.
    const GLint vx = static_cast<GLint>((rx1 + offsetX + 1) / 2 * width);
    const GLint vy = static_cast<GLint>((ry2 + offsetY + 1) / 2 * height);
    const auto vw = static_cast<GLsizei>((rx2 - rx1) / 2 * width);
    const auto vh = static_cast<GLsizei>((ry1 - ry2) / 2 * height);
    // Its own viewport: drawn in its place when the frame is submitted; the
    // ends swing every frame.
    rend->DrawCustom(static_cast<uint64_t>(rend->frameCounter), [=] {
      if (!rend->BeginPass()) return;
      glViewport(vx, vy, vw, vh);
      curve->showControlPoints = true;
      curve->Draw();
      glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
      rend->EndPass();
    });
  }
};

void BuildCurve(GalleryPage& page) {
  auto* widget = page.Add<CurveWidget>("curve", "Bezier curve, ends swinging with the frame", 0.03, 0.10, 0.97, 0.97);
  *widget->background = GLColor(0.04f, 0.04f, 0.07f, 1.0f);
  page.Report("curve", [widget] {
    BezierCurve* curve = widget->Curve();
    if (!curve) return std::string();
    return GalleryInt("segments", curve->segments) + GalleryValue("p0x", curve->P0.x) +
           GalleryValue("p0y", curve->P0.y);
  });
}

}  // namespace

GALLERY_FAMILY(220, "curve", "Bezier curve", BuildCurve);
