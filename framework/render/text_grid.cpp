// The text pad's model: layout, caret placement and movement, editing.
#include "framework/render/text_grid.h"

#include <cmath>

TextGrid::TextGrid(Rend* renderer) : renderer_(renderer) {}

bool TextGrid::Init() {
  grid.CalcSize();
  // The starting text is every byte from 0 to 127. Byte 10 is a newline, so the first layout has
  // two entries: bytes 0 to 9, and the rest.
  for (int byte = 0; byte < 128; ++byte) text.push_back(static_cast<char>(byte));
  Layout();
  blinkTimer.Start();
  return true;
}

// Each entry gets a trailing space that stands for its newline, so an entry is as long as the
// bytes it covers: "ab\nc" becomes "ab " and "c ". Caret offsets rely on this match, and the caret
// can rest on the space, after the last character. Empty text gives no entries.
void TextGrid::Layout() {
  lines.clear();
  int index = 0;
  std::string current;
  for (const char byte : text) {
    if (byte == '\n') {
      lines[index++] = current + " ";
      current.clear();
    } else {
      current.push_back(byte);
    }
  }
  if (!text.empty()) lines[index] = current + " ";
}

// Entry lengths before the caret's line add up to the offset where that line starts in `text`; the
// scrolled-off columns and the caret's column complete it. `lines` must be current, so an edit
// needs a Layout first.
int TextGrid::UpdateCaretOffset() {
  const int line = AbsoluteCaretLine();
  int offset = 0;
  for (int i = 0; i < line; ++i) offset += EntryLength(i);
  caretOffset = offset + left + caretColumn;
  return line;
}

// Column and row count from the visible corner, not from the start of the text. A row outside the
// window scrolls it.
int TextGrid::SetCaret(double column, double row) {
  Layout();
  const int rows = grid.rows;
  const int columns = grid.columns;
  const int count = LineCount();
  if (top + row > count) {
    caretRow = rows - 1;
    top = count - rows < 1 ? 0 : count - rows;
  } else if (top + row < 0) {
    caretRow = 0;
    top = 0;
  } else if (row >= rows) {
    caretRow = rows - 1;
    top = static_cast<int>(row) - rows - 1;
  } else if (row < 0) {
    // `row` is negative here, so this scrolls up: top 10 and row -3 give 7. The earlier test for
    // `top + row < 0` keeps `top` from going below zero.
    top = top + static_cast<int>(row);
    caretRow = 0;
  } else {
    caretRow = static_cast<int>(row);
  }

  const int length = EntryLength(AbsoluteCaretLine());
  // Past the end, the caret goes to the entry's trailing space. With 80 columns, a length of 10
  // gives column 9 and no scroll; a length of 100 gives column 79 and left 20, again the last
  // position.
  if (left + column >= length) {
    if (length < columns) {
      caretColumn = length - 1;
      left = 0;
    } else {
      caretColumn = columns - 1;
      left = length - columns;
    }
  } else if (left + caretColumn < 0) {
    caretColumn = 0;
    left = 0;
  } else {
    caretColumn = static_cast<int>(column);
  }
  return UpdateCaretOffset();
}

void TextGrid::CaretToEntryEnd(int length) {
  if (grid.columns < length) {
    caretColumn = grid.columns - 1;
    left = length - grid.columns;
  } else {
    caretColumn = length - 1;
    left = 0;
  }
}

// The movements that set the caret fields directly bring the offset up to
// date at once, so that an edit right after a move (two keys in one frame)
// lands where the caret shows.

void TextGrid::CaretLeft() {
  Layout();
  blinkTimer.Start();
  const int line = AbsoluteCaretLine();
  if (left + caretColumn == 0) {
    if (line == 0) return;
    const int previous = EntryLength(line - 1);
    if (caretRow > 0) {
      if (grid.columns < previous) {
        left = previous - grid.columns;
        // Passing one column too many is deliberate in effect: `left` plus the column equals the
        // entry's length, so SetCaret takes its clamping branch and puts the caret in the last
        // visible column.
        SetCaret(grid.columns, caretRow - 1);
      } else {
        SetCaret(previous - 1, caretRow - 1);
      }
    } else {
      --top;
      SetCaret(previous - 1, 0);
    }
    return;
  }
  if (caretColumn > 0)
    SetCaret(caretColumn - 1, caretRow);
  else
    --left;
  // Scrolling with `--left` bypasses SetCaret, so the offset has to be refreshed here.
  UpdateCaretOffset();
}

void TextGrid::CaretRight() {
  Layout();
  blinkTimer.Start();
  const int line = AbsoluteCaretLine();
  const int length = EntryLength(line);
  // `length - 1` is the trailing space. From there the next step goes to the start of the
  // following entry, or nowhere on the last one.
  if (left + caretColumn < length - 1) {
    if (caretColumn < grid.columns - 1)
      SetCaret(caretColumn + 1, caretRow);
    else
      ++left;
  } else if (lines.count(line + 1) != 0) {
    caretColumn = 0;
    left = 0;
    if (caretRow < grid.rows - 1)
      ++caretRow;
    else
      ++top;
  }
  UpdateCaretOffset();
}

void TextGrid::CaretDown() {
  Layout();
  blinkTimer.Start();
  const int line = AbsoluteCaretLine();
  if (lines.count(line + 1) == 0) return;
  const int next = EntryLength(line + 1);
  if (caretRow == grid.rows - 1) {
    if (left + caretColumn >= next) CaretToEntryEnd(next);
    ++top;
    UpdateCaretOffset();
    return;
  }
  // If the window is scrolled sideways, `left` still pushes this column past the end, and SetCaret
  // then clamps it and resets `left`: left 20 and a next length of 5 end at column 4, left 0.
  if (caretColumn + left >= next) caretColumn = next - 1;
  SetCaret(caretColumn, caretRow + 1);
}

void TextGrid::CaretUp() {
  Layout();
  blinkTimer.Start();
  const int line = AbsoluteCaretLine();
  if (line <= 0) return;
  const int previous = EntryLength(line - 1);
  if (caretRow > 0) {
    if (caretColumn + left >= previous) caretColumn = previous - 1;
    SetCaret(caretColumn, caretRow - 1);
    return;
  }
  if (left + caretColumn >= previous) CaretToEntryEnd(previous);
  --top;
  UpdateCaretOffset();
}

void TextGrid::Home() {
  // The first call goes to the left edge of what is visible; a second one, already at column 0,
  // scrolls back to the start of the entry.
  if (caretColumn != 0) {
    SetCaret(0, caretRow);
  } else {
    left = 0;
    UpdateCaretOffset();
  }
}

void TextGrid::End() {
  Layout();
  SetCaret(EntryLength(AbsoluteCaretLine()) - 1, caretRow);
}

// Goes first to the top visible row, then back by a page: with 10 rows, top 30 becomes 20. Near
// the start SetCaret stops at 0.
void TextGrid::PageUp() {
  if (caretRow != 0)
    SetCaret(caretColumn, 0);
  else
    SetCaret(caretColumn, -grid.rows);
}

void TextGrid::PageDown() {
  if (caretRow == grid.rows - 1)
    SetCaret(caretColumn, top + 2 * grid.rows + 1);
  else
    SetCaret(caretColumn, grid.rows + top - 1);
}

void TextGrid::InsertChar(const char* typed) {
  // Only the first byte of `typed` is used; null or an empty string adds nothing to the text.
  const char byte = typed ? typed[0] : '\0';
  const std::string one = byte != '\0' ? std::string(1, byte) : std::string();
  if (caretOffset >= 0 && caretOffset < static_cast<int>(text.size())) {
    text.insert(static_cast<size_t>(caretOffset), one);
    // CaretRight lays the text out again before moving, so the new byte is in the map when the
    // caret steps over it.
    CaretRight();
  }
  if (caretOffset == static_cast<int>(text.size())) {
    text += one;
    CaretRight();
  }
}

void TextGrid::InsertNewline() {
  // An offset outside the text (a text replaced without a new layout) inserts nothing.
  if (caretOffset < 0 || caretOffset > static_cast<int>(text.size())) return;
  text.insert(static_cast<size_t>(caretOffset), 1, '\n');
  if (caretRow + 1 < grid.rows) {
    SetCaret(0, caretRow + 1);
  } else {
    // On the bottom row the caret stays put and the text scrolls up one row beneath it, which
    // brings the new entry to the caret.
    SetCaret(0, caretRow);
    ++top;
  }
  left = 0;
  UpdateCaretOffset();
}

void TextGrid::Backspace() {
  if (text.empty() || caretOffset <= 0 || caretOffset > static_cast<int>(text.size())) return;
  // The joint of the two lines comes from the map of the text before the erase.
  Layout();
  const int line = AbsoluteCaretLine();
  const int previous = line > 0 ? EntryLength(line - 1) : 0;
  text.erase(static_cast<size_t>(caretOffset - 1), 1);
  // At the start of an entry the erased byte was the newline before it. In "ab\nc" with the caret
  // on c, `previous` is 3, so the caret lands on column 2 of "abc", still on c.
  if (left + caretColumn != 0)
    CaretLeft();
  else
    SetCaret(previous - 1, caretRow - 1);
}

void TextGrid::DeleteAtCaret() {
  // The offset stays as it is, because the following text moves up to the caret.
  if (!text.empty() && caretOffset >= 0 && caretOffset < static_cast<int>(text.size()))
    text.erase(static_cast<size_t>(caretOffset), 1);
  Layout();
}

int TextGrid::CharAtCaret() const {
  const int length = static_cast<int>(text.size());
  if (caretOffset < 0 || caretOffset > length) return 0;
  // The end of the text reads as a space, matching the one Layout appends; 0 means the offset is
  // outside the text.
  if (caretOffset == length) return ' ';
  return static_cast<unsigned char>(text[static_cast<size_t>(caretOffset)]);
}

void TextGrid::UpdateNormal() {
  // The bottom edge crossed with the left edge: for x to the right and y up, the normal points
  // along +z. Swapping the operands would flip it.
  Vec3D n = Vec3D::Cross(Vec3D::Subtract(bottomRight, bottomLeft), Vec3D::Subtract(topLeft, bottomLeft));
  n.Normalize();
  normal = n;
}
