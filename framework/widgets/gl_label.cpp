// The label: its line layout and its drawing.
#include "framework/widgets/gl_label.h"

#include <algorithm>
#include <cmath>

#include "framework/core/text_lines.h"
#include "framework/render/rend.h"
#include "framework/render/theme.h"
#include "framework/render/ttf.h"
#include "framework/render/ui_scale.h"

using widgets::MakeColor;

// Writes the defaults over whatever the members held, so text or colours set before this call are
// lost.
bool GLLabel::Init() {
  GLChildWindow::Init();
  textColor = MakeColor(1.0f, 1.0f, 1.0f, 1.0f);
  backgroundColor = MakeColor(0.0f, 0.0f, 0.0f, 0.35f);
  borderColor = MakeColor(0.8f, 0.8f, 0.8f, 1.0f);
  text = "Label";
  return true;
}

void GLLabel::Deinit() {
  GLChildWindow::Deinit();
  textColor.reset();
  backgroundColor.reset();
  borderColor.reset();
}

// Works only from its arguments and the members and draws nothing. The order matters: wrapping
// needs the cell width and the row limit needs the cell height, so the font size is settled first.
LabelLayout GLLabel::Layout(double left, double top, double right, double bottom, int width, int height,
                            const widgets::CellMetrics& cells) const {
  LabelLayout out;
  const double W = std::max(width, 1);
  // NDC spans 2 units over the window, hence the half: 0.2 units on a 1000 pixel window is a 100
  // pixel box, which gives an automatic size of 65.
  const double boxH = height * (top - bottom) * 0.5;
  int size = 0;
  if (fontSize <= 0) {
    size = static_cast<int>(std::floor(0.65 * boxH));
  } else {
    size = fontSize;
    if (fitFontToHeight) {
      // The clamp holds a fitted font between half and four times fontSize, so 20 stays within 10
      // to 80 however small or tall the box is.
      const double r = std::clamp(boxH / std::max(1.2 * Rend::TextSize, 1.0), 0.5, 4.0);
      size = static_cast<int>(std::lround(fontSize * r));
    }
  }
  out.px = UIScale::ScalePx(size, 8, 256);
  int cw = cells.Width(out.px), ch = cells.Height(out.px);
  // A font that reports no cell size would otherwise make the column count below divide by zero.
  if (cw < 2) cw = 1;
  if (ch < 2) ch = 1;

  std::vector<std::string> lines;
  if (wordWrap) {
    const double avail = std::max(W * (right - left) * 0.5 - 2 * margin, 1.0);
    // At least 4 columns are used even in a very narrow box, so a line can be wider than the box.
    const int cols = std::max(static_cast<int>(std::floor(avail / cw)), 4);
    lines = text_lines::WrapLines(text, cols);
  } else {
    lines = text_lines::SplitLines(text);
  }
  // A 100 pixel box with margin 8 leaves 84; cells 20 high advance 23, so 3 rows fit.
  int rows = std::max(static_cast<int>(std::floor(std::max(boxH - 2 * margin, 1.0) / std::max(1.15 * ch, 1.0))), 1);
  // A positive maxLines replaces the fitted count, even when it is larger than what the box can
  // hold.
  if (maxLines > 0) rows = maxLines;
  if (static_cast<int>(lines.size()) > rows) lines.resize(static_cast<size_t>(rows));

  const double Hp = height < 2 ? 1.0 : height;
  const double step = 1.15 * ch * 2 / Hp;
  const double padY = margin * 2 / Hp;
  const double half = ch / Hp;
  const double n = static_cast<double>(lines.size());
  // NDC y grows upwards, so the first line starts above the middle by half the block: one full
  // step for three lines.
  double firstY = (top + bottom) / 2 + (n - 1) * step / 2;
  if (vAlign == 1) firstY = top - padY - half;
  // Lifts the first line by n - 1 steps so that the last one rests on the bottom margin.
  if (vAlign == 2) firstY = bottom + padY + half + (n - 1) * step;
  double x = left + margin / W;
  int align = 0;
  if (hAlign == 2) {
    x = right - margin / W;
    align = 2;
  } else if (hAlign == 1) {
    x = (left + right) / 2;
    align = 1;
  }
  for (size_t i = 0; i < lines.size(); ++i)
    out.lines.push_back({lines[i], x, firstY - step * static_cast<double>(i), align});
  return out;
}

void GLLabel::Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) {
  const widgets::DrawArea area = widgets::BeginDraw(*this, rx1, ry1, rx2, ry2, offsetX, offsetY);
  Rend* rend = area.rend;
  if (!rend) return;
  const double left = area.left, top = area.top, right = area.right, bottom = area.bottom;
  const auto F = [](double v) { return static_cast<float>(v); };
  if (drawBackground && backgroundColor) rend->FillRect(F(left), F(top), F(right), F(bottom), backgroundColor.get());
  if (drawBorder)
    widgets::Outline(rend, left, top, right, bottom, focused ? &Theme::FocusColor() : borderColor.get(), borderWidth);
  TTF* font = rend->Font;
  // Tested after the fill and outline, so a label without text still shows its box.
  if (!font || text.empty() || !textColor) return;
  // Cuts off lines that Layout let grow past the box. The clip must be released below, so no
  // return may come in between.
  widgets::ClipTo(rend, left, top, right, bottom);
  const LabelLayout layout =
      Layout(left, top, right, bottom, static_cast<int>(area.W), static_cast<int>(area.H), widgets::FontCells(font));
  for (const LabelLine& line : layout.lines) {
    if (line.align == 2)
      font->DrawTextRight(line.text.c_str(), F(line.x), F(line.y), 0.0f, layout.px, textColor.get());
    else if (line.align == 1)
      font->DrawTextCentered(line.text.c_str(), F(line.x), F(line.y), 0.0f, layout.px, textColor.get());
    else
      font->DrawText(line.text.c_str(), F(line.x), F(line.y), 0.0f, layout.px, textColor.get());
  }
  widgets::ClipOff(rend);
}

void GLLabel::Render(double offsetX, double offsetY) {
  double l, t, r, b;
  if (visible && widgets::RenderRect(*this, -1, l, t, r, b)) Draw(l, t, r, b, offsetX, offsetY);
}
