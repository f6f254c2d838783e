// Wrapped and linked text as the view draws it, and the link cursor.
#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/palvestrine_view.h"
#include "framework/core/ascii_text.h"
#include "framework/render/ttf.h"
#include "lobby/client/lobby_client.h"

namespace draw = palvestrine::view_draw;
using palvestrine::ViewAction;

double PalvestrineView::WrapText(const std::string& text, double x, double y, double maxWidth, int size,
                                 const GLColor* colour, int maxLines) {
  const std::vector<std::string> lines = palvestrine::WrapTextLines(text, CellWidth(size), maxWidth, maxLines);
  if (lines.empty()) return y;
  const double step = LineStep(size);
  for (size_t i = 0; i < lines.size(); ++i) DrawText(lines[i], x, y - static_cast<double>(i) * step, size, colour);
  return y - static_cast<double>(lines.size()) * step;
}

size_t PalvestrineView::FitPrefixLength(const std::string& word, int size, double maxWidth) const {
  return palvestrine::FitPrefixLength(word, CellWidth(size), maxWidth);
}

std::string PalvestrineView::EllipsizeLine(const std::string& line, int size, double maxWidth) const {
  return palvestrine::EllipsizeLine(line, CellWidth(size), maxWidth);
}

std::vector<palvestrine::WrappedChatLine> PalvestrineView::WrapChatLine(const std::string& prefix,
                                                                        const std::string& text, double maxWidth,
                                                                        int size, unsigned maxLines) const {
  return palvestrine::WrapChatLines(prefix, text, CellWidth(size), maxWidth, maxLines);
}

double PalvestrineView::UnderlineY(double y, int size) const {
  // The font's cell is centred on y; its lowest pixel rows hold the descenders.
  const int h = draw::ScreenHeight();
  TTF* font = draw::Font();
  if (h <= 0 || !font) return y - 0.42 * (LineStep(size) + 0.006);
  return y - 0.9 * std::max(font->GetCellHeight(TextPixels(size)), 1) / static_cast<double>(h);
}

void PalvestrineView::DrawLink(double x, double y, const std::string& text, int size, const std::string& url) {
  const auto& pal = palvestrine::Palette();
  const double width = TextWidth(text, size);
  const double h = 0.46 * (LineStep(size) + 0.006);
  DrawText(text, x, y, size, pal.link);
  const double underline = UnderlineY(y, size);
  draw::Line(x, underline, x + width, underline, pal.link, 1.0);
  hitRegions.push_back({x, y + h, x + width, y - h, +ViewAction::OpenUrl, 0, url});
}

double PalvestrineView::DrawChatRowPart(double x, double y, const std::string& text, size_t prefixBytes,
                                        const std::string& link, size_t linkBytes, const GLColor* colour,
                                        const std::string& highlight) {
  const std::string part = text.size() > prefixBytes ? text.substr(prefixBytes) : std::string();
  if (link.empty()) {
    DrawLinkedText(x, y, part, 13, colour, highlight);
    return x + TextWidth(part, 13);
  }
  // The URL's piece alone is the link; words after its last piece are text.
  const std::string piece = linkBytes > 0 ? part.substr(0, linkBytes) : part;
  DrawLink(x, y, piece, 13, link);
  x += TextWidth(piece, 13);
  if (piece.size() < part.size()) {
    const std::string rest = part.substr(piece.size());
    DrawLinkedText(x, y, rest, 13, colour, highlight);
    x += TextWidth(rest, 13);
  }
  return x;
}

void PalvestrineView::DrawLinkedText(double x, double y, const std::string& text, int size, const GLColor* colour,
                                     const std::string& highlight) {
  const std::string term = AsciiLower(highlight);
  for (const palvestrine::TextSegment& run : palvestrine::SplitUrlSegments(text)) {
    const double width = TextWidth(run.text, size);
    if (run.link) {
      DrawLink(x, y, run.text, size, run.text);
      x += width;
      continue;
    }
    if (term.empty()) {
      DrawText(run.text, x, y, size, colour);
      x += width;
      continue;
    }
    const auto& pal = palvestrine::Palette();
    const std::string lower = AsciiLower(run.text);
    size_t from = 0;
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

bool PalvestrineView::UpdateLinkCursor() {
  if (!draw::Frame().hasPointer || !draw::Frame().manager || windowShown.popupOpen) return false;
  if (!palvestrine::TopmostRegion(hitRegions, pointerX, pointerY, [](const palvestrine::ViewHitRegion& r) {
        return r.action == +ViewAction::OpenUrl;
      })) {
    return false;
  }
  draw::ClaimHandCursor();
  return true;
}
