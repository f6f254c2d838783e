#pragma once
// The multi-line text view and editor: one text with a caret, a selection,
// optional colour markup (text_markup.h), word wrap into rows, a read-only
// mode, the clipboard, a bound vertical scroll bar and a partner area whose
// first row follows this one's. Positions are byte indices kept on UTF-8
// character starts. One file per concern: gl_text_area_<concern>.cpp.
//
// The row layout is cached between queries (keyed by the text, the column
// count and the modes), so a key press costs one pass over the text, not one
// per query.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/text_editing.h"
#include "framework/render/gl_color.h"
#include "framework/widgets/text_widget_support.h"
#include "framework/windows/gl_child_window.h"

class GLScrollBarV;

class GLTextArea : public GLChildWindow {
 public:
  GLTextArea() = default;
  explicit GLTextArea(int childId) : GLChildWindow(childId) {}
  ~GLTextArea() override = default;

  // Lifecycle (gl_text_area.cpp).
  bool Init() override;
  void Deinit() override;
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

  // Selection and caret.
  bool HasSelection() const;
  void GetSelectionRange(int& start, int& end) const;
  void CollapseSelection(bool atCaret);
  void MoveCaret(int pos, bool extend);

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
  double CharWidthNdc(int px) const;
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

  std::string text;
  std::string placeholder = "Type multi-line text...";
  int maxLength = 65536;
  int cursorPos = 0;
  int firstRow = 0;
  int wheelStep = 3;
  bool readOnly = false;
  int colorMarkup = 0;
  bool alwaysShowScrollBar = false;
  bool wordWrap = true;
  std::unique_ptr<GLColor> backgroundColor;
  std::unique_ptr<GLColor> borderColor;
  std::unique_ptr<GLColor> focusBorderColor;
  std::unique_ptr<GLColor> textColor;
  std::unique_ptr<GLColor> placeholderColor;
  std::unique_ptr<GLColor> caretColor;
  std::unique_ptr<GLColor> selectionColor;
  bool drawBorder = true;
  double borderWidth = 5.0;  // pixels
  double margin = 6.0;       // pixels
  int fontSize = 0;          // 0: from the height
  double lineSpacing = 1.25;
  uint64_t caretBlinkMs = 530;
  GLScrollBarV* scrollBar = nullptr;  // not owned
  GLTextArea* partner = nullptr;      // not owned
  TextCallbacks onChange;
  TextCallbacks onSubmit;
  TextCallbacks onClipboard;
  bool caretVisible = true;
  uint64_t caretBlinkStart = 0;
  bool dragSelecting = false;
  int selectionAnchor = -1;
  int selectionEnd = -1;
  int preferredColumn = -1;
  std::vector<int> lineStarts;

 private:
  bool Markup() const { return colorMarkup == 1; }
  void Changed(bool notify);
  void ShowCaret();
  // After a handled key: caret in view, bar in step, caret shown.
  void AfterKey(int px);
  void VerticalMove(int rows, bool shift, int px);
  void Paste(int px);

  // The rows of every line for one column count, rebuilt when the text or
  // the modes changed.
  struct RowLayout {
    std::string text;
    int cols = -1;
    bool wrap = false;
    bool markup = false;
    bool valid = false;
    std::vector<int> visibleLength;  // per line
    std::vector<int> firstRow;       // per line, plus the total at the end
  };
  const RowLayout& Rows(int px) const;
  mutable RowLayout rows_;
  text_editing::TypedByteGate typedGate_;
};
