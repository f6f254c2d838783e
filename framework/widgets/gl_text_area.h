#pragma once
// The multi-line text view and editor: one text with a caret, a selection,
// optional colour markup (text_markup.h), word wrap into rows, a read-only
// mode, the clipboard, a bound vertical scroll bar and a partner area whose
// first row follows this one's. Positions are byte indices kept on UTF-8
// character starts. One file per concern: gl_text_area_<concern>.cpp.
//
// The row layout is cached between queries (keyed by the text's revision,
// the column count and the modes), so a key press or a frame costs one pass
// over the text, not one per query. An owner that writes `text` directly is
// seen at the next Normalize (each Draw runs it).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/widgets/gl_text_editor.h"

class GLScrollBarV;

class GLTextArea : public GLTextEditor {
 public:
  GLTextArea() : GLTextArea(0) {}
  explicit GLTextArea(int childId);
  ~GLTextArea() override = default;

  // Lifecycle (gl_text_area.cpp).
  bool Init() override;
  void Normalize();
  void SetText(const std::string& value, bool notify);

  // Line table.
  void RebuildLineStarts();
  int LineCount() const;
  int LineStart(int line) const;
  int LineEnd(int line) const;
  int LineLength(int line) const;
  std::string LineText(int line) const;
  void LineAndColumnOf(int index, int& line, int& column) const;
  int IndexOf(int line, int column) const;

  // Markup-aware columns (plain columns without markup).
  int VisibleLength(int line) const;
  int ColumnFromIndex(int line, int index) const;
  int IndexFromColumn(int line, int column) const;
  int PrevCharIndex(int index) const;
  int NextCharIndex(int index) const;

  // Edits (gl_text_area_edit.cpp).
  void InsertText(const std::string& s, bool notify);
  void DeleteSelection(bool notify);
  void DeleteVisibleRange(int a, int b, bool notify);
  // Erases the whole character that covers byte i.
  void EraseCharAt(int i, bool notify);
  static std::string SanitizePaste(const std::string& s);

  // Keys (gl_text_area_keys.cpp).
  bool EventKeyPressed(int key, bool shift, bool ctrl, bool alt) override;
  bool EventTextInput(char c) override;

  // Layout in rows (gl_text_area_layout.cpp).
  int FontPx() const;
  double LineHeightNdc(int px) const;
  int WrapColumns(int px) const;
  int VisibleRows(int px) const;
  int VisualRowCount(int px) const;
  void VisualRowToLine(int row, int px, int& line, int& columnStart, int& columnCount) const;
  void CaretRow(int index, int px, int& row, int& column) const;
  int IndexFromRowCol(int row, int column, int px) const;
  int MaxScroll(int px) const;
  void EnsureCaretVisible(int px);
  void SetScrollBar(GLScrollBarV* bar);
  void SyncScrollBar(int px);
  void SyncFromScrollBar(int px);

  // Pointer and drawing (gl_text_area_draw.cpp).
  int IndexFromPoint(double x, double y, int px) const;
  void EventMouseOut() override;
  void EventMouseClick(int button, double x, double y) override;
  void EventMouseRelease(int button, double x, double y) override;
  void MouseProcessing() override;
  void Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) override;
  void Render(double offsetX, double offsetY) override;

  int firstRow = 0;
  int wheelStep = 3;
  int colorMarkup = 0;
  bool alwaysShowScrollBar = false;
  bool wordWrap = true;
  double lineSpacing = 1.25;
  GLScrollBarV* scrollBar = nullptr;  // not owned
  GLTextArea* partner = nullptr;      // not owned
  int preferredColumn = -1;
  std::vector<int> lineStarts;

 private:
  bool Markup() const { return colorMarkup == 1; }
  // After a handled key: caret in view, bar in step, caret shown.
  void AfterKey(int px);
  void VerticalMove(int rows, bool shift, int px);
  void Paste(int px);

  // The rows of every line for one column count, rebuilt when the text or
  // the modes changed.
  struct RowLayout {
    uint64_t revision = 0;
    std::string text;  // as last laid out: Normalize compares it once a frame
    int cols = -1;
    bool wrap = false;
    bool markup = false;
    bool valid = false;
    std::vector<int> visibleLength;  // per line
    std::vector<int> firstRow;       // per line, plus the total at the end
  };
  const RowLayout& Rows(int px) const;
  mutable RowLayout rows_;
  // Bumped whenever the line table is rebuilt.
  uint64_t textRevision_ = 0;
};
