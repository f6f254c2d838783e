// Arbitrary bytes as pasted text: each cleaning keeps only what its field
// may hold, and a capped insert never passes its limit nor cuts a character
// the field already held.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/core/text_editing.h"
#include "framework/core/utf8_text.h"

namespace {

// True when `text` holds a byte below 32 or 127, except those in `allowed`,
// or a C1 control character (U+0080..U+009F) when `c1` is set.
bool HoldsControl(std::string_view text, std::string_view allowed, bool c1) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 || c == 0x7F) && allowed.find(text[i]) == std::string_view::npos) return true;
    if (c1 && c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F)
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes: the field's limit and the caret.
  const size_t limit = data[0];
  int caret = static_cast<int8_t>(data[1]);
  const std::string_view pasted(reinterpret_cast<const char*>(data + 2), size - 2);

  // Only the one-line paste drops DEL; the others keep it as text.
  if (HoldsControl(text_editing::CleanPastedText(pasted), "\x7f", false)) std::abort();
  if (HoldsControl(text_editing::DropControlCharacters(pasted), "", true)) std::abort();
  const std::string lines = text_editing::SanitizeMultilinePaste(pasted);
  if (HoldsControl(lines, "\n\t\x7f", true)) std::abort();

  // A field holding the first half of a valid text takes the paste.
  std::string field(pasted.substr(0, utf8::FitPrefix(pasted, pasted.size() / 2)));
  field = text_editing::DropControlCharacters(field);
  if (field.size() > limit) field.resize(utf8::FitPrefix(field, limit));
  const std::string before = field;
  const size_t inserted = text_editing::InsertAtCaretCapped(lines, field, caret, limit);
  if (field.size() > std::max(limit, before.size()) || field.size() != before.size() + inserted) std::abort();
  if (caret < 0 || static_cast<size_t>(caret) > field.size() || static_cast<size_t>(caret) < inserted) std::abort();
  const size_t at = static_cast<size_t>(caret) - inserted;
  if (utf8::BoundaryAtOrBefore(before, at) != at ||
      field != before.substr(0, at) + lines.substr(0, inserted) + before.substr(at))
    std::abort();
  return 0;
}
