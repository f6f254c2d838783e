#pragma once
// Edits of a text field's byte string at a caret. Texts are byte strings (carets
// and limits count bytes), but no edit leaves a UTF-8 character cut in two: a
// limit takes whole characters only, Backspace and Delete remove whole
// characters.

#include <cstddef>
#include <string>
#include <string_view>

namespace text_editing {

// The caret clamped to the text and moved back to a character start.
size_t ClampCaret(std::string_view text, int caret);

// Tab and line breaks become one blank per run (none while the result is
// still empty); other control bytes are dropped.
std::string CleanPastedText(std::string_view text);

// One-line paste: control bytes (below 32 and 127) and the C1 control
// characters (U+0080..U+009F) are dropped; everything else stays.
std::string DropControlCharacters(std::string_view text);
// Multi-line paste: "\r\n" and a lone "\r" become "\n"; of the other control
// bytes only "\n" and "\t" stay, and the C1 control characters are dropped.
std::string SanitizeMultilinePaste(std::string_view text);

// Appends as much of `source` as fits into `limit` bytes, in whole characters.
void AppendCapped(std::string_view source, std::string& target, size_t limit);
// Inserts as much of `source` as fits into `limit` bytes at the caret (first
// clamped to the text and to a character start); the caret ends behind it.
// Returns the number of bytes inserted.
size_t InsertAtCaretCapped(std::string_view source, std::string& text, int& caret, size_t limit);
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

}  // namespace text_editing
