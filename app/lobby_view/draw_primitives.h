#pragma once
// What the view's drawing needs of the core: the renderer and its font, the
// screen size and the pointer. Every call does nothing without them, so
// layout code runs headless.

#include <string>

class GLColor;
class Rend;
class TTF;

namespace palvestrine::view_draw {

// The core's renderer, or null.
Rend* Renderer();
// The renderer's font, or null.
TTF* Font();
// The SDL window's size in pixels; 0 without one.
int ScreenWidth();
int ScreenHeight();
// The pointer in window coordinates; false (and 999, 999) without a mouse.
bool PointerPosition(double& x, double& y);
// The hand cursor over a link, for this pointer pass.
void ClaimHandCursor();
// SDL ticks in milliseconds.
unsigned long long Ticks();

void FillRect(double x1, double y1, double x2, double y2, const GLColor* colour);
void FillRect(double x1, double y1, double x2, double y2, float r, float g, float b, float a);
void Line(double x1, double y1, double x2, double y2, const GLColor* colour, double widthPx);
void Line(double x1, double y1, double x2, double y2, float r, float g, float b, float a, double widthPx);
// A table row's band: the selected colour, else dark and darker for even and
// odd positions, with a thin line along its bottom.
void TableRowBand(double x1, double y1, double x2, double y2, int position, bool selected, float r, float g, float b);
// The four edges of a rectangle.
void Outline(double x1, double y1, double x2, double y2, const GLColor* colour, double widthPx);
// Text through the font at a pixel size; align 0 left edge, 1 centre, 2 right
// edge at x; y is the vertical centre.
void Text(const std::string& text, double x, double y, int pixelSize, const GLColor* colour, int align);

}  // namespace palvestrine::view_draw
