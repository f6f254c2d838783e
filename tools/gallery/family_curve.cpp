// The renderer's Bezier curve object, its ends swinging with the frame angle,
// drawn with the widget's rect as its viewport; its control points marked.
#include <SDL2/SDL_opengl.h>

#include "framework/render/bezier_curve.h"
#include "framework/render/rend.h"
#include "tools/gallery/fixed_function_widget.h"
#include "tools/gallery/gallery.h"

namespace {

class CurveWidget : public FixedFunctionWidget {
 public:
  using FixedFunctionWidget::FixedFunctionWidget;

  BezierCurve* Curve() const {
    Rend* rend = Renderer();
    return rend ? rend->bezierCurve.get() : nullptr;
  }

 protected:
  std::function<void()> Scene(Rend& rend, const Area& a) override {
    BezierCurve* curve = Curve();
    if (!curve) return {};
    // The curve draws in NDC; inside an open pass the viewport below holds,
    // so -1..1 spans the widget. The ends swing every frame.
    const GLint vx = static_cast<GLint>((a.left + 1) / 2 * a.width);
    const GLint vy = static_cast<GLint>((a.bottom + 1) / 2 * a.height);
    const auto vw = static_cast<GLsizei>((a.right - a.left) / 2 * a.width);
    const auto vh = static_cast<GLsizei>((a.top - a.bottom) / 2 * a.height);
    const auto width = static_cast<GLsizei>(a.width), height = static_cast<GLsizei>(a.height);
    Rend* r = &rend;
    return [=] {
      if (!r->BeginPass()) return;
      glViewport(vx, vy, vw, vh);
      curve->showControlPoints = true;
      curve->Draw();
      glViewport(0, 0, width, height);
      r->EndPass();
    };
  }
};

void BuildCurve(GalleryPage& page) {
  auto* widget = page.Add<CurveWidget>("curve", "Bezier curve, ends swinging with the frame", 0.03, 0.10, 0.97, 0.97);
  *widget->background = GLColor(0.04f, 0.04f, 0.07f, 1.0f);
  page.Report("curve", [widget] {
    BezierCurve* curve = widget->Curve();
    if (!curve) return std::string();
    // Not its swinging points: the dump is printed when it changes, and
    // would be printed every frame.
    return GalleryInt("segments", curve->segments) + GalleryInt("control_points", curve->showControlPoints ? 1 : 0);
  });
}

}  // namespace

GALLERY_FAMILY(220, "curve", "Bezier curve", BuildCurve);
