// Field limits, paste clean-up and caret edits of the lobby window's fields.
#include "app/lobby_window/field_text.h"

#include <algorithm>

#include "framework/core/utf8_text.h"

namespace palvestrine {

namespace {
constexpr size_t kChatLimit = 480;

size_t ClampCaret(const std::string& text, int caret) {
  const size_t at = static_cast<size_t>(std::clamp(caret, 0, static_cast<int>(text.size())));
  return utf8::BoundaryAtOrBefore(text, at);
}
}  // namespace

size_t FieldLimit(FocusField field) {
  switch (field) {
    case FocusField::ServerAddress: return 180;
    case FocusField::Host: return 128;
    case FocusField::Port: return 5;
    case FocusField::Username: return 64;
    case FocusField::Password: return 256;
    case FocusField::Email: return 160;
    case FocusField::VerificationCode: return 64;
    case FocusField::TopButtons: return 320;
    case FocusField::ChatInput: return kChatLimit;
    case FocusField::MapSearch: return 128;
    case FocusField::None: break;
  }
  return 0;
}

std::string CleanPastedText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool inBreak = false;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\t' || c == '\n' || c == '\r') {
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

void AppendCapped(const std::string& source, std::string& target, size_t limit) {
  if (target.size() >= limit) return;
  target.append(source, 0, utf8::FitPrefix(source, limit - target.size()));
}

void InsertAtCaretCapped(const std::string& source, std::string& text, int& caret) {
  const size_t at = ClampCaret(text, caret);
  const size_t room = text.size() >= kChatLimit ? 0 : kChatLimit - text.size();
  const size_t n = utf8::FitPrefix(source, room);
  text.insert(at, source, 0, n);
  caret = static_cast<int>(at + n);
}

void DeleteAtCaret(std::string& text, int& caret) {
  const size_t at = ClampCaret(text, caret);
  caret = static_cast<int>(at);
  if (at >= text.size()) return;
  text.erase(at, utf8::NextBoundary(text, at) - at);
}

void BackspaceAtCaret(std::string& text, int& caret) {
  const size_t at = ClampCaret(text, caret);
  const size_t start = utf8::PreviousBoundary(text, at);
  text.erase(start, at - start);
  caret = static_cast<int>(start);
}

bool RemoveLastChar(std::string& text) {
  if (text.empty()) return false;
  text.erase(utf8::PreviousBoundary(text, text.size()));
  return true;
}

bool TypedByteGate::Accept(unsigned char c, size_t length, size_t limit) {
  if (utf8::IsContinuation(c) && dropping_ > 0) {
    --dropping_;
    return false;
  }
  dropping_ = 0;
  const size_t need = utf8::SequenceLength(c);
  if (length + need <= limit) return true;
  dropping_ = need - 1;
  return false;
}

}  // namespace palvestrine
