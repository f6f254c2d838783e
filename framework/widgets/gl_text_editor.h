#pragma once
// What the one-line input and the multi-line area share: the text with its
// byte limit, the caret and the selection (byte indices kept on UTF-8
// character starts), the caret's blink, the seven colours, the metrics and
// the three listener lists.

#include <cstdint>
#include <memory>
#include <string>

#include "framework/core/text_editing.h"
#include "framework/render/gl_color.h"
#include "framework/widgets/text_widget_support.h"
#include "framework/windows/gl_child_window.h"

// The colours a text widget starts with (focusBorderColor copies the theme's).
struct TextEditorPalette {
  GLColor background, border, text, placeholder, caret, selection;
};

class GLTextEditor : public GLChildWindow {
 public:
  GLTextEditor(int childId, std::string placeholderText, int byteLimit, const TextEditorPalette& palette)
      : GLChildWindow(childId), placeholder(std::move(placeholderText)), maxLength(byteLimit), palette_(palette) {}

  // The seven colours.
  bool Init() override;
  void Deinit() override;

  // maxLength >= 1, the text cut to it (whole characters), the caret and the
  // selection ends clamped, the blink period 120..2000 ms.
  void NormalizeText();
  // Replaces the text (cut to the limit), collapses the selection at the
  // clamped caret; true when the listeners should hear of it.
  void ReplaceText(const std::string& value);
  bool HasSelection() const;
  void GetSelectionRange(int& start, int& end) const;
  void CollapseSelection(bool atCaret);
  // Shift extends the selection (anchored at the old caret when there was
  // none), else it collapses at the target.
  void MoveCaret(int pos, bool extend);
  // The width of one monospace cell at `px`, in NDC.
  double CharWidthNdc(int px) const;

  std::string text;
  std::string placeholder;
  int maxLength;
  int cursorPos = 0;
  bool readOnly = false;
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
  int64_t caretBlinkStart = 0;  // ns, on the renderer's redraw clock
  bool dragSelecting = false;
  int selectionAnchor = -1;
  int selectionEnd = -1;

 protected:
  void Changed(bool notify);
  // The caret shown and its blink restarted.
  void ShowCaret();
  // True while the caret shows: caretBlinkMs shown, as long hidden, from ShowCaret on.
  bool CaretPhase(bool blinks);
  text_editing::TypedByteGate typedGate_;

 private:
  TextEditorPalette palette_;
};
