#pragma once
// The text rules of the lobby window's input fields: each field's byte limit,
// the clean-up of pasted text and the edits at a caret. Texts are byte
// strings, but no edit leaves a UTF-8 character cut in two: a limit takes
// whole characters only, Backspace and Delete remove whole characters.

#include <cstddef>
#include <string>

#include "app/lobby_window/lobby_tab.h"

namespace palvestrine {

// The byte limit of a field's text; 0 for None. The port's limit is in digits.
size_t FieldLimit(FocusField field);

// Tab and line breaks become one blank per run (none while the result is
// still empty); other control bytes are dropped.
std::string CleanPastedText(const std::string& text);

// Appends as much of `source` as fits into `limit` bytes, in whole characters.
void AppendCapped(const std::string& source, std::string& target, size_t limit);
// Inserts as much of `source` as fits into the chat limit at the caret (first
// clamped to the text and to a character start); the caret ends behind it.
void InsertAtCaretCapped(const std::string& source, std::string& text, int& caret);
// Removes the character at / before the caret.
void DeleteAtCaret(std::string& text, int& caret);
void BackspaceAtCaret(std::string& text, int& caret);
// Removes the last character; false when the text was empty.
bool RemoveLastChar(std::string& text);

// Typed text arrives one byte at a time. The gate lets a character's first
// byte in only when the whole character fits, and then drops the rest of a
// character whose first byte was refused.
class TypedByteGate {
 public:
  // True when `c` may be added to a text of `length` bytes under `limit`.
  bool Accept(unsigned char c, size_t length, size_t limit);
  void Reset() { dropping_ = 0; }

 private:
  size_t dropping_ = 0;
};

}  // namespace palvestrine
