#pragma once
// What the view's drawing needs of the program: the renderer and its font,
// the screen size, the pointer and the clock, all from the frame the view took
// from its window. Every call does nothing without them, so layout code runs
// headless.

#include <functional>
#include <string>

#include "app/lobby_window/window_view.h"

class GLColor;
class Rend;
class TTF;

namespace palvestrine::view_draw {

// The frame the primitives draw with, until another is used; the view owns
// it. Null: an empty frame.
void UseFrame(const LobbyFrame* frame);
// The frame in use (an empty one when none is).
const LobbyFrame& Frame();
// The view's clock (the frame's) in whole milliseconds.
unsigned long long ClockMs();
// The frame's renderer, or null.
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
// What is being drawn changes in `ms` milliseconds: the frame is collected
// again then (0: every frame) even if nothing else happens.
void RedrawInMs(unsigned long long ms);
// Whether a blink shown `periodMs`, then hidden as long, shows in the frame
// being collected; asks for the frame that flips it (shown without a renderer).
bool BlinkOn(unsigned long long periodMs);

void FillRect(double x1, double y1, double x2, double y2, const GLColor* colour);
void FillRect(double x1, double y1, double x2, double y2, float r, float g, float b, float a);
void Line(double x1, double y1, double x2, double y2, const GLColor* colour, double widthPx);
void Line(double x1, double y1, double x2, double y2, float r, float g, float b, float a, double widthPx);
// A table row's band: the selected colour, else dark and darker for even and
// odd positions, with its bottom pixel row a thin rule.
void TableRowBand(double x1, double y1, double x2, double y2, int position, bool selected,
                  const GLColor* selectedColour);
// The four edges of a rectangle.
void Outline(double x1, double y1, double x2, double y2, const GLColor* colour, double widthPx);
// Text through the font at a pixel size; align 0 left edge, 1 centre, 2 right
// edge at x; y is the vertical centre.
void Text(const std::string& text, double x, double y, int pixelSize, const GLColor* colour, int align);

// What a drawing call drew, as a sink hears it.
struct DrawnItem {
  enum Kind { kText, kFill, kLine } kind = kText;
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;  // a text's position is (x1, y1)
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
  std::string text;
};
// Hears every text (non-empty), fill and line the view draws, with or
// without a renderer (tests and the text dump read what a frame showed); an
// empty function stops it.
using DrawSink = std::function<void(const DrawnItem& item)>;
void SetDrawSink(DrawSink sink);

// While alive, GL scissors drawing to the rectangle (window coordinates,
// top-left first, clamped to the window), when that is not empty; the
// previous scissor state comes back at the end. Nothing without a renderer.
class ScissorClip {
 public:
  ScissorClip(double x1, double y1, double x2, double y2);
  ~ScissorClip();
  ScissorClip(const ScissorClip&) = delete;
  ScissorClip& operator=(const ScissorClip&) = delete;

 private:
  bool active_ = false;
  bool wasEnabled_ = false;
  int box_[4] = {};
};

}  // namespace palvestrine::view_draw
