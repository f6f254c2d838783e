// Field limits of the lobby window's fields.
#include "app/lobby_window/field_text.h"

namespace palvestrine {

// Limits count bytes, so a two-byte UTF-8 character uses up two of them. Five digits let the port
// field hold up to 99999, so this limit alone does not keep the number in the port range.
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
    case FocusField::ChatInput: return 480;
    case FocusField::MapSearch: return 128;
    case FocusField::None: break;
  }
  return 0;
}

// Caps by the chat input's limit whatever the text, so pass only the chat message and its caret.
size_t InsertAtCaretCapped(const std::string& source, std::string& text, int& caret) {
  return text_editing::InsertAtCaretCapped(source, text, caret, FieldLimit(FocusField::ChatInput));
}

std::string PasteCutText(size_t pasted, size_t kept, size_t limit) {
  return "Only " + std::to_string(kept) + " of the " + std::to_string(pasted) +
         " bytes pasted were kept: this field holds at most " + std::to_string(limit) + " bytes.";
}

}  // namespace palvestrine
