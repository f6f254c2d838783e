// Field limits of the lobby window's fields.
#include "app/lobby_window/field_text.h"

namespace palvestrine {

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

void InsertAtCaretCapped(const std::string& source, std::string& text, int& caret) {
  text_editing::InsertAtCaretCapped(source, text, caret, FieldLimit(FocusField::ChatInput));
}

}  // namespace palvestrine
