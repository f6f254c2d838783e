/*
 * Draws the loading frame directly, outside the normal window drawing. Sizes come from a pure
 * layout function, shapes are built as triangle lists on the CPU, and the renderer fills them in
 * short passes of their own. The frame function first drains events, so that it uses the newest
 * window size, then paints from back to front: disc, ring, highlight, bar, text.
 */
#include "framework/core/shell/loading_screen.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <algorithm>
#include <cmath>

#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/timer.h"
#include "framework/render/gl_color.h"
#include "framework/render/rend.h"
#include "framework/render/ttf.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

Rend* Renderer() { return g_core ? g_core->rend.get() : nullptr; }

void FillTriangleList(const std::vector<Point2f>& points, const GLColor* colour) {
  Rend* rend = Renderer();
  // EndPass is called only after a BeginPass that succeeded; an empty list never opens a pass.
  if (!rend || points.empty() || !rend->BeginPass()) return;
  rend->FillTriangles(points, colour);
  rend->EndPass();
}

void FillBarRect(double x0, double y0, double x1, double y1, const GLColor& colour) {
  Rend* rend = Renderer();
  if (!rend || !rend->BeginPass()) return;
  rend->FillRect(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1),
                 &colour);
  rend->EndPass();
}

Point2f At(double cx, double cy, double radius, double angle) {
  return Point2f{static_cast<float>(cx + radius * std::cos(angle)), static_cast<float>(cy + radius * std::sin(angle))};
}

// The shader pipeline samples the glyph atlas itself: no fixed-function
// texturing switch is needed around the text.
void DrawLoadingText(TTF& font, const char* text, float x, float y, int size, const GLColor& colour) {
  font.DrawText(text, x, y, 1.0f, size, &colour);
}

}  // namespace

// Sizes follow the shorter side, clamped, then become NDC, where a full side is 2 units. For
// 1280x720 the shorter side is 720: the ring is 129.6 px or 0.2025, the bar 388.8 px wide, so it
// runs from -0.30375 to 0.30375, and its 15.84 px height is 0.044, putting its bottom at -0.404.
// The text sizes round to 20 and 14.
LoadingLayout ComputeLoadingLayout(int width, int height) {
  // Keeps the divisions below valid for a zero or negative size.
  const double w = std::max(width, 1);
  const double h = std::max(height, 1);
  const double m = std::min(w, h);
  LoadingLayout layout;
  layout.ringRadiusPx = std::clamp(0.18 * m, 48.0, 260.0);
  layout.ringRadius = layout.ringRadiusPx * 2.0 / std::max(w, h);
  layout.barWidthPx = std::clamp(0.54 * m, 180.0, 700.0);
  layout.barHeightPx = std::clamp(0.022 * m, 7.0, 20.0);
  const double barWidth = layout.barWidthPx * 2.0 / w;
  const double barHeight = layout.barHeightPx * 2.0 / h;
  layout.barLeft = -barWidth / 2.0;
  layout.barRight = barWidth / 2.0;
  layout.barTop = -0.36;
  layout.barBottom = -0.36 - barHeight;
  layout.titleSize = std::clamp(static_cast<int>(std::lround(0.028 * m)), 18, 34);
  layout.textSize = std::clamp(static_cast<int>(std::lround(0.02 * m)), 14, 24);
  return layout;
}

void DrawLoadingDisc(double cx, double cy, double radius, const GLColor* colour, int segments) {
  // Written as a negation so that a NaN radius is refused too.
  if (!(radius > 0.0) || segments <= 0) return;
  std::vector<Point2f> points;
  points.reserve(static_cast<size_t>(segments) * 3);
  // Each segment is a separate triangle from the centre to two rim points; the last one ends at a
  // full turn and closes the disc.
  for (int i = 0; i < segments; ++i) {
    points.push_back(Point2f{static_cast<float>(cx), static_cast<float>(cy)});
    points.push_back(At(cx, cy, radius, 2.0 * kPi * i / segments));
    points.push_back(At(cx, cy, radius, 2.0 * kPi * (i + 1) / segments));
  }
  FillTriangleList(points, colour);
}

void DrawLoadingArc(double cx, double cy, double innerRadius, double outerRadius, double startAngle, double sweep,
                    const GLColor* colour, int segmentsPerTurn) {
  if (innerRadius >= outerRadius || sweep <= 0.0) return;
  // The segment count follows the share of a turn covered, but is at least 6. A sweep of 0.24 pi
  // at 96 a turn gives 11.52, so 12; the highlight's 0.28 at 48 a turn gives 3 and is raised to 6.
  const int n = std::max(static_cast<int>(std::ceil(segmentsPerTurn * std::fabs(sweep) / (2.0 * kPi))), 6);
  std::vector<Point2f> points;
  points.reserve(static_cast<size_t>(n) * 6);
  for (int i = 0; i < n; ++i) {
    const double a = startAngle + sweep * i / n;
    const double b = startAngle + sweep * (i + 1) / n;
    // Two triangles per segment, sharing the diagonal from the inner edge at a to the outer edge
    // at b.
    points.push_back(At(cx, cy, outerRadius, a));
    points.push_back(At(cx, cy, innerRadius, a));
    points.push_back(At(cx, cy, outerRadius, b));
    points.push_back(At(cx, cy, outerRadius, b));
    points.push_back(At(cx, cy, innerRadius, a));
    points.push_back(At(cx, cy, innerRadius, b));
  }
  FillTriangleList(points, colour);
}

void DrawLoadingScreen(Core& core, bool present) {
  if (!core.sdl || !core.sdl->window) return;
  CoreSDL& sdl = *core.sdl;

  SDL_Event event;
  // This loop takes events off the queue for good: keys and clicks made during loading are
  // dropped, not saved for the main loop.
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) {
      core.running = false;
      return;
    }
    // A job's or the server's wake-up read here must not keep later ones
    // from being pushed once the main loop runs.
    if (event.type == SDL_USEREVENT) CoreSDL::WakeTaken();
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
      sdl.width = event.window.data1;
      sdl.height = event.window.data2;
    }
  }

  const int percent = core.LoadingPercent();
  SDL_SetWindowTitle(sdl.window, core.LoadingTitle().c_str());

  const int w = std::max(sdl.width, 1);
  const int h = std::max(sdl.height, 1);
  const LoadingLayout layout = ComputeLoadingLayout(w, h);
  const double r = layout.ringRadius;
  const double clockSeconds = core.clock ? core.clock->Elapsed() : 0.0;
  // The tick count alone turns the ring 1.7 radians a second, a full turn in about 3.7 seconds.
  const double a0 = (clockSeconds + SDL_GetTicks64() / 1000.0) * 1.7 - kPi / 2.0;

  glViewport(0, 0, w, h);
  // With depth testing off, drawing order alone decides what covers what. These states are set
  // again on each call and are not restored afterwards.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glClearColor(0.02f, 0.03f, 0.05f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  const double shown = core.LoadingShown();
  const GLColor disc(0.04f, 0.06f, 0.10f, 0.96f);
  const GLColor ring(0.2f, 0.74f, 1.0f, 0.95f);
  const GLColor highlight(1.0f, 1.0f, 1.0f, 0.92f);
  DrawLoadingDisc(0.0, 0.0, 0.92 * r, &disc, 80);
  // The minimum is 0.12 of a turn, about 43 degrees, so the ring is visible and seen to spin even
  // at zero progress; it starts to grow once progress passes 0.12.
  const double sweep = std::max(shown * 2.0 * kPi, 0.24 * kPi);
  DrawLoadingArc(0.0, 0.0, 0.62 * r, 0.92 * r, a0, sweep, &ring, 96);
  // Starts 0.22 radians before the ring's leading end and runs 0.06 past it, straddling the ring's
  // inner edge at 0.62 r.
  DrawLoadingArc(0.0, 0.0, 0.58 * r, 0.66 * r, a0 + sweep - 0.22, 0.28, &highlight, 48);

  const double barWidth = layout.barRight - layout.barLeft;
  const double barHeight = layout.barTop - layout.barBottom;
  FillBarRect(layout.barLeft, layout.barTop, layout.barRight, layout.barBottom, GLColor(0.1f, 0.12f, 0.18f, 0.94f));
  // Grows from the left edge: at half progress the fill ends at the bar's centre, x = 0.
  FillBarRect(layout.barLeft, layout.barTop, layout.barLeft + barWidth * shown, layout.barBottom,
              GLColor(0.18f, 0.78f, 1.0f, 0.96f));
  // A faint stripe over the top 14% of the bar, across its full width whatever the progress.
  FillBarRect(layout.barLeft, layout.barTop, layout.barRight, layout.barTop - barHeight * 0.14,
              GLColor(1.0f, 1.0f, 1.0f, 0.18f));

  Rend* rend = core.rend.get();
  // Until a font is loaded the frame shows only the shapes.
  if (rend && rend->Font) {
    TTF& font = *rend->Font;
    const std::string& status = core.LoadingStatus();
    char percentText[16];
    std::snprintf(percentText, sizeof percentText, "%d%%", percent);
    DrawLoadingText(font, "Ostrel", -0.6f, 0.18f, layout.titleSize, GLColor(0.96f, 0.97f, 1.0f, 0.96f));
    DrawLoadingText(font, status.empty() ? "Loading" : status.c_str(), -0.6f, 0.1f, layout.textSize,
                    GLColor(0.88f, 0.92f, 0.98f, 0.92f));
    DrawLoadingText(font, percentText, 0.2f, 0.1f, layout.textSize, GLColor(0.94f, 0.97f, 1.0f, 0.95f));
  }

  if (!present) return;
  // A single-buffered window has nothing to swap, so glFinish waits until the drawing is complete.
  if (sdl.doubleBuffer)
    sdl.SwapWindow();
  else
    glFinish();
}
