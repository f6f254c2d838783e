#pragma once
// Every command word the lobby server sends, one row each: which of the
// client's concerns handles it (or why the line is only logged), the form of
// its line, the tables it adds to with the bounds that hold them, what one
// line costs and what the player sees. The dispatcher's tables
// (dispatch.cpp) must agree with it both ways; its floods are generated from
// it.

#include <string_view>
#include <vector>

namespace palvestrine {

// The owner of a line's handler; Logged: the line only reaches the protocol
// log (and the Log page) and changes nothing else.
enum class ServerLineConcern { Client, Listing, Room, Account, Chat, Rejoin, Logged };

std::string_view ConcernName(ServerLineConcern concern);

struct ServerCommand {
  const char* word;
  ServerLineConcern concern;
  // The words after the command as the server sends them. Fields:
  // <name> a word that names (at most kMaxNameBytes), <n> a number, <room>
  // the joined room's id, <word> another word (at most kMaxUserInfoBytes),
  // <title> a battle's text (at most kMaxBattleTextBytes), <tag> a script
  // tag key=value (kMaxScriptTagKeyBytes, kMaxScriptTagValueBytes), <text> a
  // free text to the line's end (kChatLineBytes kept). Anything else stands
  // as it is; a TAB parts the fields of a battle's texts.
  const char* form;
  // What the handler does, or why the line is only logged.
  const char* handling;
  // The tables a line adds to, each with its bounds (count and bytes) and
  // the constants that hold them; "none" when it adds to none.
  const char* tables;
  // Why a line costs the same however many came before it.
  const char* cost;
  // What the player sees.
  const char* shown;
};

// Every row, each word once.
const std::vector<ServerCommand>& ServerCommands();

// The row of `word` (compared exactly), or nullptr.
const ServerCommand* FindServerCommand(std::string_view word);

}  // namespace palvestrine
