// Word wrapping, fitting, ellipsis and URL runs of the lobby view.
#include "app/lobby_view/text_layout.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "framework/core/ascii_text.h"
#include "framework/core/utf8_text.h"

namespace palvestrine {

namespace {

constexpr std::string_view kEllipsis = "...";

// A width comparison that a rounding error of the cell arithmetic cannot tip.
bool Fits(size_t cells, double cell, double maxWidth) { return static_cast<double>(cells) * cell <= maxWidth + 1e-9; }

// Every character takes one cell, whatever its byte count.
size_t Cells(std::string_view text) { return utf8::CharCount(text); }
size_t CellsOfPrefix(std::string_view text, size_t bytes) { return utf8::CharCount(text.substr(0, bytes)); }

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A cut at `n` bytes moved back to a character start; never below one character.
size_t WholeCharacters(const std::string& text, size_t n) {
  n = utf8::FitPrefix(text, n);
  return n > 0 ? n : utf8::CharLengthAt(text, 0);
}

// The largest n in lo..hi for which fits(n), assuming fits is monotone and
// taking lo when nothing larger fits.
template <class Pred>
size_t LongestFitting(size_t lo, size_t hi, Pred fits) {
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    if (fits(mid)) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

}  // namespace

size_t FitPrefixLength(const std::string& word, double cell, double maxWidth) {
  if (word.size() <= 1) return 1;
  size_t lo = LongestFitting(1, word.size(), [&](size_t n) { return Fits(CellsOfPrefix(word, n), cell, maxWidth); });
  // Prefer a break after punctuation in the second half of the fitting prefix.
  constexpr std::string_view breaks = "&-./:=?\\_";
  const size_t floor = std::max<size_t>(lo / 2, 1);
  for (size_t p = lo; p > floor; --p) {
    if (breaks.find(word[p - 1]) != std::string_view::npos) {
      lo = p;
      break;
    }
  }
  return WholeCharacters(word, lo);
}

std::string EllipsizeLine(const std::string& line, double cell, double maxWidth) {
  if (Fits(Cells(line) + kEllipsis.size(), cell, maxWidth)) return line + std::string(kEllipsis);
  if (!Fits(kEllipsis.size(), cell, maxWidth)) return {};
  const size_t n = LongestFitting(
      0, line.size(), [&](size_t k) { return Fits(CellsOfPrefix(line, k) + kEllipsis.size(), cell, maxWidth); });
  return line.substr(0, utf8::FitPrefix(line, n)) + std::string(kEllipsis);
}

std::string FitTextToWidth(const std::string& text, double cell, double maxWidth) {
  if (text.empty() || maxWidth <= 0.0) return {};
  if (Fits(Cells(text), cell, maxWidth)) return text;
  return EllipsizeLine(text, cell, maxWidth);
}

std::string FitTextEndToWidth(const std::string& text, double cell, double maxWidth) {
  if (text.empty() || maxWidth <= 0.0) return {};
  const size_t count = Cells(text);
  if (Fits(count, cell, maxWidth)) return text;
  if (!Fits(kEllipsis.size(), cell, maxWidth)) return {};
  const size_t kept = LongestFitting(0, count, [&](size_t k) { return Fits(k + kEllipsis.size(), cell, maxWidth); });
  return std::string(kEllipsis) + text.substr(utf8::ByteOffsetOfChar(text, count - kept));
}

std::vector<std::string> WrapTextLines(const std::string& text, double cell, double maxWidth, int maxLines) {
  std::vector<std::string> lines;
  if (maxLines < 1 || maxWidth <= 0.0 || text.empty()) return lines;
  const size_t limit = static_cast<size_t>(maxLines);
  std::string current;
  bool cut = false;
  // Adds a finished line while there is room; marks the text cut otherwise.
  auto finish = [&](const std::string& line) {
    if (lines.size() < limit) {
      lines.push_back(line);
      return true;
    }
    cut = true;
    return false;
  };
  const size_t n = text.size();
  size_t pos = 0;
  bool stop = false;
  while (!stop) {
    bool sawBreak = false;
    while (pos < n && IsBlank(text[pos])) {
      if (text[pos] == '\n' || text[pos] == '\r') sawBreak = true;
      ++pos;
    }
    if (sawBreak && !current.empty()) {
      finish(current);
      current.clear();
      if (lines.size() >= limit) {
        cut = true;
        break;
      }
    }
    if (pos >= n) break;
    size_t end = pos;
    while (end < n && !IsBlank(text[end])) ++end;
    std::string word = text.substr(pos, end - pos);
    pos = end;

    std::string candidate = current.empty() ? word : current + " " + word;
    if (Fits(Cells(candidate), cell, maxWidth)) {
      current = std::move(candidate);
      continue;
    }
    if (!current.empty()) {
      const bool added = finish(current);
      current.clear();
      if (!added || lines.size() >= limit) {
        cut = true;
        break;
      }
    }
    while (!word.empty()) {
      if (Fits(Cells(word), cell, maxWidth)) {
        current = std::move(word);
        word.clear();
        break;
      }
      const size_t k = FitPrefixLength(word, cell, maxWidth);
      finish(word.substr(0, k));
      word.erase(0, k);
      if (lines.size() >= limit) {
        if (!word.empty() || pos < n) cut = true;
        stop = true;
        break;
      }
    }
  }
  if (!current.empty()) {
    if (lines.size() < limit) {
      lines.push_back(current);
    } else if (!lines.empty()) {
      lines.back() = EllipsizeLine(lines.back(), cell, maxWidth);
    }
  } else if (cut && !lines.empty()) {
    lines.back() = EllipsizeLine(lines.back(), cell, maxWidth);
  }
  return lines;
}

std::vector<WrappedChatLine> WrapChatLines(const std::string& wholePrefix, const std::string& text, double cell,
                                           double maxWidth, unsigned maxLines) {
  std::vector<WrappedChatLine> rows;
  if (maxWidth <= 0.0) {
    rows.push_back({wholePrefix + text, {}, 0, false, wholePrefix.size()});
    return rows;
  }
  // A prefix wider than half the row (a long author) is cut: otherwise each
  // row would hold a character or two of the text, and a message thousands.
  const std::string prefix =
      Fits(Cells(wholePrefix), cell, maxWidth / 2) ? wholePrefix : FitTextToWidth(wholePrefix, cell, maxWidth / 2);
  // Every row leaves the prefix's room; only the first holds the prefix.
  const size_t prefixCells = Cells(prefix);
  auto fitsRow = [&](std::string_view part) { return Fits(prefixCells + Cells(part), cell, maxWidth); };
  auto full = [&] { return maxLines > 0 && rows.size() >= maxLines; };
  // The last piece of a cut URL starts the row being filled: that row keeps
  // the URL and the piece's length, so the whole link stays one link.
  std::string tailLink;
  size_t tailBytes = 0;
  auto push = [&](std::string part, std::string link) {
    const bool first = rows.empty();
    WrappedChatLine row{first ? prefix + part : std::move(part), std::move(link), 0, !first, first ? prefix.size() : 0};
    if (row.link.empty() && !tailLink.empty()) {
      row.link = std::move(tailLink);
      row.linkBytes = tailBytes < row.text.size() - row.prefixBytes ? tailBytes : 0;
    }
    tailLink.clear();
    rows.push_back(std::move(row));
  };
  std::string current;
  const size_t n = text.size();
  size_t pos = 0;
  while (pos < n) {
    while (pos < n && IsBlank(text[pos])) ++pos;
    if (pos >= n) break;
    size_t end = pos;
    while (end < n && !IsBlank(text[end])) ++end;
    std::string word = text.substr(pos, end - pos);
    pos = end;
    const bool isUrl = StartsWithUrlScheme(word);
    const std::string whole = word;
    bool cut = false;
    while (!word.empty()) {
      std::string candidate = current.empty() ? word : current + " " + word;
      if (fitsRow(candidate)) {
        if (cut && isUrl) {
          tailLink = whole;
          tailBytes = word.size();
        }
        current = std::move(candidate);
        break;
      }
      if (!current.empty()) {
        push(std::move(current), {});
        current.clear();
        if (full()) return rows;
        continue;
      }
      const size_t k = WholeCharacters(
          word, LongestFitting(1, word.size(), [&](size_t b) { return fitsRow(std::string_view(word).substr(0, b)); }));
      push(word.substr(0, k), isUrl ? whole : std::string());
      cut = true;
      if (full()) return rows;
      word.erase(0, k);
    }
  }
  if (!current.empty()) push(std::move(current), {});
  if (rows.empty()) rows.push_back({prefix, {}, 0, false, prefix.size()});
  return rows;
}

ShownSpan FieldShownSpan(const std::string& text, size_t fit, size_t caret, bool followCaret) {
  // `fit` counts cells: one a character, whatever its bytes.
  const size_t count = Cells(text);
  size_t start = count > fit ? utf8::ByteOffsetOfChar(text, count - fit) : 0;
  if (followCaret && caret < start) start = caret;
  // The first shown character starts on a boundary, the last ends on one.
  if (utf8::BoundaryAtOrBefore(text, start) != start) start = utf8::NextBoundary(text, start);
  return {start, utf8::ByteOffsetOfChar(std::string_view(text).substr(start), fit)};
}

bool StartsWithUrlScheme(const std::string& word) {
  return StartsWith(word, "http://") || StartsWith(word, "https://");
}

bool ContainsUrl(const std::string& text) { return Contains(text, "http://") || Contains(text, "https://"); }

std::vector<TextSegment> SplitUrlSegments(const std::string& text) {
  std::vector<TextSegment> segments;
  size_t p = 0;
  while (true) {
    const size_t plain = text.find("http://", p);
    const size_t secure = text.find("https://", p);
    const size_t start = std::min(plain, secure);
    if (start == std::string::npos) {
      if (p < text.size() || segments.empty()) segments.push_back({text.substr(p), false});
      break;
    }
    if (start > p) segments.push_back({text.substr(p, start - p), false});
    size_t end = start;
    while (end < text.size() && std::string_view(" \t\r\n<>").find(text[end]) == std::string_view::npos) ++end;
    while (end > start && std::string_view("!),.:;?]}").find(text[end - 1]) != std::string_view::npos) --end;
    segments.push_back({text.substr(start, end - start), true});
    p = end;
  }
  return segments;
}

}  // namespace palvestrine
