// The view's way to the core's renderer, font, screen and pointer.
#include "app/lobby_view/draw_primitives.h"

#include <SDL2/SDL_timer.h>

#include <algorithm>
#include <cmath>

#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/input_devices.h"
#include "framework/render/gl_color.h"
#include "framework/render/rend.h"
#include "framework/render/ttf.h"
#include "framework/windows/ostrel.h"

namespace palvestrine::view_draw {

namespace {
DrawSink& Sink() {
  static DrawSink sink;
  return sink;
}

void Tell(DrawnItem::Kind kind, double x1, double y1, double x2, double y2, const GLColor* colour,
          const std::string& text = {}) {
  DrawnItem item;
  item.kind = kind;
  item.x1 = x1;
  item.y1 = y1;
  item.x2 = x2;
  item.y2 = y2;
  if (colour) {
    item.r = colour->r;
    item.g = colour->g;
    item.b = colour->b;
    item.a = colour->a;
  }
  item.text = text;
  Sink()(item);
}
}  // namespace

void SetDrawSink(DrawSink sink) { Sink() = std::move(sink); }

Rend* Renderer() { return g_core ? g_core->rend.get() : nullptr; }

TTF* Font() {
  Rend* rend = Renderer();
  return rend ? rend->Font : nullptr;
}

int ScreenWidth() { return g_core && g_core->sdl ? g_core->sdl->width : 0; }
int ScreenHeight() { return g_core && g_core->sdl ? g_core->sdl->height : 0; }

bool PointerPosition(double& x, double& y) {
  if (!g_core || !g_core->mouse) {
    x = y = 999.0;
    return false;
  }
  x = g_core->mouse->posX;
  y = g_core->mouse->posY;
  return true;
}

void ClaimHandCursor() {
  if (g_core && g_core->ostrel) g_core->ostrel->SetCursorKind(10, true);
}

unsigned long long Ticks() { return SDL_GetTicks64(); }

void FillRect(double x1, double y1, double x2, double y2, const GLColor* colour) {
  if (Sink()) Tell(DrawnItem::kFill, x1, y1, x2, y2, colour);
  if (Rend* rend = Renderer()) {
    rend->FillRect(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2),
                   colour);
  }
}

void FillRect(double x1, double y1, double x2, double y2, float r, float g, float b, float a) {
  if (!Renderer() && !Sink()) return;
  const GLColor colour(r, g, b, a);
  FillRect(x1, y1, x2, y2, &colour);
}

void Line(double x1, double y1, double x2, double y2, const GLColor* colour, double widthPx) {
  if (Sink()) Tell(DrawnItem::kLine, x1, y1, x2, y2, colour);
  if (Rend* rend = Renderer()) {
    rend->DrawLine(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2),
                   colour, static_cast<float>(widthPx));
  }
}

void Line(double x1, double y1, double x2, double y2, float r, float g, float b, float a, double widthPx) {
  if (!Renderer() && !Sink()) return;
  const GLColor colour(r, g, b, a);
  Line(x1, y1, x2, y2, &colour, widthPx);
}

void TableRowBand(double x1, double y1, double x2, double y2, int position, bool selected, float r, float g, float b) {
  if (selected) {
    FillRect(x1, y1, x2, y2, r, g, b, 1.0f);
  } else if (position % 2 == 0) {
    FillRect(x1, y1, x2, y2, 0.018f, 0.03f, 0.04f, 1.0f);
  } else {
    FillRect(x1, y1, x2, y2, 0.012f, 0.022f, 0.032f, 1.0f);
  }
  Line(x1, y2, x2, y2, 0.03f, 0.065f, 0.085f, 1.0f, 1.0);
}

void Outline(double x1, double y1, double x2, double y2, const GLColor* colour, double widthPx) {
  Line(x1, y1, x2, y1, colour, widthPx);
  Line(x1, y2, x2, y2, colour, widthPx);
  Line(x1, y1, x1, y2, colour, widthPx);
  Line(x2, y1, x2, y2, colour, widthPx);
}

void Text(const std::string& text, double x, double y, int pixelSize, const GLColor* colour, int align) {
  if (text.empty()) return;
  if (Sink()) Tell(DrawnItem::kText, x, y, x, y, colour, text);
  TTF* font = Font();
  if (!font) return;
  const auto fx = static_cast<float>(x);
  const auto fy = static_cast<float>(y);
  if (align == 2) {
    font->DrawTextRight(text.c_str(), fx, fy, 0.0f, pixelSize, colour);
  } else if (align == 1) {
    font->DrawTextCentered(text.c_str(), fx, fy, 0.0f, pixelSize, colour);
  } else {
    font->DrawText(text.c_str(), fx, fy, 0.0f, pixelSize, colour);
  }
}

ScissorClip::ScissorClip(double x1, double y1, double x2, double y2) {
  const int w = ScreenWidth();
  const int h = ScreenHeight();
  if (!Renderer() || w <= 0 || h <= 0) return;
  x1 = std::clamp(x1, -1.0, 1.0);
  x2 = std::clamp(x2, -1.0, 1.0);
  y1 = std::clamp(y1, -1.0, 1.0);
  y2 = std::clamp(y2, -1.0, 1.0);
  if (x2 <= x1 || y1 <= y2) return;
  // Left and bottom edges round down, right and top up: no drawn pixel is lost.
  const int left = std::clamp(static_cast<int>(std::floor((x1 + 1.0) * 0.5 * w)), 0, w);
  const int bottom = std::clamp(static_cast<int>(std::floor((y2 + 1.0) * 0.5 * h)), 0, h);
  const int right = std::clamp(static_cast<int>(std::ceil((x2 + 1.0) * 0.5 * w)), 0, w);
  const int top = std::clamp(static_cast<int>(std::ceil((y1 + 1.0) * 0.5 * h)), 0, h);
  Rend* rend = Renderer();
  wasEnabled_ = rend->ScissorOn();
  for (int i = 0; i < 4; ++i) box_[i] = rend->ScissorBox()[i];
  const int box[4] = {left, bottom, std::max(right - left, 1), std::max(top - bottom, 1)};
  rend->SetScissor(true, box);
  active_ = true;
}

ScissorClip::~ScissorClip() {
  if (!active_) return;
  if (Rend* rend = Renderer()) rend->SetScissor(wasEnabled_, box_);
}

}  // namespace palvestrine::view_draw
