// The view's text metrics: pixel sizes at the window's size, widths, line
// steps, fitted sizes and the room captions have in controls.
#include <algorithm>
#include <cmath>

#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/view_controls.h"
#include "framework/core/utf8_text.h"
#include "framework/render/ttf.h"
#include "framework/render/ui_scale.h"

namespace palvestrine {

namespace draw = view_draw;

namespace {

// No view text is drawn smaller than this many pixels.
constexpr int kSmallestTextPixels = 12;

// The layout is laid out in fractions of the window and its text sized for
// 1920x1080: in a smaller window the text shrinks with it (never below
// kSmallestTextPixels), so that rows and boxes sized in fractions still hold
// it. A larger window keeps the design's sizes.
double TextFit() {
  const int w = draw::ScreenWidth();
  const int h = draw::ScreenHeight();
  if (w <= 0 || h <= 0) return 1.0;
  return std::min({1.0, w / 1920.0, h / 1080.0});
}

// Shrinking steps for a text that does not fit its control: a few fixed
// fractions, so that only a few more glyph atlases are ever built.
constexpr double kFitScales[] = {0.85, 0.75, 0.65, 0.55};
constexpr int kSmallestFitPixels = kSmallestTextPixels;

}  // namespace

ViewControls::ViewControls(std::vector<ViewHitRegion>& regions, LayoutDumpState& dump, const ViewHover& hover,
                           const LobbyWindowShown& shown, const ViewCommands& commands)
    : regions_(regions), dump_(dump), hover_(hover), shown_(shown), commands_(commands) {}

// Every requested size below 21 draws as 20, then fitted to the window and
// through the UI scale.
int ViewControls::TextPixels(int size) {
  const int design = size < 21 ? 20 : size;
  return UIScale::ScalePx(static_cast<int>(std::lround(design * TextFit())), kSmallestTextPixels, 96);
}

bool ViewControls::Hovered(double left, double top, double right, double bottom) const {
  return ViewRect{left, top, right, bottom}.Contains(hover_.x, hover_.y);
}

int ViewControls::FittedPixels(const std::string& text, int size, double maxWidth) const {
  const int pixels = TextPixels(size);
  // Without a screen or a font nothing can be measured: the asked size.
  if (TextWidthAtPixels(text, pixels) <= maxWidth || draw::ScreenWidth() <= 0 || !draw::Font()) return pixels;
  int chosen = pixels;
  for (double scale : kFitScales) {
    chosen = std::max(static_cast<int>(std::lround(pixels * scale)), kSmallestFitPixels);
    if (TextWidthAtPixels(text, chosen) <= maxWidth) break;
  }
  return chosen;
}

double ViewControls::ButtonCaptionRoom(double width) { return width - 0.008; }

double ViewControls::ToggleCaptionRoom(double width) {
  // As in a button, the caption may run to near the control's right edge.
  return width - 0.006 - std::min(width * 0.22, 0.034) - 0.01;
}

int ViewControls::RowCaptionPixels(const std::vector<RowCaption>& captions) const {
  int pixels = TextPixels(14);
  for (const RowCaption& c : captions) pixels = std::min(pixels, FittedPixels(c.caption, 14, c.room));
  return pixels;
}

double ViewControls::CellWidth(int size) const { return CellWidthAtPixels(TextPixels(size)); }

double ViewControls::CellWidthAtPixels(int pixels) const {
  const int w = draw::ScreenWidth();
  if (w <= 0) return 0.01;
  if (TTF* font = draw::Font()) return 2.0 * std::max(font->GetCellWidth(pixels), 1) / w;
  return static_cast<double>(pixels) / w;
}

double ViewControls::TextWidth(const std::string& text, int size) const {
  return TextWidthAtPixels(text, TextPixels(size));
}

double ViewControls::TextWidthAtPixels(std::string_view text, int pixels) const {
  const int w = draw::ScreenWidth();
  if (w > 0)
    if (TTF* font = draw::Font()) return 2.0 * font->TextWidth(text, pixels) / w;
  return CellWidthAtPixels(pixels) * static_cast<double>(utf8::CharCount(text));
}

double ViewControls::LineStep(int size) const {
  const int p = TextPixels(size);
  const int h = draw::ScreenHeight();
  // Without a screen nothing is drawn: the design's step for 720 lines.
  if (h <= 0) return std::max(p / 720.0 * 1.62, 0.032);
  // A little more than the text's own height (2 p / height), so that rows one
  // step apart never overlap.
  return std::max(p / static_cast<double>(h) * 2.1, 0.032);
}

double ViewControls::PixelHeight() const {
  const int h = draw::ScreenHeight();
  // Without a screen nothing is drawn: the design's 720 lines.
  return 2.0 / (h > 0 ? h : 720);
}

double ViewControls::TextHalfHeight(int size) const { return TextPixels(size) * PixelHeight() / 2.0; }

double ViewControls::ButtonWidth(const std::string& caption) const { return TextWidth(caption, 14) + 0.016; }

double ViewControls::ToggleWidth(const std::string& caption, int pixels) const {
  return 0.006 + 0.034 + 0.008 + TextWidthAtPixels(caption, pixels > 0 ? pixels : TextPixels(13)) + 0.012;
}

double ViewControls::ChoiceSegmentWidth(const std::vector<std::string>& options) const {
  double widest = 0.0;
  for (const std::string& option : options) widest = std::max(widest, TextWidth(option, 13));
  return widest + 0.016;
}

double ViewControls::ChoiceCaptionRoom(double width, size_t options) {
  return width / static_cast<double>(std::max<size_t>(options, 1)) - 0.012;
}

std::string ViewControls::EllipsizeLine(const std::string& line, int size, double maxWidth) const {
  return palvestrine::EllipsizeLine(line, CellWidth(size), maxWidth);
}

size_t ViewControls::FitPrefixLength(const std::string& word, int size, double maxWidth) const {
  return palvestrine::FitPrefixLength(word, CellWidth(size), maxWidth);
}

std::string ViewControls::FitTextToWidth(const std::string& text, double maxWidth) const {
  return palvestrine::FitTextToWidth(text, CellWidth(13), maxWidth);
}

std::vector<WrappedChatLine> ViewControls::WrapChatLine(const std::string& prefix, const std::string& text,
                                                        double maxWidth, int size, unsigned maxLines) const {
  return palvestrine::WrapChatLines(prefix, text, CellWidth(size), maxWidth, maxLines);
}

double ViewControls::UnderlineY(double y, int size) const {
  // The font's cell is centred on y; its lowest pixel rows hold the descenders.
  const int h = draw::ScreenHeight();
  TTF* font = draw::Font();
  if (h <= 0 || !font) return y - 0.42 * (LineStep(size) + 0.006);
  return y - 0.9 * std::max(font->GetCellHeight(TextPixels(size)), 1) / static_cast<double>(h);
}

}  // namespace palvestrine
