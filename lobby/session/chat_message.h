#pragma once
// One line of chat or of the protocol log, as the session model keeps it.

#include <string>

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

// The local wall-clock time as "%H:%M:%S".
std::string ClockTimeText();

}  // namespace palvestrine
