#pragma once
// The one-line text field: a caret, a selection by keys or by dragging, the
// system clipboard, a placeholder, an optional password mask and three
// listener lists. Positions are byte indices (one byte one cell when drawn),
// kept on UTF-8 character starts. Saves its text and caret (state version 2);
// in password mode it saves neither and never copies or cuts its text.

#include <cstdint>
#include <memory>
#include <string>

#include "framework/core/text_editing.h"
#include "framework/render/gl_color.h"
#include "framework/widgets/text_widget_support.h"
#include "framework/windows/gl_child_window.h"

class GLTextInput : public GLChildWindow {
 public:
  GLTextInput() = default;
  explicit GLTextInput(int childId) : GLChildWindow(childId) {}
  ~GLTextInput() override = default;

  // The seven colours, then Normalize.
  bool Init() override;
  void Deinit() override;
  void Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) override;
  void Render(double offsetX, double offsetY) override;
  void EventMouseOut() override;
  void EventMouseClick(int button, double x, double y) override;
  bool EventKeyPressed(int key, bool shift, bool ctrl, bool alt) override;
  bool EventTextInput(char c) override;
  unsigned StateMask() const override { return WidgetStateSpecific; }
  int StateVersion() const override { return 2; }
  bool IsStateVersionCurrent(int version) const override { return version == 1 || version == 2; }
  bool MigrateState(nlohmann::json& state, int savedVersion) override;
  void SaveWidgetState(nlohmann::json& out) override;
  void ApplyWidgetState(const nlohmann::json& state) override;
  void MouseProcessing() override;

  // maxLength >= 1, text cut to it (whole characters), caret and selection
  // ends clamped; blink period 120..2000 ms.
  void Normalize();
  void SetText(const std::string& value, bool notify);
  bool HasSelection() const;
  void GetSelectionRange(int& start, int& end) const;
  void DeleteSelection(bool notify);
  // Typed bytes: a character whose bytes would not all fit is dropped whole.
  void InsertChar(char c, bool notify);
  // Inserts what fits of `s` at the caret (replacing a selection); true when
  // the text changed.
  bool InsertText(const std::string& s, bool notify);
  void MoveCaret(int pos, bool extend);
  void CollapseSelection(bool atCaret);
  void SetCaretBlinking(bool on);
  std::string DisplayText() const;
  double CharWidthNdc(int px) const;
  int CaretIndexFromX(double x) const;
  // The font size Draw uses for the stored rect.
  int FontPx() const;

  std::string text;
  std::string placeholder = "Type here...";
  std::string prefix;
  std::string suffix;
  int maxLength = 256;
  int cursorPos = 0;
  bool readOnly = false;
  bool passwordMode = false;
  char maskChar = '*';
  bool caretBlinks = true;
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
  uint64_t caretBlinkMs = 530;
  TextCallbacks onChange;
  TextCallbacks onSubmit;
  TextCallbacks onClipboard;
  bool caretVisible = true;
  uint64_t caretBlinkStart = 0;
  bool dragSelecting = false;
  int selectionAnchor = -1;
  int selectionEnd = -1;

 private:
  void ShowCaret();
  // A movement key's target: collapse there, or extend the selection.
  void MoveTo(int target, bool shift);
  void Changed(bool notify);
  void CopySelection(bool cut);
  void Paste();
  // A press at x: caret there, Shift extending.
  void PlaceCaretFromPointer(double x);
  text_editing::TypedByteGate typedGate_;
};
