#pragma once
// What every widget of the set shares: callback lists that skip empty slots,
// the screen size and renderer through the parent window, the placement rule
// of a widget rendered on its own, text lines split and wrapped by cells,
// and the small drawing steps (outline, stencil clip) they all repeat.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/render/gl_color.h"

class GLChildWindow;
class Rend;
class TTF;

namespace widgets {

// Calls every callback of a list in order of registration; an empty slot is
// skipped, so no widget event throws bad_function_call out of a frame.
template <class... Args>
void Invoke(const std::vector<std::function<void(Args...)>>& list, const Args&... args) {
  // A callback may append to the list it is called from: walk by index.
  for (size_t i = 0; i < list.size(); ++i) {
    const std::function<void(Args...)> call = list[i];
    if (call) call(args...);
  }
}

// The window's size in pixels through the widget's parent (1 without one).
int ScreenW(const GLChildWindow& widget);
int ScreenH(const GLChildWindow& widget);
// The renderer and its font through the parent; null without them.
Rend* RendererOf(const GLChildWindow& widget);
TTF* FontOf(const GLChildWindow& widget);

// Where a widget draws: its rect moved by the drawing offset, the window's
// size in pixels and the renderer. `rend` is null when there is nothing to
// draw: the widget is hidden, the rect has no area (or its corners are out
// of order), or there is no renderer.
struct DrawArea {
  Rend* rend = nullptr;
  double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
  double W = 1.0, H = 1.0;
};
DrawArea AreaOf(const GLChildWindow& widget, double rx1, double ry1, double rx2, double ry2, double offsetX,
                double offsetY);
// The usual start of a widget's Draw: the rect it is given stored as its
// own, then its AreaOf.
DrawArea BeginDraw(GLChildWindow& widget, double rx1, double ry1, double rx2, double ry2, double offsetX,
                   double offsetY);

// The rect a widget rendered on its own gets from its parent window's rect
// and its scaled rect; `leftInsetPx` < 0 uses the window's border. False when
// it is empty (or there is no parent).
bool RenderRect(const GLChildWindow& widget, double leftInsetPx, double& x1, double& y1, double& x2, double& y2);

// A heap colour, as the widgets own theirs.
std::unique_ptr<GLColor> MakeColor(float r, float g, float b, float a);
// Red, green and blue copied into an existing colour; alpha kept.
void CopyRgb(GLColor* target, float r, float g, float b);
// All four components copied; nothing for a null target.
void CopyRgba(GLColor* target, const GLColor& source);

// Cell metrics of a font size; a test hands in its own.
struct CellMetrics {
  std::function<int(int)> width;
  std::function<int(int)> height;
  int Width(int size) const;
  int Height(int size) const;
};
// The font's metrics (1 x 1 cells without a font).
CellMetrics FontCells(TTF* font);

// Closed outline through the four corners (top-left first).
void Outline(Rend* rend, double left, double top, double right, double bottom, const GLColor* color, double width);
// Stencil test on and the clip set to the rect; ClipOff switches the test off.
void ClipTo(Rend* rend, double left, double top, double right, double bottom);
void ClipOff(Rend* rend);

// The value when finite, else `fallback`.
double Finite(double value, double fallback);

}  // namespace widgets

namespace widgets {
// Return, Space or keypad Enter without Ctrl and Alt (Shift does not matter).
bool IsActivationKey(int key, bool ctrl, bool alt);
}  // namespace widgets
