// The view's way to the renderer, font, screen, pointer and clock of its frame.
#include "app/lobby_view/draw_primitives.h"

#include <algorithm>
#include <cmath>

#include "app/lobby_view/view_palette.h"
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

namespace {
const LobbyFrame*& FrameInUse() {
  static const LobbyFrame* frame = nullptr;
  return frame;
}
}  // namespace

void UseFrame(const LobbyFrame* frame) { FrameInUse() = frame; }

const LobbyFrame& Frame() {
  static const LobbyFrame empty;
  return FrameInUse() ? *FrameInUse() : empty;
}

unsigned long long ClockMs() {
  const double ms = std::floor(Frame().now * 1000.0);
  return ms > 0.0 ? static_cast<unsigned long long>(ms) : 0;
}

Rend* Renderer() { return Frame().renderer; }

TTF* Font() {
  Rend* rend = Renderer();
  return rend ? rend->Font : nullptr;
}

int ScreenWidth() { return Frame().screenWidth; }
int ScreenHeight() { return Frame().screenHeight; }

bool PointerPosition(double& x, double& y) {
  const LobbyFrame& frame = Frame();
  if (!frame.hasPointer) {
    x = y = 999.0;
    return false;
  }
  x = frame.pointerX;
  y = frame.pointerY;
  return true;
}

void ClaimHandCursor() {
  if (Ostrel* manager = Frame().manager) manager->SetCursorKind(10, true);
}

void RedrawInMs(unsigned long long ms) {
  if (Rend* rend = Renderer()) rend->RedrawInMs(static_cast<double>(ms));
}

bool BlinkOn(unsigned long long periodMs) {
  // On the renderer's schedule: the frame asked for is the one that flips it.
  // Without a renderer nothing animates, and what blinks shows.
  Rend* rend = Renderer();
  return !rend || rend->redraw.Blink(static_cast<int64_t>(periodMs) * 1'000'000);
}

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

void TableRowBand(double x1, double y1, double x2, double y2, int position, bool selected,
                  const GLColor* selectedColour) {
  if (selected) {
    FillRect(x1, y1, x2, y2, selectedColour);
  } else if (position % 2 == 0) {
    FillRect(x1, y1, x2, y2, palvestrine::Palette().menus.menuFill);
  } else {
    FillRect(x1, y1, x2, y2, palvestrine::Palette().tables.oddRow);
  }
  // The rule is the band's own bottom pixel row, filled as the band is: a
  // line along the edge lit the pixel row across it, which the next band
  // covered when the edge lay past a pixel's middle, and its reach (a line's
  // is widened) met the next band, so each row cost the GL draws of its own.
  const int h = ScreenHeight();
  const double pixel = 2.0 / (h > 0 ? h : 720);
  FillRect(x1, y2 + pixel, x2, y2, palvestrine::Palette().tables.rowLine);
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
