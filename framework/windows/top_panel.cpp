// The top panel's metrics, text fitting, clock texts and pixel drawing helpers.
#include "framework/windows/top_panel.h"
#include "framework/core/utf8_text.h"

#include <algorithm>
#include <cmath>

#include "framework/render/rend.h"
#include "framework/render/ttf.h"
#include "framework/render/ui_scale.h"
#include "platform/local_time.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// Sorts each pair of edges first, so the corners may be given in any order.
bool PanelRect::Contains(double x, double y) const {
  return std::min(x1, x2) <= x && x <= std::max(x1, x2) && std::min(y1, y2) <= y && y <= std::max(y1, y2);
}

// The text sizes build on each other: smallTextSize is set first, and the menu, time and date
// sizes start from it.
TopPanelMetrics TopPanelMetrics::Compute(int width, int height, int rowCount, double panelHeight, TTF* font) {
  TopPanelMetrics m;
  // At least 1, because PanelPainter divides by both when it maps pixels.
  m.screenWidth = std::max(width, 1);
  m.screenHeight = std::max(height, 1);
  m.panelHeight = panelHeight;
  // The unsigned cast turns a negative count into a huge one, so it becomes 6 like any count above
  // 6; 0 becomes 1. Ostrel::TopPanelHeightPx applies the same rule and the two must agree.
  m.rows = rowCount == 0 ? 1 : static_cast<unsigned>(rowCount) > 6u ? 6 : rowCount;
  m.clockWidth = m.rows <= 2 ? 232.0 : 250.0;
  const int small = Rend::TextSizeSmall;
  m.smallTextSize = UIScale::ScalePxUnzoomed(small < 14 ? 12 : small - 1, 11, 40);
  const int s = m.smallTextSize;
  m.menuTextSize = UIScale::ScalePxUnzoomed(s < 13 ? 12 : s, 11, 42);
  const int base = s < 13 ? 12 : s;
  // Two rows ask for larger clock text: with s at 19 the sizes passed on are 31 and 23, against 27
  // and 20 for other row counts.
  if (m.rows == 2) {
    m.timeTextSize = UIScale::ScalePxUnzoomed(base + 12, 20, 64);
    m.dateTextSize = UIScale::ScalePxUnzoomed(base + 4, 13, 40);
  } else {
    m.timeTextSize = UIScale::ScalePxUnzoomed(base + 8, 18, 64);
    m.dateTextSize = UIScale::ScalePxUnzoomed(s < 14 ? 14 : s + 1, 12, 40);
  }
  m.font = font;
  return m;
}

// With a font each character takes one cell of at least a pixel. Without one a character is
// estimated at 0.55 of the size and the whole text at 18 pixels or more: 5 characters at size 20
// give 55, one character gives 18 instead of 11.
double TopPanelMetrics::TextWidth(size_t chars, int size) const {
  const double n = static_cast<double>(chars);
  if (font) return n * std::max(font->GetCellWidth(size), 1);
  return std::max(size * n * 0.55, 18.0);
}

double TopPanelMetrics::TextHeight(int size) const {
  if (font) return std::max(font->GetCellHeight(size), 1);
  return size;
}

// The disc takes the panel's inner height, held to 24..68, and the text beside it gets the wider
// of two widths. A panel 118 high has 96 inside, so the disc is 68; with no font and small text at
// 19 the text needs 44.8, and 12 + 68 + 6 + 44.8 gives 130.8.
double TopPanelMetrics::MemMeterWidth() const {
  const double ih = std::max(panelHeight - 2.0 * (outerMargin + edge), 1.0);
  const double disc = std::clamp(ih - 2.0 * areaInset, 24.0, 68.0);
  const double text = std::max(TextWidth(3, smallTextSize), TextWidth(4, smallTextSize) + 3.0);
  return std::clamp(2.0 * areaInset + disc + areaInset + text, 96.0, 220.0);
}

// Wide enough for 3 characters in the small size or 5 in the size v. With no font, small text at
// 19 and v at 17, these need 31.35 and 46.75, so the result is 18 + 12 + 46.75 = 76.75.
double TopPanelMetrics::FpsMeterWidth() const {
  const int v = UIScale::ScalePxUnzoomed(smallTextSize < 13 ? 10 : smallTextSize - 2, 8, 40);
  const double text = std::max(TextWidth(3, smallTextSize), TextWidth(5, v));
  return std::clamp(18.0 + 2.0 * areaInset + text, 76.0, 162.0);
}

// Tries one size after another downwards until width and height both fit. The smallest size is
// returned without being measured, so the text can still overrun a rect that is too small. When
// largest is not above smallest nothing is measured and smallest is the answer.
int FitTextSize(const std::string& text, const PanelRect& rect, int largest, int smallest, double insetX, double insetY,
                const TopPanelMetrics& metrics) {
  int s = std::max(largest, smallest);
  if (smallest < largest) {
    // The inset is taken from both sides, and the absolute value lets the rect's corners come in
    // either order. At least one pixel is left.
    const double aw = std::max(std::fabs(rect.Width()) - 2.0 * insetX, 1.0);
    const double ah = std::max(std::fabs(rect.Height()) - 2.0 * insetY, 1.0);
    for (;;) {
      if (metrics.TextWidth(utf8::CharCount(text), s) <= aw && metrics.TextHeight(s) <= ah) break;
      --s;
      if (s <= smallest) {
        s = smallest;
        break;
      }
    }
  }
  return std::max(s, smallest);
}

namespace {

// "09:05:03 PM" reads "9:05:03 PM"; a time that could not be formatted, "00:00:00".
std::string ClockTime(std::string formatted) {
  if (formatted.empty()) return "00:00:00";
  if (formatted.size() > 1 && formatted[0] == '0') formatted.erase(0, 1);
  return formatted;
}

}  // namespace

std::string FormatClockTime(const std::tm& local) {
  char buffer[64];
  const size_t n = std::strftime(buffer, sizeof buffer, "%I:%M:%S %p", &local);
  // Built from the returned length, since strftime leaves the buffer's content unspecified when it
  // returns 0. The string is then empty and ClockTime supplies its fallback.
  return ClockTime(std::string(buffer, n));
}

std::string FormatClockDate(const std::tm& local) {
  char buffer[64];
  // A return of 0 means the buffer must not be read, hence the fixed date.
  return std::strftime(buffer, sizeof buffer, "%d/%m/%Y", &local) ? buffer : "01/01/1970";
}

namespace {

// The local time as the clock shows it; empty when it cannot be formatted.
std::string ClockText(const char* format) { return platform::FormatLocalTime(format); }

}  // namespace

std::string FormatClockTime() { return ClockTime(ClockText("%I:%M:%S %p")); }

std::string FormatClockDate() {
  const std::string text = ClockText("%d/%m/%Y");
  return text.empty() ? "01/01/1970" : text;
}

// "9:05:03 PM" splits into "9:05:03" and "PM". Both outputs are cleared before text is read, so
// text must not be the same string as either of them.
void SplitClockText(const std::string& text, std::string& figure, std::string& suffix) {
  figure.clear();
  suffix.clear();
  size_t i = 0;
  while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == ':')) figure += text[i++];
  for (; i < text.size(); ++i)
    if (text[i] != ' ') suffix += text[i];
}

unsigned SevenSegmentBits(char c) {
  static constexpr unsigned kBits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  // The range test comes before the table read, so no other character can index outside its ten
  // entries.
  return c >= '0' && c <= '9' ? kBits[c - '0'] : 0u;
}

// Maps 0..screenWidth to -1..1: on a screen 1920 wide, pixel 480 becomes -0.5.
float PanelPainter::Nx(double x) const { return static_cast<float>(2.0 * x / metrics_.screenWidth - 1.0); }

// No flip is needed, as panel pixels already count upwards from the bottom.
float PanelPainter::Ny(double y) const { return static_cast<float>(2.0 * y / metrics_.screenHeight - 1.0); }

void PanelPainter::Fill(const PanelRect& r, const GLColor& color) const {
  // EndPass is reached only after BeginPass succeeded; the other drawing methods keep the same
  // pairing.
  if (!rend_ || !rend_->BeginPass()) return;
  rend_->FillRect(Nx(r.x1), Ny(r.y2), Nx(r.x2), Ny(r.y1), &color);
  rend_->EndPass();
}

void PanelPainter::Outline(const PanelRect& r, const GLColor& color) const {
  if (!rend_ || !rend_->BeginPass()) return;
  // Sorting the edges first makes the half pixel move inwards for corners in any order: 10 and 20
  // become 10.5 and 19.5, so a line one pixel wide stays inside the rect.
  const double l = std::min(r.x1, r.x2) + 0.5, rr = std::max(r.x1, r.x2) - 0.5;
  const double b = std::min(r.y1, r.y2) + 0.5, t = std::max(r.y1, r.y2) - 0.5;
  rend_->DrawPolyline({{Nx(l), Ny(b)}, {Nx(rr), Ny(b)}, {Nx(rr), Ny(t)}, {Nx(l), Ny(t)}}, &color, 1.0f, true);
  rend_->EndPass();
}

void PanelPainter::Line(double x1, double y1, double x2, double y2, const GLColor& color) const {
  if (!rend_ || !rend_->BeginPass()) return;
  rend_->DrawLine(Nx(x1), Ny(y1), Nx(x2), Ny(y2), &color, 1.0f);
  rend_->EndPass();
}

void PanelPainter::TextCentred(const std::string& text, const PanelRect& r, int size, const GLColor& color, double dx,
                               double dy) const {
  if (!rend_ || !rend_->Font || text.empty()) return;
  const double cw = std::max(rend_->Font->GetCellWidth(size), 1);
  const double ch = std::max(rend_->Font->GetCellHeight(size), 1);
  // Text wider than the rect starts at its left edge and runs over on the right, because the
  // centring offset is not allowed below 0.
  const double x = r.x1 + std::max((r.x2 - r.x1 - static_cast<double>(utf8::CharCount(text)) * cw) / 2.0, 0.0) + dx;
  // With y up this is the top of a vertically centred cell, raised one pixel: a rect 30 high and a
  // cell of 20 give y1 + 26 before dy. TextLeft uses the same formula, so both line up in a shared
  // rect.
  const double y = r.y1 + (r.y2 - r.y1 + ch) / 2.0 + 1.0 + dy;
  // The pass opens after the early returns and the measuring, so none of those exits leaves a pass
  // open.
  if (!rend_->BeginPass()) return;
  rend_->Font->DrawTextPx(text.c_str(), static_cast<float>(x), static_cast<float>(y), size, &color);
  rend_->EndPass();
}

void PanelPainter::TextLeft(const std::string& text, double x, const PanelRect& r, int size,
                            const GLColor& color) const {
  if (!rend_ || !rend_->Font || text.empty()) return;
  const double ch = std::max(rend_->Font->GetCellHeight(size), 1);
  const double y = r.y1 + (r.y2 - r.y1 + ch) / 2.0 + 1.0;
  if (!rend_->BeginPass()) return;
  rend_->Font->DrawTextPx(text.c_str(), static_cast<float>(x), static_cast<float>(y), size, &color);
  rend_->EndPass();
}

// Builds a fan of k separate triangles that share the centre. The count grows with the radius to
// keep the rim round: r = 40 gives 34, and small discs get 24.
void PanelPainter::FillPixelDisc(double cx, double cy, double r, const GLColor& color) const {
  if (r <= 0.0 || !rend_ || !rend_->BeginPass()) return;
  const int k = std::max(24, static_cast<int>(std::ceil(0.85 * r)));
  std::vector<Point2f> points;
  points.reserve(static_cast<size_t>(k) * 3);
  for (int i = 0; i < k; ++i) {
    const double a0 = 2.0 * kPi * i / k, a1 = 2.0 * kPi * (i + 1) / k;
    points.push_back({Nx(cx), Ny(cy)});
    points.push_back({Nx(cx + r * std::cos(a0)), Ny(cy + r * std::sin(a0))});
    points.push_back({Nx(cx + r * std::cos(a1)), Ny(cy + r * std::sin(a1))});
  }
  rend_->FillTriangles(points, &color);
  rend_->EndPass();
}

// A fan from start through sweep, in radians and anticlockwise because y points up. A sweep beyond
// a full turn would cover parts twice, which shows with a translucent colour, so it is drawn as a
// disc instead. That handover comes before BeginPass, since FillPixelDisc opens its own pass.
void PanelPainter::FillPixelPie(double cx, double cy, double r, double start, double sweep,
                                const GLColor& color) const {
  if (r <= 0.0 || sweep <= 0.0) return;
  if (sweep > 2.0 * kPi) {
    FillPixelDisc(cx, cy, r, color);
    return;
  }
  if (!rend_ || !rend_->BeginPass()) return;
  // The step count is the share of a full circle's steps, at least 12: a quarter turn gives 38 at
  // r = 100 and 12 at r = 20.
  const int k = std::max(12, static_cast<int>(std::ceil(std::max(1.5 * r, 32.0) * sweep / (2.0 * kPi))));
  std::vector<Point2f> points;
  for (int i = 1; i <= k; ++i) {
    const double a0 = start + sweep * (i - 1) / k, a1 = start + sweep * i / k;
    points.push_back({Nx(cx), Ny(cy)});
    points.push_back({Nx(cx + r * std::cos(a0)), Ny(cy + r * std::sin(a0))});
    points.push_back({Nx(cx + r * std::cos(a1)), Ny(cy + r * std::sin(a1))});
  }
  rend_->FillTriangles(points, &color);
  rend_->EndPass();
}

void PanelPainter::StrokePixelCircle(double cx, double cy, double r, const GLColor& color) const {
  if (r <= 0.0 || !rend_ || !rend_->BeginPass()) return;
  const int k = std::max(28, static_cast<int>(std::ceil(r)));
  std::vector<Point2f> points;
  // Stops one step short of the full turn; the closing flag of DrawPolyline joins the last point
  // to the first.
  for (int i = 0; i < k; ++i) {
    const double a = 2.0 * kPi * i / k;
    points.push_back({Nx(cx + r * std::cos(a)), Ny(cy + r * std::sin(a))});
  }
  rend_->DrawPolyline(points, &color, 1.0f, true);
  rend_->EndPass();
}

// Sizes one digit from the free width and height, derives the colon, stroke and dot sizes from it,
// and then walks the figure from left to right. Text that does not start with a digit or colon has
// an empty figure, and nothing is drawn, not even the suffix.
void PanelPainter::DrawSevenSegmentClock(const std::string& text, const PanelRect& rect) const {
  std::string figure, suffix;
  SplitClockText(text, figure, suffix);
  if (figure.empty()) return;
  const double ix = 10.0, iy = 5.0;
  const double sw = suffix.empty() ? 0.0 : 48.0;
  const int nc = static_cast<int>(std::count(figure.begin(), figure.end(), ':'));
  const int nd = static_cast<int>(figure.size()) - nc;
  const double len = static_cast<double>(figure.size());
  const double aw = std::max(rect.Width() - 2.0 * ix - sw, 1.0);
  const double gap = std::clamp(0.01 * aw, 2.0, 8.0);
  const double gaps = gap * std::max(len - 1.0, 0.0);
  // A colon counts as 0.26 of a digit. For "9:05:03 PM" in a rect 250 by 60, aw is 182 and the
  // gaps take 12, so the width allows 170 / 5.52, about 30.8 per digit.
  double dw = (aw - gaps) / std::max(0.26 * nc + nd, 1.0);
  const double ah = std::max((rect.Height() - 2.0 * iy) * 0.88, 1.0);
  // The height sets the second limit: in the same rect ah is 44, which lowers the digit width to
  // 22.88. It also keeps dh, at 1.62 times the width, to about 0.84 of ah.
  dw = std::min(dw, 0.52 * ah);
  const double cw = std::max(4.0, 0.26 * dw);
  const double th = std::clamp(0.15 * dw, 3.0, 12.0);
  const double dh = std::min(1.62 * dw, ah);
  const double y0 = rect.y1 + iy + std::max((ah - dh) / 2.0, 0.0);
  // The dot's side is a fifth of the digit height but no more than 0.92 of the stroke: a stroke of
  // 3.43 gives about 3.2.
  const double ds = 0.92 * th < 2.0 ? 2.0 : std::min(std::max(0.2 * std::max(dh, 1.0), 2.0), 0.92 * th);
  const GLColor lit(1.0f, 0.17f, 0.08f, 1.0f);
  // Centres the whole run in the free width. When the minimum gap and colon widths make it too
  // long, it starts at the left inset and overruns to the right.
  double x = rect.x1 + ix + std::max((aw - (gaps + nd * dw + nc * cw)) / 2.0, 0.0);
  for (const char c : figure) {
    if (c == ':') {
      const double mx = x + cw / 2.0;
      for (const double f : {0.65, 0.35}) {
        const double my = y0 + f * std::max(dh, 1.0);
        Fill({mx - ds / 2.0, my - ds / 2.0, mx + ds / 2.0, my + ds / 2.0}, lit);
      }
      x += cw;
    } else {
      DrawSevenSegmentDigit(c, {x, y0, x + dw, y0 + dh}, th, lit);
      x += dw;
    }
    x += gap;
  }
  if (!suffix.empty()) {
    // The box begins where the figure's area ends, at ix + sw from the right edge, so the 48
    // pixels taken from aw are the ones used here. It reaches half an inset further right than the
    // digits may.
    const PanelRect box{rect.x2 - ix - sw, rect.y1 + iy, rect.x2 - ix / 2.0, rect.y2 - iy};
    const int size = FitTextSize(suffix, box, UIScale::ScalePxUnzoomed(18, 13, 36), UIScale::ScalePxUnzoomed(10, 8, 20),
                                 1, 1, metrics_);
    TextCentred(suffix, box, size, GLColor(1.0f, 0.56f, 0.3f, 1.0f));
  }
}

void PanelPainter::DrawSevenSegmentDigit(char c, const PanelRect& rect, double thickness, const GLColor& color) const {
  const unsigned bits = SevenSegmentBits(c);
  if (!bits) return;
  const double w = std::max(rect.Width(), 1.0), h = std::max(rect.Height(), 1.0);
  // The stroke is held to 0.24 of the shorter side, so a thick stroke cannot fill a small digit; a
  // digit 20 wide allows at most 4.8.
  const double tk = std::clamp(thickness, 1.0, std::max(0.24 * std::min(w, h), 1.0));
  // o and r together pull each segment's ends back from the corners: a stroke of 6 gives 2.52 + 3
  // = 5.52 pixels.
  const double o = std::max(0.42 * tk, 1.0);
  const double r = tk / 2.0;
  const double x1 = rect.x1, x2 = rect.x2, y1 = rect.y1, y2 = rect.y2;
  const double ym = y1 + h / 2.0;
  // The order must match the bit numbers of SevenSegmentBits, because the loop below uses the
  // index as the bit.
  const PanelRect segments[7] = {
      {x1 + o + r, y2 - tk, x2 - o - r, y2},     // top
      {x2 - tk, ym + r, x2, y2 - o - r},         // upper right
      {x2 - tk, y1 + o + r, x2, ym - r},         // lower right
      {x1 + o + r, y1, x2 - o - r, y1 + tk},     // bottom
      {x1, y1 + o + r, x1 + tk, ym - r},         // lower left
      {x1, ym + r, x1 + tk, y2 - o - r},         // upper left
      {x1 + o + r, ym - r, x2 - o - r, ym + r},  // middle
  };
  for (int i = 0; i < 7; ++i)
    if (bits & (1u << i)) Fill(segments[i], color);
}
