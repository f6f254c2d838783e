// The text widgets' shared text, caret, selection and blink.
#include "framework/widgets/gl_text_editor.h"

#include <algorithm>
#include <cmath>

#include "framework/core/utf8_text.h"
#include "framework/render/theme.h"
#include "framework/render/ttf.h"
#include "framework/widgets/widget_support.h"

// Holds one string with a caret and two selection ends as byte indices, and gives derived text
// widgets the operations that keep them in step. Init turns the constructor's palette into owned
// colours, which Deinit releases. NormalizeText pulls the public fields back into range after
// callers have set them, while ReplaceText and MoveCaret also pass the caret through ClampCaret
// and reset the typed-byte gate. None of these edits notifies; the widget calls Changed
// afterwards.
bool GLTextEditor::Init() {
  GLChildWindow::Init();
  backgroundColor = std::make_unique<GLColor>(palette_.background);
  borderColor = std::make_unique<GLColor>(palette_.border);
  focusBorderColor = std::make_unique<GLColor>(Theme::FocusColor());
  textColor = std::make_unique<GLColor>(palette_.text);
  placeholderColor = std::make_unique<GLColor>(palette_.placeholder);
  caretColor = std::make_unique<GLColor>(palette_.caret);
  selectionColor = std::make_unique<GLColor>(palette_.selection);
  return true;
}

void GLTextEditor::Deinit() {
  GLChildWindow::Deinit();
  for (auto* c :
       {&backgroundColor, &borderColor, &focusBorderColor, &textColor, &placeholderColor, &caretColor, &selectionColor})
    c->reset();
}

// The text is cut first because the index clamps use its final length. With a limit of 4, "abcé"
// (5 bytes) becomes "abc", not half an é. Indices are only brought into byte range here, not onto
// character starts. One negative selection end means no selection, so both ends then take the
// caret.
void GLTextEditor::NormalizeText() {
  maxLength = std::max(maxLength, 1);
  if (text.size() > static_cast<size_t>(maxLength)) text.resize(utf8::FitPrefix(text, static_cast<size_t>(maxLength)));
  const int length = static_cast<int>(text.size());
  cursorPos = std::clamp(cursorPos, 0, length);
  caretBlinkMs = std::clamp<uint64_t>(caretBlinkMs, 120, 2000);
  if (selectionAnchor < 0 || selectionEnd < 0) {
    selectionAnchor = selectionEnd = cursorPos;
  } else {
    selectionAnchor = std::clamp(selectionAnchor, 0, length);
    selectionEnd = std::clamp(selectionEnd, 0, length);
  }
}

void GLTextEditor::ReplaceText(const std::string& value) {
  text = value;
  maxLength = std::max(maxLength, 1);
  if (text.size() > static_cast<size_t>(maxLength)) text.resize(utf8::FitPrefix(text, static_cast<size_t>(maxLength)));
  cursorPos = static_cast<int>(text_editing::ClampCaret(text, cursorPos));
  selectionAnchor = selectionEnd = cursorPos;
  typedGate_.Reset();
}

bool GLTextEditor::HasSelection() const {
  int s, e;
  GetSelectionRange(s, e);
  return widgets::TextSelection::Has(selectionAnchor, selectionEnd) && s != e;
}

void GLTextEditor::GetSelectionRange(int& start, int& end) const {
  widgets::TextSelection::Range(selectionAnchor, selectionEnd, static_cast<int>(text.size()), start, end);
}

void GLTextEditor::CollapseSelection(bool atCaret) { selectionAnchor = selectionEnd = atCaret ? cursorPos : -1; }

void GLTextEditor::MoveCaret(int pos, bool extend) {
  const int target = static_cast<int>(text_editing::ClampCaret(text, pos));
  if (extend) {
    // The old caret becomes the anchor, so this must run before cursorPos is overwritten. From
    // caret 3 with nothing selected, extending to 5 selects 3 to 5, and extending on to 7 keeps
    // the anchor at 3.
    if (selectionAnchor < 0 || selectionEnd < 0 || !HasSelection()) selectionAnchor = cursorPos;
  } else {
    selectionAnchor = target;
  }
  cursorPos = selectionEnd = target;
  typedGate_.Reset();
}

double GLTextEditor::CharWidthNdc(int px) const {
  const double w = widgets::ScreenW(*this);
  // NDC spans 2 across the screen, hence the factor: a 10 pixel cell on a 1000 pixel screen is
  // 0.02. Without a font a cell counts as half the font size, and both branches use at least one
  // pixel.
  if (TTF* font = widgets::FontOf(*this)) return 2.0 * std::max(font->GetCellWidth(std::max(px, 1)), 1) / w;
  return 2.0 * std::max(static_cast<double>(std::lround(px * 0.5)), 1.0) / w;
}

void GLTextEditor::Changed(bool notify) {
  if (notify) InvokeTextCallbacks(onChange, text);
}

void GLTextEditor::ShowCaret() { caretBlinkStart = widgets::RedrawClockNs(*this); }

bool GLTextEditor::CaretPhase(bool blinks) { return !blinks || widgets::Blink(*this, caretBlinkMs, caretBlinkStart); }
