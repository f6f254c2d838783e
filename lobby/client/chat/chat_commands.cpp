// What the player sends and selects: the typed line to a channel, the room
// or a user, "/join", the chat target, and the channels joined again after
// a login.

#include <utility>

#include "framework/core/ascii_text.h"
#include "lobby/client/chat/chat.h"
#include "lobby/client/room/battle_room.h"
#include "lobby/session/chat_rules.h"
#include "lobby/session/lobby_helpers.h"

using namespace palvestrine;

void Chat::AfterLogin() {
  unkeptLogged_.clear();
  unkeptPastLogged_ = false;
  channelCapLogged_ = false;
  memberCapLogged_ = false;
  joinedCapLogged_ = false;
  // The home channel went first (JoinHomeAtLogin).
  for (LobbyChannel& channel : wiring_.session->channels)
    if (channel.name != kHomeChannel && LoginJoins(channel.name)) JoinChannel(channel);
}

bool Chat::LoginJoins(const std::string& name) const {
  // A battle room's channel comes with its room (whose own rejoin asks for
  // it), never by a JOIN: a room left stays left.
  if (IsBattleChatChannel(name)) return false;
  const LobbyChannel* channel = wiring_.session->FindChannel(name);
  if (channel && channel->removed) return false;
  return name == kHomeChannel || (channel && (channel->rejoin || !channel->waitingLines.empty()));
}

void Chat::JoinHomeAtLogin() {
  if (!LoginJoins(kHomeChannel)) {
    wiring_.services->Log(std::string("not joining #") + kHomeChannel + ": you were removed from it; type /join " +
                          kHomeChannel + " to join it again");
    return;
  }
  // The server's answer lists it, whatever the server named or put the
  // player in before it answers.
  askedJoins_.insert(kHomeChannel);
  wiring_.services->Send(BuildJoinCommand(kHomeChannel));
}

void Chat::SelectTarget(const std::string& target) {
  if (target.empty() || target == "pm:" + wiring_.services->OwnName()) return;
  LobbyState& session = *wiring_.session;
  session.currentChannel = target;
  LobbyChannel& channel = session.FindOrAddChannel(target);
  channel.opened = true;
  // A channel the user was removed from is joined again only by "/join".
  if (session.loggedIn && IsListedChatChannel(target) && !channel.removed) JoinChannel(channel);
  wiring_.services->ShowPage(LobbyTab::Chat);
}

void Chat::JoinChannel(LobbyChannel& channel) {
  if (channel.joined || channel.joinAsked) return;
  channel.joinAsked = true;
  wiring_.services->Send(BuildJoinCommand(channel.name));
}

void Chat::SayInChannel(const std::string& channel, const std::string& line) {
  SendTyped(UnansweredLine{channel, line, LineRoute::Channel});
}

void Chat::SendTyped(UnansweredLine typed) {
  std::string command;
  switch (typed.route) {
    case LineRoute::Channel: command = BuildSayCommand(typed.channel, typed.text); break;
    case LineRoute::Room: command = BuildSayBattleCommand(typed.text); break;
    case LineRoute::Private: command = BuildSayPrivateCommand(StripPmPrefix(typed.channel), typed.text); break;
  }
  wiring_.services->Send(command);
  // A line that cannot go out (a line break in it) gets no answer.
  if (command.empty()) return;
  std::deque<UnansweredLine>& unanswered = wiring_.session->unansweredLines;
  unanswered.push_back(std::move(typed));
  while (unanswered.size() > kUnansweredLines) unanswered.pop_front();
}

bool Chat::JoinTypedChannel(const std::string& typed) {
  std::string name = AsciiTrim(typed);
  if (StartsWith(name, "#")) name.erase(0, 1);
  std::string problem;
  if (name.empty()) {
    problem = "cannot join: no channel name after /join";
  } else if (const size_t blank = name.find_first_of(" \t"); blank != std::string::npos) {
    // What follows the name may be the channel's key: it is never shown.
    problem = "cannot join \"" + name.substr(0, blank) +
              "\": /join takes a channel name alone (what follows it is not shown, as it may be a key)";
  } else if (!IsListedChatChannel(name)) {
    problem = "cannot join \"" + name + "\": not a channel name";
  }
  if (!problem.empty()) {
    wiring_.services->Log(problem);
    // Beside the typed line, which stays for the player to mend.
    LobbyState& session = *wiring_.session;
    const std::string shown = session.currentChannel.empty() ? "main" : session.currentChannel;
    session.AppendChatMessage(ChatMessage{shown, "system", problem, true, ClockTimeText()});
    return false;
  }
  wiring_.services->Log("joining #" + name);
  if (LobbyChannel* channel = wiring_.session->FindChannel(name)) channel->removed = false;
  SelectTarget(name);
  return true;
}

bool Chat::SendLine(const std::string& line, bool roomPage) {
  LobbyState& session = *wiring_.session;
  if (!session.connected || !session.loggedIn) {
    wiring_.services->Log("chat blocked: lobby is reconnecting");
    return false;
  }
  // Only a leading "/join " makes a command; any other line is chat text.
  if (line == "/join" || StartsWith(line, "/join ")) return JoinTypedChannel(line.substr(5));
  if (roomPage && wiring_.room->JoinedBattleId() < 0) {
    wiring_.services->Log("room chat blocked: not joined to a battle room yet");
    return false;
  }
  // A room lost with the connection is the room's until it is joined again:
  // its line waits in the field.
  if (roomPage && wiring_.room->RejoinPending()) {
    wiring_.services->Log("room chat blocked: the room is not joined again yet");
    return false;
  }

  std::string target = roomPage ? "battle" : session.currentChannel;
  if (target.empty()) target = "main";
  if (const std::string user = StripPmPrefix(target); !user.empty() && !session.FindUser(user))
    return RefuseOfflineLine(target, user);
  LobbyChannel& channel = session.FindOrAddChannel(target);
  if (!roomPage && channel.removed && !channel.joined) {
    // A moderator's removal stands until the player joins again.
    const std::string why =
        "not sent: you were removed from #" + target + "; type /join " + target + " to join it again";
    wiring_.services->Log("chat line to #" + target + " " + why);
    session.AppendChatMessage(ChatMessage{target, "system", why, true, ClockTimeText()});
    return false;
  }
  if (const std::string user = StripPmPrefix(target); !user.empty()) {
    SendTyped(UnansweredLine{target, line, LineRoute::Private});
    AddPrivateMessage(ChatMessage{target, wiring_.services->OwnName(), line, false, ClockTimeText()}, false, true);
  } else if (roomPage) {
    SendTyped(UnansweredLine{"battle", line, LineRoute::Room, wiring_.room->ChatRoomSerial()});
  } else if (!channel.joined && IsListedChatChannel(target)) {
    // The server refuses a line to a channel the user is not in: it waits
    // for the JOIN's confirmation.
    channel.waitingLines.push_back(line);
    JoinChannel(channel);
  } else {
    SayInChannel(target, line);
  }
  if (roomPage) wiring_.ownRoomLine(line);
  return true;
}

bool Chat::RefuseOfflineLine(const std::string& target, const std::string& user) {
  // The server drops a private line to a user who is not logged in, without
  // a word: the line stays in the field.
  const std::string why = user + " is offline: the line was not sent";
  wiring_.services->Log("private line to " + user + " not sent: " + user + " is offline");
  LobbyState& session = *wiring_.session;
  session.AppendChatMessage(ChatMessage{target, "system", why, true, ClockTimeText()});
  return false;
}
