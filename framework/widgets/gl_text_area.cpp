// The text area: lifecycle, the line table, markup columns and the selection.
#include "framework/widgets/gl_text_area.h"

#include <algorithm>

#include "framework/core/utf8_text.h"
#include "framework/widgets/text_markup.h"
#include "framework/widgets/widget_support.h"

namespace {
// Keeps the text area's lines as a table of byte offsets and translates between byte indices and
// line and column pairs. Whatever replaces the text has to run RebuildLineStarts afterwards,
// because the queries below read lineStarts and the revision bump there outdates the cached row
// layout. With markup on, columns count visible text and tags take up none, so the translation
// goes through text_markup; without it a column is a byte offset within its line.
const TextEditorPalette kAreaPalette = {{0.09f, 0.11f, 0.16f, 1.0f}, {0.7f, 0.76f, 0.88f, 1.0f},
                                        {0.98f, 0.98f, 1.0f, 1.0f},  {0.62f, 0.66f, 0.75f, 1.0f},
                                        {1.0f, 0.98f, 0.35f, 1.0f},  {0.25f, 0.45f, 0.9f, 0.6f}};
}  // namespace

GLTextArea::GLTextArea(int childId) : GLTextEditor(childId, "Type multi-line text...", 65536, kAreaPalette) {}

bool GLTextArea::Init() {
  GLTextEditor::Init();
  Normalize();
  return true;
}

void GLTextArea::Normalize() {
  NormalizeText();
  // std::clamp lets a NaN through, as both of its comparisons are false, so Finite has to come
  // first.
  lineSpacing = std::clamp(widgets::Finite(lineSpacing, 1.25), 1.0, 2.0);
  if (wheelStep <= 0) wheelStep = 1;
  // Catches an owner's direct write to the text. rows_.text is refreshed when Rows lays out again,
  // so an edit since the last layout also leads to a rebuild here.
  if (lineStarts.empty() || text != rows_.text) RebuildLineStarts();
}

void GLTextArea::SetText(const std::string& value, bool notify) {
  ReplaceText(value);
  RebuildLineStarts();
  Changed(notify);
}

// Line table.

void GLTextArea::RebuildLineStarts() {
  ++textRevision_;
  lineStarts.clear();
  lineStarts.push_back(0);
  for (size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1))
    lineStarts.push_back(static_cast<int>(i + 1));
}

int GLTextArea::LineCount() const { return std::max(static_cast<int>(lineStarts.size()), 1); }

int GLTextArea::LineStart(int line) const {
  if (lineStarts.empty()) return 0;
  const int l = std::clamp(line, 0, static_cast<int>(lineStarts.size()) - 1);
  // The cap matters when the text was shortened directly and the table is still the old one.
  return std::min(lineStarts[static_cast<size_t>(l)], static_cast<int>(text.size()));
}

int GLTextArea::LineEnd(int line) const {
  const int l = std::clamp(line, 0, LineCount() - 1);
  if (l + 1 < static_cast<int>(lineStarts.size()))
    return std::min(lineStarts[static_cast<size_t>(l) + 1] - 1, static_cast<int>(text.size()));
  return static_cast<int>(text.size());
}

int GLTextArea::LineLength(int line) const { return std::max(LineEnd(line) - LineStart(line), 0); }

std::string GLTextArea::LineText(int line) const {
  const size_t s = static_cast<size_t>(LineStart(line)), e = static_cast<size_t>(LineEnd(line));
  if (Markup()) return text_markup::StripMarkup(text, s, e);
  return text.substr(s, e - s);
}

void GLTextArea::LineAndColumnOf(int index, int& line, int& column) const {
  const int i = std::clamp(index, 0, static_cast<int>(text.size()));
  if (lineStarts.empty()) {
    line = 0;
  } else {
    const auto it = std::upper_bound(lineStarts.begin(), lineStarts.end(), i);
    line = std::max(static_cast<int>(it - lineStarts.begin()) - 1, 0);
  }
  column = Markup() ? ColumnFromIndex(line, i) : std::clamp(i - LineStart(line), 0, LineLength(line));
}

int GLTextArea::IndexOf(int line, int column) const {
  const int l = std::clamp(line, 0, LineCount() - 1);
  if (Markup()) return IndexFromColumn(l, std::clamp(column, 0, VisibleLength(l)));
  return LineStart(l) + std::clamp(column, 0, LineLength(l));
}

// Markup columns.

int GLTextArea::VisibleLength(int line) const {
  if (!Markup()) return LineLength(line);
  return static_cast<int>(
      text_markup::VisibleCount(text, static_cast<size_t>(LineStart(line)), static_cast<size_t>(LineEnd(line))));
}

int GLTextArea::ColumnFromIndex(int line, int index) const {
  const int s = LineStart(line), e = LineEnd(line);
  const int i = std::clamp(index, s, e);
  if (!Markup()) return i - s;
  return static_cast<int>(text_markup::VisibleCount(text, static_cast<size_t>(s), static_cast<size_t>(i)));
}

int GLTextArea::IndexFromColumn(int line, int column) const {
  const int s = LineStart(line), e = LineEnd(line);
  const int c = std::max(column, 0);
  if (!Markup()) return std::min(s + c, e);
  std::vector<int> map;
  // The map holds a byte index per visible column, so column 0 lands behind a leading tag; a
  // column past the last one becomes the line end.
  text_markup::StripMarkup(text, static_cast<size_t>(s), static_cast<size_t>(e), nullptr, &map);
  return c >= static_cast<int>(map.size()) ? e : map[static_cast<size_t>(c)];
}

int GLTextArea::PrevCharIndex(int index) const {
  int line, column;
  LineAndColumnOf(index, line, column);
  if (column > 0) return IndexFromColumn(line, column - 1);
  // At column 0 the previous character is the line break before this line; -1 means the start of
  // the text.
  return line > 0 ? LineEnd(line - 1) : -1;
}

int GLTextArea::NextCharIndex(int index) const {
  int line, column;
  LineAndColumnOf(index, line, column);
  if (column < VisibleLength(line)) return IndexFromColumn(line, column);
  return line + 1 < LineCount() ? LineEnd(line) : -1;
}
