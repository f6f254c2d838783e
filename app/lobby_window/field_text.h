#pragma once
// The text rules of the lobby window's input fields: each field's byte limit,
// on top of the framework's caret edits and paste clean-up.

#include <cstddef>
#include <string>

#include "app/lobby_window/focus_field.h"
#include "framework/core/text_editing.h"

namespace palvestrine {

// The byte limit of a field's text; 0 for None. The port's limit is in digits.
size_t FieldLimit(FocusField field);

using text_editing::AppendCapped;
using text_editing::BackspaceAtCaret;
using text_editing::CleanPastedText;
using text_editing::DeleteAtCaret;
using text_editing::RemoveLastChar;
using text_editing::TypedByteGate;

// Inserts as much of `source` as fits into the chat limit at the caret; the
// bytes inserted.
size_t InsertAtCaretCapped(const std::string& source, std::string& text, int& caret);
// What the player is told when a paste did not fit the field.
std::string PasteCutText(size_t pasted, size_t kept, size_t limit);

}  // namespace palvestrine
