// The text area's keys, typing and clipboard.
#include <SDL2/SDL_keycode.h>

#include <algorithm>

#include "framework/core/utf8_text.h"
#include "framework/widgets/gl_text_area.h"
#include "framework/widgets/text_markup.h"

// Turns keys, typed bytes and the clipboard into edits and caret moves. In EventKeyPressed a case
// that breaks out of the switch ends here, which scrolls to the caret, updates the bar and shows
// the caret; cases that return early do what they need themselves. preferredColumn carries the
// wanted column through successive vertical moves, and the editing and horizontal keys set it back
// to -1. typedGate_ is reset before an edit that does not come from typing, so its state does not
// span such an edit.
void GLTextArea::AfterKey(int px) {
  EnsureCaretVisible(px);
  SyncScrollBar(px);
  ShowCaret();
}

void GLTextArea::VerticalMove(int rows, bool shift, int px) {
  int row, column;
  CaretRow(cursorPos, px, row, column);
  // Remembered on the first vertical move. From column 20 through a row of 5 the caret stops at 5,
  // since IndexFromRowCol clamps, but it returns to 20 on the next row that is long enough.
  if (preferredColumn < 0) preferredColumn = column;
  const int target = std::clamp(row + rows, 0, std::max(VisualRowCount(px) - 1, 0));
  MoveCaret(IndexFromRowCol(target, preferredColumn, px), shift);
}

void GLTextArea::Paste(int px) {
  std::string clip;
  if (!widgets::GetClipboardText(clip)) {
    // An unreadable clipboard is reported as an empty string. The callbacks run for a read-only
    // area as well, where nothing is inserted.
    InvokeTextCallbacks(onClipboard, std::string());
    return;
  }
  InvokeTextCallbacks(onClipboard, clip);
  if (!readOnly) {
    typedGate_.Reset();
    InsertText(SanitizePaste(clip), true);
    EnsureCaretVisible(px);
    SyncScrollBar(px);
  }
  ShowCaret();
}

bool GLTextArea::EventKeyPressed(int key, bool shift, bool ctrl, bool alt) {
  if (!active || !visible || !focused || alt) return false;
  const int px = FontPx();
  const int length = static_cast<int>(text.size());
  // cursorPos may lie past the end if the owner shortened the text directly.
  const int caret = std::clamp(cursorPos, 0, length);
  switch (key) {
    case SDLK_BACKSPACE:
    case SDLK_DELETE:
      // Leaves the switch, not the function, so the key still counts as handled.
      if (readOnly) break;
      preferredColumn = -1;
      typedGate_.Reset();
      if (HasSelection()) {
        DeleteSelection(true);
      } else if (key == SDLK_BACKSPACE) {
        // Without markup, caret - 1 may fall inside a character; EraseCharAt widens it to the
        // whole one. With markup, PrevCharIndex steps over tags so that they are not erased byte
        // by byte.
        const int i = Markup() ? PrevCharIndex(caret) : (caret > 0 ? caret - 1 : -1);
        if (i >= 0) EraseCharAt(i, true);
      } else {
        const int i = Markup() ? NextCharIndex(caret) : (caret < length ? caret : -1);
        if (i >= 0) EraseCharAt(i, true);
      }
      break;
    case SDLK_TAB:
      if (!readOnly) {
        typedGate_.Reset();
        InsertText("\t", true);
      }
      preferredColumn = -1;
      break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      // Submitting works in a read-only area too.
      if (ctrl) {
        InvokeTextCallbacks(onSubmit, text);
      } else if (!readOnly) {
        typedGate_.Reset();
        InsertText("\n", true);
      }
      preferredColumn = -1;
      break;
    case SDLK_ESCAPE:
      focused = false;
      dragSelecting = false;
      break;
    case SDLK_HOME:
    case SDLK_END: {
      int line, column;
      LineAndColumnOf(caret, line, column);
      const int last = LineCount() - 1;
      int target;
      if (key == SDLK_HOME) {
        // Goes to the start of the text line, not of the wrapped row. With ctrl and markup,
        // IndexOf(0, 0) puts the caret behind leading tags.
        target = ctrl ? (Markup() ? IndexOf(0, 0) : 0) : LineStart(line);
      } else {
        target = ctrl ? (Markup() ? IndexOf(last, VisibleLength(last)) : length) : LineEnd(line);
      }
      MoveCaret(target, shift);
      preferredColumn = -1;
      break;
    }
    case SDLK_LEFT: {
      int target;
      if (Markup()) {
        const int i = PrevCharIndex(caret);
        target = i < 0 ? IndexOf(0, 0) : i;
      } else {
        target = static_cast<int>(utf8::PreviousBoundary(text, static_cast<size_t>(caret)));
      }
      MoveCaret(target, shift);
      preferredColumn = -1;
      break;
    }
    case SDLK_RIGHT: {
      int target;
      if (Markup()) {
        const int i = NextCharIndex(caret);
        // NextCharIndex gives where the next visible character starts, so one more step is needed
        // to get past it. At the end of a line that character is the line break, and -1 means the
        // end of the text.
        target = i < 0 ? length : static_cast<int>(utf8::NextBoundary(text, static_cast<size_t>(i)));
      } else {
        target = static_cast<int>(utf8::NextBoundary(text, static_cast<size_t>(caret)));
      }
      MoveCaret(target, shift);
      preferredColumn = -1;
      break;
    }
    case SDLK_UP: VerticalMove(-1, shift, px); break;
    case SDLK_DOWN: VerticalMove(1, shift, px); break;
    case SDLK_PAGEUP: VerticalMove(-VisibleRows(px), shift, px); break;
    case SDLK_PAGEDOWN: VerticalMove(VisibleRows(px), shift, px); break;
    default:
      // Claims printable keys without editing; their characters arrive through EventTextInput.
      if (!ctrl) return key >= 32 && key <= 126;
      switch (key) {
        case SDLK_a: {
          const int last = LineCount() - 1;
          selectionAnchor = Markup() ? IndexOf(0, 0) : 0;
          cursorPos = selectionEnd = Markup() ? IndexOf(last, VisibleLength(last)) : length;
          EnsureCaretVisible(px);
          SyncScrollBar(px);
          return true;
        }
        case SDLK_c: {
          // Without a selection the whole text is copied.
          int s = 0, e = length;
          if (HasSelection()) GetSelectionRange(s, e);
          const std::string copied =
              Markup() ? text_markup::StripMarkup(text, static_cast<size_t>(s), static_cast<size_t>(e))
                       : text.substr(static_cast<size_t>(s), static_cast<size_t>(e - s));
          widgets::SetClipboardText(copied);
          InvokeTextCallbacks(onClipboard, copied);
          return true;
        }
        case SDLK_x: {
          int s = 0, e = length;
          const bool selection = HasSelection();
          if (selection) GetSelectionRange(s, e);
          const std::string copied = text.substr(static_cast<size_t>(s), static_cast<size_t>(e - s));
          widgets::SetClipboardText(copied);
          InvokeTextCallbacks(onClipboard, copied);
          // In a read-only area a cut amounts to a copy.
          if (!readOnly) {
            if (selection) {
              DeleteSelection(true);
            } else if (!text.empty()) {
              if (Markup()) {
                // Clears the visible text but keeps the colour tags, which SetText would drop.
                DeleteVisibleRange(0, length, true);
              } else {
                SetText("", true);
              }
            }
          }
          break;
        }
        case SDLK_v: Paste(px); return true;
        default: return false;
      }
  }
  AfterKey(px);
  return true;
}

bool GLTextArea::EventTextInput(char c) {
  if (!active || !visible || !focused) return false;
  const auto byte = static_cast<unsigned char>(c);
  // Line breaks are swallowed here because the return key inserts them in EventKeyPressed. A
  // read-only area claims the input without using it.
  if (readOnly || c == '\n' || c == '\r' || (byte < 32 && c != '\t')) return true;
  maxLength = std::max(maxLength, 1);
  // A character whose bytes would not all fit is dropped whole.
  if (!HasSelection() && !typedGate_.Accept(byte, text.size(), static_cast<size_t>(maxLength))) return true;
  // Typing arrives one byte at a time, so a longer UTF-8 character takes several calls to
  // complete.
  InsertText(std::string(1, c), true);
  const int px = FontPx();
  EnsureCaretVisible(px);
  SyncScrollBar(px);
  ShowCaret();
  return true;
}
