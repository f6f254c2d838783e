#pragma once
// Text from outside (a server, a file) as it may be shown or logged: control
// bytes and broken UTF-8 become visible escapes, so a log echoed to a
// terminal can never carry its escape sequences.

#include <string>
#include <string_view>

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// True when the text holds a C0 control byte (below 0x20), DEL or a C1
// control character (U+0080..U+009F); `allowTab` lets TAB through.
bool HasControlCharacters(std::string_view text, bool allowTab = false);

// The text with C0 controls (but TAB, which the protocol uses between
// fields), DEL and C1 controls written as "\xNN" and "\u00NN", and each byte
// that is not part of well-formed UTF-8 as "\xNN". Everything else is
// unchanged.
std::string EscapeControlText(std::string_view text);
// The same, keeping the text's own buffer when nothing needs escaping.
std::string EscapeControlText(std::string&& text);
