#pragma once
// A small text editor drawn as a grid of fixed-size character cells from the
// font atlas: a byte buffer laid out into lines, a window of rows x columns
// onto it with a blinking caret, caret movement, insertion and deletion, a
// flat draw in pixel units and a draw on a quad in space, and saving.
//
// Every laid-out line ends in one blank: the cell where the caret stands at
// the end of the line (the line feed's place, or the end of the text). So the
// caret's window position plus the scroll gives its byte offset directly.
//
// The draws use the fixed-function pipeline (a compatibility context); in a
// core profile they draw nothing. One file per concern: text_grid_<concern>.cpp.

#include <array>
#include <map>
#include <string>

#include "framework/core/grid.h"
#include "framework/core/timer.h"
#include "framework/core/vec.h"

class Rend;

class TextGrid {
 public:
  // `renderer` gives the font and the window size to the draws (none without it).
  explicit TextGrid(Rend* renderer = nullptr);

  // Grid size from its cells, the 128 bytes 0..127 as text, layout, blink timer.
  bool Init();
  // Rebuilds the line map from the text.
  void Layout();
  // Recomputes the caret's byte offset; returns the caret's absolute line.
  int UpdateCaretOffset();
  // Places the caret at a window-relative column and row, scrolling where the
  // place lies outside the window or the text; returns the absolute line.
  int SetCaret(double column, double row);

  void CaretLeft();
  void CaretRight();
  void CaretUp();
  void CaretDown();
  void Home();
  void End();
  void PageUp();
  void PageDown();

  // Inserts the first byte of `text` at the caret and moves past it.
  void InsertChar(const char* text);
  void InsertNewline();
  void Backspace();
  void DeleteAtCaret();
  // The byte at the caret; a blank at the end of the text, 0 beyond it.
  int CharAtCaret() const;

  // Pixel units with the origin at the bottom-left (the caller's projection);
  // the grid's top-left corner goes where the axes place it.
  void Draw();
  // On the quad of the four corners, turned and moved by the axes.
  void Draw3D();
  void UpdateNormal();

  // Writes the whole text to `savePath`, replacing the file at once; false
  // (with the reason in `error` and the log) when it could not be written, in
  // which case an existing file keeps its old content.
  bool Save(std::string* error = nullptr);

  // The entry of line `index`, inserted empty when the map has none.
  std::string& LineEntry(int index) { return lines[index]; }
  int EntryLength(int index) { return static_cast<int>(lines[index].size()); }
  int LineCount() const { return static_cast<int>(lines.size()); }
  int AbsoluteCaretLine() const { return top + caretRow; }

  double originX = 0.0;
  double originY = 0.0;
  Vec3D translation;
  Grid2I grid{0, 0, 32, 8, 16, 32};
  std::string text;
  std::map<int, std::string> lines;
  bool caretEnabled = true;
  int caretColumn = 0;
  int caretRow = 0;
  Timer blinkTimer;
  float blinkOn = 0.5f;
  float blinkPeriod = 1.0f;
  // Horizontal and vertical scroll: the first visible column and line.
  int left = 0;
  int top = 0;
  int caretOffset = 0;
  Vec3D topLeft{-1, 1, 0};
  Vec3D topRight{1, 1, 0};
  Vec3D bottomLeft{-1, -1, 0};
  Vec3D bottomRight{1, -1, 0};
  Vec3D normal;
  // Placement and turning of the draws: x, y offsets as fractions of the
  // window (or of two units in space), then two turns. The joystick feeds
  // them where there is one; zeros otherwise.
  std::array<float, 4> axes{};
  std::string savePath = "ravavaz.txt";

 private:
  // Stops the blink timer, restarts it after a period; true while the caret shows.
  bool BlinkUpkeep();
  // The byte shown in the cell of line `line`, column `column` (a blank past the text).
  unsigned char CellByte(int line, int column);
  // Moves the caret to the last cell of an entry of `length`, scrolling when it is wider than the window.
  void CaretToEntryEnd(int length);
  Rend* renderer_ = nullptr;
};
