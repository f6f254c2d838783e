/*
 * Walks text one UTF-8 sequence at a time to validate it, to look for control characters and to
 * rewrite them as visible escapes. The public scans share the same decoder, and a length of 0 from
 * it means the byte at the current position is bad: validation stops there, while the other two
 * step over that one byte and try again from the next. No state is kept between calls.
 */
#include "framework/core/printable_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// The length of the well-formed UTF-8 sequence at `i` and its code point;
// 0 when the bytes there are not one.
size_t DecodeUtf8(std::string_view text, size_t i, uint32_t& code) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  size_t length = 0;
  uint32_t min = 0;
  // C0 and C1 are left out because they could only start overlong forms, and leads above F4 would
  // exceed U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
    min = 0x10000;
  } else {
    return 0;
  }
  // Must come before the loop below, which reads the continuation bytes unchecked.
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3Fu);
  }
  // Catches what the lead byte alone cannot: E0 80 80 decodes to 0, below 0x800, and F4 90 80 80
  // to 0x110000.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool IsControl(uint32_t code, bool allowTab) {
  if (allowTab && code == '\t') return false;
  return code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F);
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  uint32_t code = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t length = DecodeUtf8(text, i, code);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool HasControlCharacters(std::string_view text, bool allowTab) {
  uint32_t code = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t length = DecodeUtf8(text, i, code);
    if (length == 0) {
      ++i;  // a broken byte is no control character
      continue;
    }
    if (IsControl(code, allowTab)) return true;
    i += length;
  }
  return false;
}

std::string EscapeControlText(std::string&& text) {
  // Printable ASCII and TAB, by far the most common text, stay as they are.
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 0x20 && u < 0x7F) || u == '\t';
  });
  if (plain) return std::move(text);
  return EscapeControlText(std::string_view(text));
}

std::string EscapeControlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char escape[8];
  uint32_t code = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t length = DecodeUtf8(text, i, code);
    if (length == 0) {
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[i]));
      out += escape;
      ++i;
      continue;
    }
    if (IsControl(code, true)) {
      std::snprintf(escape, sizeof escape, code < 0x80 ? "\\x%02X" : "\\u%04X", static_cast<unsigned>(code));
      out += escape;
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}
