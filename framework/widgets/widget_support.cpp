// The shared pieces of the widget set.
#include "framework/widgets/widget_support.h"

#include <cmath>

#include "framework/render/rend.h"
#include "framework/render/ttf.h"
#include "framework/windows/gl_window.h"

namespace widgets {

// Gives widgets the steps they share when drawing: finding screen size, renderer and font through
// the parent window, turning a rect into a DrawArea, and copying colours, outlining and clipping.
// A widget's Draw typically starts with BeginDraw, which stores the rect and returns an area whose
// `rend` tells whether to draw at all. Vertical coordinates grow upwards, so a top edge is greater
// than its bottom edge. Missing parents, renderers and fonts lead to fallback values or to no
// drawing.
int ScreenW(const GLChildWindow& widget) { return widget.parent ? widget.parent->ScreenWidth() : 1; }

int ScreenH(const GLChildWindow& widget) { return widget.parent ? widget.parent->ScreenHeight() : 1; }

Rend* RendererOf(const GLChildWindow& widget) { return widget.parent ? widget.parent->Renderer() : nullptr; }

TTF* FontOf(const GLChildWindow& widget) {
  Rend* rend = RendererOf(widget);
  return rend ? rend->Font : nullptr;
}

DrawArea AreaOf(const GLChildWindow& widget, double rx1, double ry1, double rx2, double ry2, double offsetX,
                double offsetY) {
  DrawArea area;
  area.left = rx1 + offsetX;
  area.top = ry1 + offsetY;
  area.right = rx2 + offsetX;
  area.bottom = ry2 + offsetY;
  area.W = ScreenW(widget);
  area.H = ScreenH(widget);
  // Both comparisons are strict and fail for NaN, so a broken rect leaves `rend` null just as an
  // empty one does.
  if (widget.visible && rx2 > rx1 && ry1 > ry2) area.rend = RendererOf(widget);
  return area;
}

DrawArea BeginDraw(GLChildWindow& widget, double rx1, double ry1, double rx2, double ry2, double offsetX,
                   double offsetY) {
  // The rect is stored without the offset: GetScreenRect adds the drag offset itself, and storing
  // a shifted rect would count it twice.
  widget.x1 = rx1;
  widget.y1 = ry1;
  widget.x2 = rx2;
  widget.y2 = ry2;
  return AreaOf(widget, rx1, ry1, rx2, ry2, offsetX, offsetY);
}

bool RenderRect(const GLChildWindow& widget, double leftInsetPx, double& x1, double& y1, double& x2, double& y2) {
  if (!widget.parent) return false;
  const GLWindow& p = *widget.parent;
  const double w = p.ScreenWidth();
  const double h = p.ScreenHeight();
  const double border = p.borderWidth;
  // With coordinates spanning 2 across the screen, a pixel is 2/w, so this inset is a quarter of
  // the border width: border 4 at w = 800 gives 0.005 * 0.5 = 0.0025, one pixel.
  const double bx = border * 0.5 / w;
  const double by = border * 0.5 / h;
  const double lx = leftInsetPx < 0 ? bx : leftInsetPx * 0.5 / w;
  x1 = p.x1 + lx + (p.x2 - p.x1) * widget.sx1;
  x2 = p.x1 + (p.x2 - bx - p.x1) * widget.sx2;
  // p.y2 - p.y1 is negative, so a larger fraction lies lower: y1 = 0.8, y2 = -0.2, sy1 = 0.25 and
  // a title height of 0.1 give 0.8 - 0.25 - 0.1 = 0.45.
  y1 = p.titleBar ? p.y1 + (p.y2 - p.y1) * widget.sy1 - p.titleHeight : p.y1 - by + (p.y2 - p.y1) * widget.sy1;
  y2 = p.y1 + (p.y2 + by - p.y1) * widget.sy2;
  return x2 > x1 && y1 > y2;
}

std::unique_ptr<GLColor> MakeColor(float r, float g, float b, float a) { return std::make_unique<GLColor>(r, g, b, a); }

void CopyRgb(GLColor* target, float r, float g, float b) {
  if (!target) return;
  target->r = r;
  target->g = g;
  target->b = b;
}

void CopyRgba(GLColor* target, const GLColor& source) {
  if (!target) return;
  target->r = source.r;
  target->g = source.g;
  target->b = source.b;
  target->a = source.a;
}

// A missing function or a result below 1 becomes 1, so dividing a size by the cell width cannot
// divide by zero.
int CellMetrics::Width(int size) const {
  const int v = width ? width(size) : 1;
  return v < 1 ? 1 : v;
}

int CellMetrics::Height(int size) const {
  const int v = height ? height(size) : 1;
  return v < 1 ? 1 : v;
}

CellMetrics FontCells(TTF* font) {
  CellMetrics m;
  if (font) {
    // Captures the raw font pointer, so the metrics must not be used after the font is gone.
    m.width = [font](int size) { return font->GetCellWidth(size); };
    m.height = [font](int size) { return font->GetCellHeight(size); };
  }
  return m;
}

void Outline(Rend* rend, double left, double top, double right, double bottom, const GLColor* color, double width) {
  if (!rend || !color) return;
  const float l = static_cast<float>(left), t = static_cast<float>(top);
  const float r = static_cast<float>(right), b = static_cast<float>(bottom);
  rend->DrawPolyline({{l, t}, {r, t}, {r, b}, {l, b}}, color, static_cast<float>(width), true);
}

void ClipTo(Rend* rend, double left, double top, double right, double bottom) {
  if (!rend) return;
  rend->SetStencilTest(true);
  rend->SetStencilClip(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                       static_cast<float>(bottom));
}

void ClipOff(Rend* rend) {
  // Switches the test off outright and does not bring back a clip that was set before ClipTo.
  if (rend) rend->SetStencilTest(false);
}

double Finite(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace widgets
