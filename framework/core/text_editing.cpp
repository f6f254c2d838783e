// Caret edits, limits and paste clean-up of text fields, in whole characters.
#include "framework/core/text_editing.h"

#include <algorithm>

#include "framework/core/utf8_text.h"

namespace text_editing {

size_t ClampCaret(std::string_view text, int caret) {
  const size_t at = static_cast<size_t>(std::clamp(caret, 0, static_cast<int>(text.size())));
  // A caret inside a two-byte character, say at 1 in "é", moves back to 0.
  return utf8::BoundaryAtOrBefore(text, at);
}

std::string CleanPastedText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inBreak = false;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\t' || c == '\n' || c == '\r') {
      // Only the first break of a run adds a blank, so "a\r\n\tb" becomes "a b"; a run before any
      // kept character adds none.
      if (!inBreak && !out.empty()) out.push_back(' ');
      inBreak = true;
      continue;
    }
    inBreak = false;
    if (c < 32) continue;
    out.push_back(ch);
  }
  return out;
}

namespace {
// The length of a C1 control character (U+0080..U+009F, "\xC2\x80".."\xC2\x9F")
// at `i`, else 0.
size_t C1ControlAt(std::string_view text, size_t i) {
  if (i + 1 >= text.size() || static_cast<unsigned char>(text[i]) != 0xC2) return 0;
  const auto next = static_cast<unsigned char>(text[i + 1]);
  return next >= 0x80 && next <= 0x9F ? 2 : 0;
}

// Appends a kept byte; a lead byte left at the end of `out` by a dropped
// control byte must not make a C1 control character with it.
void PushKept(std::string& out, char ch) {
  out.push_back(ch);
  // For the bytes C2 01 85 the 01 is dropped, which would leave C2 85, a C1 control, in the
  // result. Checking the last two bytes after each push removes both.
  if (out.size() >= 2 && C1ControlAt(out, out.size() - 2)) out.resize(out.size() - 2);
}
}  // namespace

std::string DropControlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 32 || c == 127) continue;
    if (const size_t n = C1ControlAt(text, i)) {
      // The loop's own ++i steps over the remaining byte.
      i += n - 1;
      continue;
    }
    PushKept(out, text[i]);
  }
  return out;
}

std::string SanitizeMultilinePaste(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
      out.push_back('\n');
      // Skips the "\n" of a "\r\n" pair, which would otherwise give a second line break.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      continue;
    }
    if (c < 32 && c != '\n' && c != '\t') continue;
    if (const size_t n = C1ControlAt(text, i)) {
      i += n - 1;
      continue;
    }
    PushKept(out, text[i]);
  }
  return out;
}

void AppendCapped(std::string_view source, std::string& target, size_t limit) {
  // Also guards the subtraction below: the sizes are unsigned, so a target already over the limit
  // would wrap to a huge room.
  if (target.size() >= limit) return;
  target.append(source.substr(0, utf8::FitPrefix(source, limit - target.size())));
}

size_t InsertAtCaretCapped(std::string_view source, std::string& text, int& caret, size_t limit) {
  const size_t at = ClampCaret(text, caret);
  const size_t room = text.size() >= limit ? 0 : limit - text.size();
  // FitPrefix rounds down to a whole character: with 1 byte of room, "é" (2 bytes) inserts nothing
  // and the caret stays at its clamped place.
  const size_t n = utf8::FitPrefix(source, room);
  text.insert(at, source.substr(0, n));
  caret = static_cast<int>(at + n);
  return n;
}

void DeleteAtCaret(std::string& text, int& caret) {
  const size_t at = ClampCaret(text, caret);
  caret = static_cast<int>(at);
  // At the end of the text there is nothing to delete, but the caret has already been corrected.
  if (at >= text.size()) return;
  text.erase(at, utf8::NextBoundary(text, at) - at);
}

void BackspaceAtCaret(std::string& text, int& caret) {
  const size_t at = ClampCaret(text, caret);
  // At the start of the text this equals the caret, so the erase below removes nothing.
  const size_t start = utf8::PreviousBoundary(text, at);
  text.erase(start, at - start);
  caret = static_cast<int>(start);
}

bool RemoveLastChar(std::string& text) {
  if (text.empty()) return false;
  text.erase(utf8::PreviousBoundary(text, text.size()));
  return true;
}

// Decides on the lead byte for the whole character. At length 9 under a limit of 10, C3 needs 2
// bytes and is refused with dropping_ set to 1; the A9 after it is then swallowed and the count is
// back at 0. At length 8 both bytes pass, since a continuation byte outside a drop counts as one
// byte.
bool TypedByteGate::Accept(unsigned char c, size_t length, size_t limit) {
  if (utf8::IsContinuation(c) && dropping_ > 0) {
    --dropping_;
    return false;
  }
  // A byte that starts a new character ends a pending drop, so a refused character that was cut
  // short cannot swallow what follows it.
  dropping_ = 0;
  const size_t need = utf8::SequenceLength(c);
  if (length + need <= limit) return true;
  dropping_ = need - 1;
  return false;
}

}  // namespace text_editing
