// The one-line text field: editing, selection, clipboard and state.
#include "framework/widgets/gl_text_input.h"

#include <SDL2/SDL_keycode.h>

#include <algorithm>
#include <cmath>

#include "framework/core/utf8_text.h"

namespace {
// Edits one line of text in response to keys, typed bytes and the clipboard, and saves and
// restores it. Typed bytes go through EventTextInput to InsertChar, pasted text through Paste to
// InsertText, and both replace a selection first. Compound edits delete with notify off, so that
// onChange hears one final result. Editing steps leave the caret and both selection ends at the
// same index. The selection colour is translucent, and the braces must follow the member order of
// TextEditorPalette.
const TextEditorPalette kInputPalette = {{0.1f, 0.12f, 0.18f, 1.0f}, {0.7f, 0.76f, 0.88f, 1.0f},
                                         {0.98f, 0.98f, 1.0f, 1.0f}, {0.65f, 0.68f, 0.75f, 1.0f},
                                         {1.0f, 0.98f, 0.35f, 1.0f}, {0.25f, 0.45f, 0.9f, 0.65f}};
}  // namespace

GLTextInput::GLTextInput(int childId) : GLTextEditor(childId, "Type here...", 256, kInputPalette) {}

bool GLTextInput::Init() {
  GLTextEditor::Init();
  Normalize();
  return true;
}

void GLTextInput::Normalize() { NormalizeText(); }

void GLTextInput::SetText(const std::string& value, bool notify) {
  ReplaceText(value);
  Changed(notify);
}

// Does nothing without a selection, so s and e differ below and e - 1 cannot go below zero.
void GLTextInput::DeleteSelection(bool notify) {
  if (!HasSelection()) return;
  int s, e;
  GetSelectionRange(s, e);
  // Ends that a caller set inside a character widen to whole characters.
  const size_t from = utf8::BoundaryAtOrBefore(text, static_cast<size_t>(s));
  // Starting one byte before e keeps an end that is already on a boundary. In "aéb" (é is bytes 1
  // and 2), a range of 2 to 3 widens to 1 to 3 and removes the whole é; searching from e itself
  // would take the b as well.
  const size_t to =
      e >= static_cast<int>(text.size()) ? text.size() : utf8::NextBoundary(text, static_cast<size_t>(e) - 1);
  text.erase(from, to - from);
  cursorPos = selectionAnchor = selectionEnd = static_cast<int>(from);
  Changed(notify);
}

// Takes one byte, so a character of several bytes arrives over several calls and onChange fires
// for each accepted byte. The selection goes first, so that the gate judges the room left by the
// size after the deletion.
void GLTextInput::InsertChar(char c, bool notify) {
  if (readOnly) return;
  if (HasSelection()) {
    DeleteSelection(false);
    typedGate_.Reset();
  }
  maxLength = std::max(maxLength, 1);
  if (!typedGate_.Accept(static_cast<unsigned char>(c), text.size(), static_cast<size_t>(maxLength))) return;
  const int at = std::clamp(cursorPos, 0, static_cast<int>(text.size()));
  text.insert(static_cast<size_t>(at), 1, c);
  cursorPos = selectionAnchor = selectionEnd = at + 1;
  Changed(notify);
}

// Deleting the selection counts as a change even when nothing of s fits, so the result is then
// still true and listeners are told once.
bool GLTextInput::InsertText(const std::string& s, bool notify) {
  if (readOnly || s.empty()) return false;
  const bool hadSelection = HasSelection();
  DeleteSelection(false);
  maxLength = std::max(maxLength, 1);
  size_t inserted = 0;
  // The text can already be at or over the limit if a caller lowered maxLength, and then nothing
  // is inserted.
  if (text.size() < static_cast<size_t>(maxLength))
    inserted = text_editing::InsertAtCaretCapped(s, text, cursorPos, static_cast<size_t>(maxLength));
  selectionAnchor = selectionEnd = cursorPos;
  typedGate_.Reset();
  if (inserted == 0 && !hadSelection) return false;
  Changed(notify);
  return true;
}

void GLTextInput::SetCaretBlinking(bool on) {
  caretBlinks = on;
  ShowCaret();
}

// One mask character stands for each character, not each byte, so the caret and selection columns
// computed from the real text also fit the masked one.
std::string GLTextInput::DisplayText() const {
  return passwordMode ? std::string(utf8::CharCount(text), maskChar) : text;
}

void GLTextInput::MoveTo(int target, bool shift) {
  if (shift) {
    MoveCaret(target, true);
  } else {
    const int t = static_cast<int>(text_editing::ClampCaret(text, target));
    cursorPos = selectionAnchor = selectionEnd = t;
    typedGate_.Reset();
  }
}

// Without a selection the whole text is copied, and a cut then empties the field. A read-only
// field treats cut as copy. The clipboard and onClipboard get the text before anything is deleted.
void GLTextInput::CopySelection(bool cut) {
  // A password never leaves the field.
  if (passwordMode) return;
  std::string copied = text;
  const bool selection = HasSelection();
  if (selection) {
    int s, e;
    GetSelectionRange(s, e);
    copied = text.substr(static_cast<size_t>(s), static_cast<size_t>(e - s));
  }
  widgets::SetClipboardText(copied);
  InvokeTextCallbacks(onClipboard, copied);
  if (!cut || readOnly) return;
  if (selection) {
    DeleteSelection(true);
  } else if (!text.empty()) {
    text.clear();
    cursorPos = selectionAnchor = selectionEnd = 0;
    Changed(true);
  }
}

// onClipboard hears the raw clipboard text, or an empty string when reading it failed, even if the
// field is read-only. Only the text without control characters is inserted.
void GLTextInput::Paste() {
  std::string clip;
  if (!widgets::GetClipboardText(clip)) {
    InvokeTextCallbacks(onClipboard, std::string());
    return;
  }
  InvokeTextCallbacks(onClipboard, clip);
  if (readOnly) return;
  const std::string cleaned = text_editing::DropControlCharacters(clip);
  if (!cleaned.empty()) InsertText(cleaned, true);
}

// Returns true when the key is used up here. Editing and movement keys are handled before ctrl is
// looked at, so Ctrl+Left moves like Left. Alt combinations are left to others.
bool GLTextInput::EventKeyPressed(int key, bool shift, bool ctrl, bool alt) {
  if (!active || !visible || !focused || alt) return false;
  const int length = static_cast<int>(text.size());
  switch (key) {
    case SDLK_BACKSPACE:
    case SDLK_DELETE:
      if (readOnly) return true;
      typedGate_.Reset();
      if (HasSelection()) {
        DeleteSelection(true);
      } else if ((key == SDLK_BACKSPACE && cursorPos > 0) || (key == SDLK_DELETE && cursorPos < length)) {
        if (key == SDLK_BACKSPACE) {
          text_editing::BackspaceAtCaret(text, cursorPos);
        } else {
          text_editing::DeleteAtCaret(text, cursorPos);
        }
        selectionAnchor = selectionEnd = cursorPos;
        Changed(true);
      }
      ShowCaret();
      return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: InvokeTextCallbacks(onSubmit, text); return true;
    // Gives up focus and ends a drag; the text and selection stay as they are.
    case SDLK_ESCAPE:
      focused = false;
      dragSelecting = false;
      return true;
    case SDLK_HOME:
      MoveTo(0, shift);
      ShowCaret();
      return true;
    case SDLK_END:
      MoveTo(length, shift);
      ShowCaret();
      return true;
    case SDLK_LEFT:
      MoveTo(static_cast<int>(utf8::PreviousBoundary(text, static_cast<size_t>(std::clamp(cursorPos, 0, length)))),
             shift);
      ShowCaret();
      return true;
    case SDLK_RIGHT:
      MoveTo(static_cast<int>(utf8::NextBoundary(text, static_cast<size_t>(std::clamp(cursorPos, 0, length)))), shift);
      ShowCaret();
      return true;
    default: break;
  }
  if (ctrl) {
    switch (key) {
      // The caret goes to the end with the anchor at 0, so a following Shift+Left shrinks the
      // selection from the right.
      case SDLK_a:
        selectionAnchor = 0;
        cursorPos = selectionEnd = length;
        ShowCaret();
        return true;
      case SDLK_c: CopySelection(false); return true;
      case SDLK_x:
        CopySelection(true);
        ShowCaret();
        return true;
      case SDLK_v:
        Paste();
        ShowCaret();
        return true;
      default: return false;
    }
  }
  // Printable ASCII keys are claimed although nothing is inserted here; the characters themselves
  // come through EventTextInput.
  return key >= 32 && key <= 126;
}

bool GLTextInput::EventTextInput(char c) {
  if (!active || !visible || !focused) return false;
  if (readOnly) return true;
  // The cast matters where char is signed: bytes of non-ASCII characters would be negative and be
  // dropped along with the control characters.
  if (static_cast<unsigned char>(c) >= 32) {
    InsertChar(c, true);
    ShowCaret();
  }
  return true;
}

// State.

bool GLTextInput::MigrateState(nlohmann::json& state, int savedVersion) {
  if (savedVersion != 1) return GLChildWindow::MigrateState(state, savedVersion);
  if (state.is_object()) {
    const auto cursor = state.find("cursor_pos");
    const auto saved = state.find("text");
    if ((cursor == state.end() || !cursor->is_number_integer()) && saved != state.end() && saved->is_string())
      state["cursor_pos"] = saved->get_ref<const std::string&>().size();
    state["state_version"] = 2;
  }
  return true;
}

void GLTextInput::SaveWidgetState(nlohmann::json& out) {
  // A password is never written to the layout file.
  if (passwordMode) return;
  out["text"] = text;
  out["cursor_pos"] = cursorPos;
}

// Absent or wrongly typed entries leave the current values in place, and onChange is not called.
void GLTextInput::ApplyWidgetState(const nlohmann::json& state) {
  if (!state.is_object()) return;
  const auto saved = state.find("text");
  if (saved != state.end() && saved->is_string()) text = saved->get<std::string>();
  const auto cursor = state.find("cursor_pos");
  if (cursor != state.end() && cursor->is_number_integer()) {
    // The unsigned case is capped before the conversion, since a huge value could turn negative in
    // a signed type. 5000000000 becomes INT32_MAX and then the text's length in Normalize; -7
    // becomes -1 and then 0.
    const auto wide =
        cursor->is_number_unsigned()
            ? static_cast<long long>(std::min<uint64_t>(cursor->get<uint64_t>(), static_cast<uint64_t>(INT32_MAX)))
            : cursor->get<long long>();
    cursorPos = static_cast<int>(std::clamp<long long>(wide, -1, INT32_MAX));
  }
  Normalize();
  // Must follow Normalize, which may shorten the text and checks the caret for range alone, not
  // for character starts.
  cursorPos = static_cast<int>(text_editing::ClampCaret(text, cursorPos));
  selectionAnchor = selectionEnd = cursorPos;
  typedGate_.Reset();
}
