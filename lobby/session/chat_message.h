#pragma once
// One line of chat or of the protocol log, as the session model keeps it.

#include <cstddef>
#include <string>
#include <string_view>

namespace palvestrine {

struct ChatMessage {
  // A channel name, "battle" for the joined room, "pm:" + user for a private
  // conversation, or "server" for the protocol log.
  std::string channel;
  // A user name; "system" for room notices; "server" or "client" in the log.
  std::string author;
  std::string text;
  // A received protocol line or a notice drawn from one.
  bool fromServer = false;
  // Local wall-clock time when recorded, "%H:%M:%S".
  std::string time;
};

// A line as a history keeps it: its texts lie in the history's blocks
// (text_blocks.h) and stay valid while the line is in the history.
struct ChatLine {
  std::string_view channel;
  std::string_view author;
  std::string_view text;
  bool fromServer = false;
  std::string_view time;
};

// The local wall-clock time as "%H:%M:%S".
std::string ClockTimeText();

// The most bytes of one line's text that a history keeps: far more than a
// player types (480) or a server's usual line, while a server's line may be
// a megabyte.
inline constexpr size_t kChatLineBytes = 2048;

// The text whole when it fits kChatLineBytes; otherwise its beginning (never
// cut inside a UTF-8 character) followed by a note that says it was cut and
// how long it was, at most kChatLineBytes in all. A cut text is kept as it is.
// `wholeBytes` is the length of the text of which `text` is the beginning
// (the connection keeps only the beginning of a long line).
std::string CapLineText(std::string_view text, size_t wholeBytes);
inline std::string CapLineText(std::string_view text) { return CapLineText(text, text.size()); }

}  // namespace palvestrine
