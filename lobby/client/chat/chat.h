#pragma once
// The chat of one client: the history of every line shown, the channels
// joined and asked for, the private conversations, rings and mentions of the
// user's name, and the lines the player types. The channels with their
// members and lines stay in the session model, which the view reads; the
// rules that change them are here. The server's lines (chat_lines.cpp) and
// the player's commands (chat_commands.cpp) reach the rest of the client
// only through its Wiring.

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_set>

#include "lobby/client/services/client_services.h"
#include "lobby/client/services/lobby_tab.h"
#include "lobby/session/chat_history.h"
#include "lobby/session/chat_message.h"
#include "lobby/session/lobby_state.h"
#include "lobby/session/protocol.h"

namespace palvestrine {

class AutohostTalk;
class BattleRoom;

// The channels whose lines are not kept that the log names after a login.
constexpr size_t kUnkeptChannelsLogged = 100;
// The most bytes of a server's reason a notification shows.
constexpr size_t kShownNoticeBytes = 400;
// The most bytes of a chat line a ring or private message notification shows.
constexpr size_t kShownChatLineBytes = 96;

class Chat {
 public:
  // What the chat takes from the client that holds it, handed over once when
  // the client is made: the shared services, the concerns it calls and what
  // the client does with the user's own lines to the room.
  struct Wiring {
    ClientServices* services = nullptr;
    // The session's channels, current channel, unanswered lines and
    // connected and logged-in flags.
    LobbyState* session = nullptr;
    // The room, read for whether one is joined and who hosts it.
    const BattleRoom* room = nullptr;
    // Hears the lines of the room's chat, told the room's host.
    AutohostTalk* autohost = nullptr;
    // A line the user sent to the room (the launch watches them).
    std::function<void(const std::string& line)> ownRoomLine;
  };

  // The chat's history is one of the session's chat budget.
  explicit Chat(Wiring wiring);
  Chat(const Chat&) = delete;
  Chat& operator=(const Chat&) = delete;

  // --- readers --------------------------------------------------------------
  // The newest chat lines of every channel the user is in, the room and the
  // private conversations, in arrival order (the newest kHistoryLines).
  const ChatHistory& Messages() const { return messages_; }
  // The last ring notification (0 none): at most one in any 2 seconds.
  double LastRingTime() const { return lastRingTime_; }

  // --- changes --------------------------------------------------------------
  // A line the client itself shows (a room notice): into the history and
  // its channel, no mention checked.
  void Add(const ChatMessage& message);
  // The channel every login joins first.
  static constexpr const char* kHomeChannel = "main";
  // Logged in: the home channel is asked for (its JOIN goes before the
  // channel list's request), unless the player was removed from it.
  void JoinHomeAtLogin();
  // Logged in: the channels the lost session was in, and those holding lines
  // typed while it was away, are joined again; the channels whose lines are
  // not kept are named in the log again.
  void AfterLogin();
  // Another account logged in: nothing of the first's chat stays (its
  // lines, channels, conversations, waiting lines and rings).
  void Forget();
  // Every server line passes here before its handler: a member list spans
  // only CLIENTS lines that come in a row.
  void SeeServerCommand(const std::string& command);
  // The server refused the oldest unanswered line that went by `route`: the
  // refusal and the line show where it was typed, and it goes back to its
  // field.
  void RefuseOldestLine(LineRoute route, const std::string& reason);

  // --- the player's commands ------------------------------------------------
  // A typed line to the room (roomPage) or the chat target; the user's own
  // room lines go to ownRoomLine too. False (nothing sent) when blocked.
  // A line beginning "/join " joins the channel named after it and shows it
  // instead of going out as text.
  bool SendLine(const std::string& line, bool roomPage);
  // "/join NAME": the named channel ('#' optional) is chosen and joined; a
  // missing or impossible name is said in the shown chat (false).
  bool JoinTypedChannel(const std::string& typed);
  // The chat page shows that channel or conversation; a channel the user is
  // not in is joined (JOIN, confirmed by the server's JOIN).
  void SelectTarget(const std::string& target);

  // --- the server's lines ---------------------------------------------------
  void HandleJoin(const ProtocolLine& line);
  void HandleChannels(const ProtocolLine& line);
  // One channel of the server's channel list (not joined by it).
  void HandleChannel(const ProtocolLine& line);
  void HandleJoinFailed(const ProtocolLine& line);
  void HandleClients(const ProtocolLine& line);
  void HandleJoined(const ProtocolLine& line);
  void HandleLeft(const ProtocolLine& line);
  void HandleSaid(const ProtocolLine& line);
  void HandleSaidEx(const ProtocolLine& line);
  void HandleSaidPrivate(const ProtocolLine& line);
  void HandleSaidPrivateEx(const ProtocolLine& line);
  void HandleRing(const ProtocolLine& line);
  void HandleSaidBattle(const ProtocolLine& line);
  void HandleSaidBattleEx(const ProtocolLine& line);
  // The server's echo of the user's own private line.
  void HandleSayPrivate(const ProtocolLine& line);
  // The server's notice to a channel; "You are muted" refuses the user's
  // oldest unanswered line to it (to the room, from the room's channel).
  void HandleChannelMessage(const ProtocolLine& line);
  // A moderator removed the user from a channel (by whom, why).
  void HandleForceLeaveChannel(const ProtocolLine& line);
  // The user logged off: an open conversation with the user says so.
  void UserLeft(const std::string& name);

 private:
  // Add, then the mention of the user's name checked.
  void Record(const ChatMessage& message);
  void CheckRingMention(const ChatMessage& message);
  // A line of a private conversation; `notify`: one from the other user,
  // which flashes and chimes unless it is on screen; `sentHere`: the
  // player's own line, just sent, whose conversation the Chat page shows.
  void AddPrivateMessage(const ChatMessage& message, bool notify, bool sentHere = false);
  // Ring notifications share one clock: at most one in any 2 seconds.
  bool TakeRingSlot();
  // Asks once to join the channel.
  void JoinChannel(LobbyChannel& channel);
  // The one rule of which channels a login (a reconnect too) joins: the home
  // channel and those the lost session was in or holds typed lines for;
  // never one a moderator removed the player from (only "/join" does), nor
  // a room's channel, which comes with its room.
  bool LoginJoins(const std::string& name) const;
  // Sends the line to a joined channel and remembers it until the server
  // echoes or refuses it.
  void SayInChannel(const std::string& channel, const std::string& line);
  // Sends a typed line by its route and remembers it until the server
  // echoes or refuses it.
  void SendTyped(UnansweredLine typed);
  // The server echoed the user's own line `text` sent by `route` to
  // `channel`: it and every line sent before it are answered.
  void AnswerOwnLine(LineRoute route, const std::string& channel, const std::string& text);
  // The server did not pass on the user's muted line to a channel or the
  // room (the room's channel): true when one of its lines was waiting.
  bool RefuseMutedLine(const std::string& channel, const std::string& why);
  // The server did not pass on a typed line: said where it was typed, and
  // the line goes back to its field.
  void RefuseLine(const UnansweredLine& refused, const std::string& why);
  // A private line to a user the server does not list: said in the
  // conversation, and nothing goes out.
  bool RefuseOfflineLine(const std::string& target, const std::string& user);
  // A line to `channel` is kept: the user is in it or asked to join it, has
  // it on screen, or it is the joined room's. Other lines make no
  // conversation; the log names each such channel once.
  bool KeepsLinesOf(const std::string& channel);
  // The channel as the server names it, null past kMaxChannels (logged once);
  // one the player is in or asked to join (`joined`) has the room of
  // kMaxJoinedChannels more.
  LobbyChannel* ServerChannel(const std::string& name, bool joined = false);
  // Members were left out of a channel's list for the bounds: said once a login.
  void MembersLeftOut();
  void HandleChannelChat(const ProtocolLine& line, bool action);
  void HandlePrivateChat(const ProtocolLine& line, bool action);
  void HandleBattleChat(const ProtocolLine& line, bool action);

  Wiring wiring_;
  ChatHistory messages_;
  // The channels named in the log as not kept since the login, at most
  // kUnkeptChannelsLogged; past them one line says the rest are not named.
  std::unordered_set<std::string> unkeptLogged_;
  bool unkeptPastLogged_ = false;
  bool channelCapLogged_ = false;
  bool memberCapLogged_ = false;
  bool joinedCapLogged_ = false;
  double lastRingTime_ = 0.0;
  // The channel of the CLIENTS lines being received in a row.
  std::string clientsListChannel_;
  // The channels a login asked for and the server has not answered yet.
  std::unordered_set<std::string> askedJoins_;
};

// The user of a private chat target ("pm:" and at least one more byte);
// "" for any other target.
std::string StripPmPrefix(const std::string& target);
// A private chat target or channel.
inline bool IsPrivateTarget(const std::string& target) { return !StripPmPrefix(target).empty(); }

}  // namespace palvestrine
