// Text as the view draws it: at the window's sizes, fitted to controls,
// wrapped, and with links; each text recorded for the layout dump.
#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/view_controls.h"
#include "app/lobby_view/view_palette.h"
#include "framework/core/ascii_text.h"
#include "framework/render/ttf.h"

namespace palvestrine {

namespace draw = view_draw;

// Draws the view's text, every path ending in DrawTextPixels, which also records the text in
// dump_.texts when a region dump is asked for. DrawFittedTextAtPixels and MarkCaption then amend
// the newest record, so they must run straight after the drawing they describe. DrawChatRowPart
// sends the piece of a cut URL to DrawLink and other words to DrawLinkedText, which finds whole
// URLs and highlighted terms. Each link also adds a click region to regions_.
void ViewControls::DrawText(const std::string& text, double x, double y, int size, const GLColor* colour) {
  DrawTextPixels(text, x, y, TextPixels(size), colour);
}

void ViewControls::DrawTextPixels(const std::string& text, double x, double y, int pixels, const GLColor* colour) {
  if (RegionDumpAsked()) {
    const int h = draw::ScreenHeight();
    // The view is 2 units tall, so half the text's height is pixels / h: 18 pixels in a height of
    // 600 give 0.03 above and below y. A height of zero gives a flat box instead of a division by
    // zero.
    const double half = h > 0 ? pixels / static_cast<double>(h) : 0.0;
    dump_.texts.push_back({{x, y + half, x + TextWidthAtPixels(text, pixels), y - half}, text, {}, {}});
  }
  draw::Text(text, x, y, pixels, colour, 0);
}

void ViewControls::DrawFittedText(const std::string& text, double x, double y, int size, const GLColor* colour,
                                  double maxWidth) {
  DrawFittedTextAtPixels(text, x, y, size, FittedPixels(text, size, maxWidth), colour, maxWidth);
}

void ViewControls::DrawFittedTextAtPixels(const std::string& text, double x, double y, int size, int pixels,
                                          const GLColor* colour, double maxWidth) {
  // Nothing is recorded for an empty text, so the newest record still belongs to an earlier one;
  // MarkCaption tests for empty text for the same reason.
  if (text.empty()) return;
  std::string shown = text;
  // The width test has to come first, because EllipsizeLine adds "..." even to a line that fits.
  if (draw::ScreenWidth() > 0 && draw::Font() && TextWidthAtPixels(text, pixels) > maxWidth)
    shown = palvestrine::EllipsizeLine(text, CellWidthAtPixels(pixels), maxWidth);
  DrawTextPixels(shown, x, y, pixels, colour);
  // A caption smaller only to match its row is not recorded as fitted.
  const int asked = TextPixels(size);
  if (RegionDumpAsked() && !dump_.texts.empty() && (shown != text || TextWidthAtPixels(text, asked) > maxWidth)) {
    const double half = asked * PixelHeight() / 2.0;
    // The box the whole text would have filled at the size asked for, kept beside the box really
    // drawn.
    dump_.texts.back().asked = {x, y + half, x + TextWidthAtPixels(text, asked), y - half};
    dump_.texts.back().whole = text;
  }
}

void ViewControls::DrawCaption(const std::string& text, double x, double y, int size, const GLColor* colour,
                               double maxWidth) {
  DrawFittedText(text, x, y, size, colour, maxWidth);
  MarkCaption(text);
}

void ViewControls::MarkCaption(const std::string& text) {
  // The whole text is set just for fitted records, so a caption that fitted as asked stays
  // unmarked, and the comparison keeps the mark off another text's record.
  if (RegionDumpAsked() && !dump_.texts.empty() && !text.empty() && dump_.texts.back().whole == text)
    dump_.texts.back().caption = true;
}

double ViewControls::WrapText(const std::string& text, double x, double y, double maxWidth, int size,
                              const GLColor* colour, int maxLines) {
  const std::vector<std::string> lines = palvestrine::WrapTextLines(text, CellWidth(size), maxWidth, maxLines);
  if (lines.empty()) return y;
  const double step = LineStep(size);
  for (size_t i = 0; i < lines.size(); ++i) DrawText(lines[i], x, y - static_cast<double>(i) * step, size, colour);
  // The y for whatever follows, so calls can be chained: three lines from 0.5 with a step of 0.04
  // are drawn at 0.5, 0.46 and 0.42, and 0.38 is returned.
  return y - static_cast<double>(lines.size()) * step;
}

void ViewControls::DrawLink(double x, double y, const std::string& text, int size, const std::string& url) {
  const auto& pal = Palette();
  const double width = TextWidth(text, size);
  // Half the height of the click region. A step of 0.044 gives 0.023, so links on rows 0.05 apart
  // keep a gap of 0.004 between their regions.
  const double h = 0.46 * (LineStep(size) + 0.006);
  DrawText(text, x, y, size, pal.link);
  const double underline = UnderlineY(y, size);
  draw::Line(x, underline, x + width, underline, pal.link, 1.0);
  regions_.push_back({x, y + h, x + width, y - h, ViewAction::OpenUrl, 0, url});
}

double ViewControls::DrawChatRowPart(double x, double y, const std::string& text, size_t prefixBytes,
                                     const std::string& link, size_t linkBytes, const GLColor* colour,
                                     const std::string& highlight) {
  // The size test matters: substr throws when its start lies beyond the end of the text.
  const std::string part = text.size() > prefixBytes ? text.substr(prefixBytes) : std::string();
  if (link.empty()) {
    DrawLinkedText(x, y, part, 13, colour, highlight);
    return x + TextWidth(part, 13);
  }
  // The URL's piece alone is the link; words after its last piece are text.
  const std::string piece = linkBytes > 0 ? part.substr(0, linkBytes) : part;
  // The row shows one piece, but the region opens the whole URL held in link.
  DrawLink(x, y, piece, 13, link);
  x += TextWidth(piece, 13);
  // With the part "def and more" and linkBytes 3, "def" is the link and " and more" is drawn here,
  // where it may hold further URLs or the highlighted term.
  if (piece.size() < part.size()) {
    const std::string rest = part.substr(piece.size());
    DrawLinkedText(x, y, rest, 13, colour, highlight);
    x += TextWidth(rest, 13);
  }
  return x;
}

void ViewControls::DrawLinkedText(double x, double y, const std::string& text, int size, const GLColor* colour,
                                  const std::string& highlight) {
  const std::string term = AsciiLower(highlight);
  for (const TextSegment& run : SplitUrlSegments(text)) {
    const double width = TextWidth(run.text, size);
    if (run.link) {
      DrawLink(x, y, run.text, size, run.text);
      x += width;
      continue;
    }
    // An empty term must not reach the search below: it would match at once without moving from
    // forward, and the loop would never end.
    if (term.empty()) {
      DrawText(run.text, x, y, size, colour);
      x += width;
      continue;
    }
    const auto& pal = Palette();
    const std::string lower = AsciiLower(run.text);
    size_t from = 0;
    // Matches are found in the lowered copy but cut from run.text, so both must have the same byte
    // positions. For "bob" in "Hi Bob, bob" the matches are at 3 and 8, drawn in the alert colour
    // with their own capitals, and the rest is empty. A match inside a longer word counts too.
    for (size_t at = lower.find(term); at != std::string::npos; at = lower.find(term, from)) {
      const std::string before = run.text.substr(from, at - from);
      DrawText(before, x, y, size, colour);
      x += TextWidth(before, size);
      const std::string match = run.text.substr(at, term.size());
      DrawText(match, x, y, size, pal.alert);
      x += TextWidth(match, size);
      from = at + term.size();
    }
    const std::string rest = run.text.substr(from);
    DrawText(rest, x, y, size, colour);
    x += TextWidth(rest, size);
  }
}

}  // namespace palvestrine
