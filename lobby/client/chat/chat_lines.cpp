// What the server says about channels and chat: the channel list, joining
// and the members, channel, room and private lines, rings, and the answers
// to the user's own channel lines.

#include <algorithm>
#include <string>
#include <utility>

#include "framework/core/ascii_text.h"
#include "lobby/client/autohost/autohost_talk.h"
#include "lobby/client/chat/chat.h"
#include "lobby/client/room/battle_room.h"
#include "lobby/session/chat_rules.h"
#include "lobby/session/field_bounds.h"
#include "lobby/session/server_line.h"

using namespace palvestrine;

namespace {

ChatMessage MakeMessage(const std::string& channel, const std::string& author, const std::string& text, bool action) {
  return ChatMessage{channel, author, action ? "* " + text : text, false, ClockTimeText()};
}

ChatMessage SystemLine(const std::string& channel, const std::string& text) {
  return ChatMessage{channel, "system", text, true, ClockTimeText()};
}

}  // namespace

void Chat::SeeServerCommand(const std::string& command) {
  if (command != "CLIENTS") clientsListChannel_.clear();
}

LobbyChannel* Chat::ServerChannel(const std::string& name, bool joined) {
  LobbyChannel* channel = wiring_.session->FindOrAddServerChannel(name, joined);
  if (channel) return channel;
  if (!joined && !std::exchange(channelCapLogged_, true)) {
    wiring_.services->Log("the server names more than " + std::to_string(kMaxChannels) +
                          " channels; the others are not listed");
  }
  if (joined && !std::exchange(joinedCapLogged_, true)) {
    wiring_.services->Log("the server puts this client in more than " + std::to_string(kMaxJoinedChannels) +
                          " channels beside the ones it names; #" + name + " and the others are not listed");
  }
  return nullptr;
}

void Chat::HandleJoin(const ProtocolLine& line) {
  // Asked for or not, the player is in it: it counts beside the channels the
  // server merely names, and one the player asked for always counts.
  LobbyChannel* joined = askedJoins_.erase(line.args[0]) ? &wiring_.session->FindOrAddChannel(line.args[0])
                                                         : ServerChannel(line.args[0], true);
  if (!joined) return;
  LobbyChannel& channel = *joined;
  channel.joined = true;
  channel.joinAsked = false;
  channel.rejoin = false;
  if (wiring_.session->currentChannel.empty()) wiring_.session->currentChannel = line.args[0];
  for (const std::string& waiting : std::exchange(channel.waitingLines, {})) SayInChannel(channel.name, waiting);
}

void Chat::HandleJoinFailed(const ProtocolLine& line) {
  const std::string reason = TextAfterWords(line);
  LobbyState& session = *wiring_.session;
  LobbyChannel* refused = ServerChannel(line.args[0], true);
  if (!refused) return;
  LobbyChannel& channel = *refused;
  channel.joinAsked = false;
  channel.rejoin = false;
  wiring_.services->Log("join channel " + channel.name + " failed: " + reason);
  // The refusal shows in the channel beside the lines that were not sent.
  const std::string why = "cannot join #" + channel.name + ": " + (reason.empty() ? "no reason given" : reason);
  session.AppendChatMessage(SystemLine(channel.name, why));
  for (const std::string& waiting : std::exchange(channel.waitingLines, {}))
    session.AppendChatMessage(SystemLine(channel.name, "not sent: " + waiting));
}

void Chat::HandleChannel(const ProtocolLine& line) { ServerChannel(line.args[0]); }

void Chat::HandleChannels(const ProtocolLine& line) {
  for (const std::string& channel : line.args) ServerChannel(channel);
}

void Chat::HandleClients(const ProtocolLine& line) {
  const std::string& channel = line.args[0];
  // A long member list comes as several CLIENTS lines in a row: the first
  // replaces the list, the ones that follow add to it.
  LobbyChannel* listed = ServerChannel(channel);
  if (!listed) return;
  if (clientsListChannel_ != channel) {
    wiring_.session->ClearChannelMembers(*listed);
    clientsListChannel_ = channel;
  }
  if (wiring_.session->AddChannelMembers(*listed, line.args, 1) > 0) MembersLeftOut();
}

void Chat::HandleJoined(const ProtocolLine& line) {
  if (ServerChannel(line.args[0]) && !wiring_.session->AddChannelMember(line.args[0], line.args[1])) MembersLeftOut();
}

void Chat::MembersLeftOut() {
  if (std::exchange(memberCapLogged_, true)) return;
  wiring_.services->Log("the server names more channel members than " + std::to_string(kMaxChannelMembers) +
                        " in a channel or " + std::to_string(kMaxChannelMemberships) +
                        " in every channel together; the others are not listed");
}

void Chat::HandleLeft(const ProtocolLine& line) {
  wiring_.session->RemoveChannelMember(line.args[0], line.args[1]);
  if (!wiring_.services->IsSelf(line.args[1])) return;
  // The user is out of the channel: a later login does not join it again.
  if (LobbyChannel* channel = wiring_.session->FindChannel(line.args[0])) {
    channel->joined = false;
    channel->joinAsked = false;
    channel->rejoin = false;
  }
}

void Chat::AnswerOwnLine(LineRoute route, const std::string& channel, const std::string& text) {
  std::deque<UnansweredLine>& unanswered = wiring_.session->unansweredLines;
  const auto sameWay = [&](const UnansweredLine& sent) { return sent.route == route && sent.channel == channel; };
  // The echo of this very text, else (a server that reworded it) the way's
  // oldest.
  auto it = std::find_if(unanswered.begin(), unanswered.end(),
                         [&](const UnansweredLine& sent) { return sameWay(sent) && sent.text == text; });
  if (it == unanswered.end()) it = std::find_if(unanswered.begin(), unanswered.end(), sameWay);
  // The server answers in order: lines sent before this one were answered.
  if (it != unanswered.end()) unanswered.erase(unanswered.begin(), it + 1);
}

void Chat::RefuseOldestLine(LineRoute route, const std::string& reason) {
  const std::string why = reason.empty() ? "no reason given" : reason;
  LobbyState& session = *wiring_.session;
  std::deque<UnansweredLine>& unanswered = session.unansweredLines;
  const auto oldest = std::find_if(unanswered.begin(), unanswered.end(),
                                   [&](const UnansweredLine& sent) { return sent.route == route; });
  if (oldest == unanswered.end()) {
    wiring_.services->Log("chat line refused: " + why);
    const std::string channel = session.currentChannel.empty() ? "main" : session.currentChannel;
    session.AppendChatMessage(SystemLine(channel, "a line was refused: " + why));
    return;
  }
  const UnansweredLine refused = std::move(*oldest);
  unanswered.erase(oldest);
  RefuseLine(refused, why);
  // The user is not in the channel after all: the next line joins it first.
  if (route == LineRoute::Channel && AsciiLower(why).find("not present") != std::string::npos) {
    LobbyChannel& channel = session.FindOrAddChannel(refused.channel);
    channel.joined = false;
    channel.joinAsked = false;
  }
}

void Chat::RefuseLine(const UnansweredLine& refused, const std::string& why) {
  LobbyState& session = *wiring_.session;
  // Where the line was typed, as the player knows it.
  std::string where;
  bool onScreen = false;
  switch (refused.route) {
    case LineRoute::Channel:
      where = "#" + refused.channel;
      onScreen = wiring_.services->ShownPage() == LobbyTab::Chat && session.currentChannel == refused.channel;
      break;
    case LineRoute::Room:
      where = "the room";
      onScreen = wiring_.services->ShownPage() == LobbyTab::Room && wiring_.room->ChatRoomSerial() == refused.room;
      break;
    case LineRoute::Private:
      where = StripPmPrefix(refused.channel);
      onScreen = wiring_.services->ShownPage() == LobbyTab::Chat && session.currentChannel == refused.channel;
      break;
  }
  wiring_.services->Log("chat line to " + where + " refused: " + why);
  // Beside the line, which goes back to its field for the player to send
  // again.
  const std::string said =
      refused.route == LineRoute::Private ? "refused in the conversation with " + where : "refused in " + where;
  session.AppendChatMessage(SystemLine(refused.channel, said + ": " + why));
  session.AppendChatMessage(SystemLine(refused.channel, "not sent: " + refused.text));
  wiring_.services->Post(LineRefusedNotice(refused.channel, refused.text, refused.room));
  if (!onScreen)
    wiring_.services->Notify(2, "Line not sent", where + ": " + std::string(CutField(why, kShownNoticeBytes)));
}

bool Chat::RefuseMutedLine(const std::string& channel, const std::string& why) {
  // The room's lines go to its channel: its notice answers them.
  const int room = wiring_.room->HeardRoomId();
  const bool roomChannel = room >= 0 && channel == "__battle__" + std::to_string(room);
  const LineRoute route = roomChannel ? LineRoute::Room : LineRoute::Channel;
  const std::string sentTo = roomChannel ? std::string("battle") : channel;
  std::deque<UnansweredLine>& unanswered = wiring_.session->unansweredLines;
  const auto it = std::find_if(unanswered.begin(), unanswered.end(), [&](const UnansweredLine& sent) {
    return sent.route == route && sent.channel == sentTo;
  });
  if (it == unanswered.end()) return false;
  const UnansweredLine refused = std::move(*it);
  unanswered.erase(it);
  RefuseLine(refused, why);
  return true;
}

void Chat::HandleChannelMessage(const ProtocolLine& line) {
  const std::string& name = line.args[0];
  LobbyState& session = *wiring_.session;
  const LobbyChannel* known = session.FindChannel(name);
  // The server's word on a removal comes once the user is out of the channel.
  if (!(known && known->removed) && !KeepsLinesOf(name)) return;
  const std::string text = TextAfterWords(line);
  if (IsOwnMuteNotice(text) && RefuseMutedLine(name, text)) return;
  const ChatMessage notice{name, "server", text, true, ClockTimeText()};
  Add(notice);
  if (IsBattleChatChannel(name)) {
    ChatMessage roomLine = notice;
    roomLine.channel = "battle";
    session.AppendChatMessage(roomLine);
  }
}

void Chat::HandleForceLeaveChannel(const ProtocolLine& line) {
  const std::string& name = line.args[0];
  const std::string& by = line.args[1];
  LobbyState& session = *wiring_.session;
  LobbyChannel* channel = session.FindChannel(name);
  // A room's channel goes with its room, which the server ends on its own.
  if (!channel || !IsListedChatChannel(name) || !(channel->joined || channel->joinAsked || channel->rejoin)) {
    wiring_.services->Log("removed from #" + name + " by " + by + ", which this client is not in");
    return;
  }
  // Left for good: neither the next line nor the next login joins it again.
  channel->joined = false;
  channel->joinAsked = false;
  channel->rejoin = false;
  channel->removed = true;
  const std::string reason = TextAfterWords(line);
  const std::string said =
      CapLineText("You were removed from #" + name + " by " + by + (reason.empty() ? std::string() : ": " + reason) +
                  ". Type /join " + name + " to join it again.");
  wiring_.services->Log(said);
  session.AppendChatMessage(SystemLine(name, said));
  for (const std::string& waiting : std::exchange(channel->waitingLines, {}))
    session.AppendChatMessage(SystemLine(name, "not sent: " + waiting));
  const bool onScreen = wiring_.services->ShownPage() == LobbyTab::Chat && session.currentChannel == name;
  if (!onScreen) wiring_.services->Notify(2, "Removed from #" + name, std::string(CutField(said, kShownNoticeBytes)));
}

void Chat::UserLeft(const std::string& name) {
  LobbyState& session = *wiring_.session;
  if (!session.FindChannel("pm:" + name)) return;
  session.AppendChatMessage(SystemLine("pm:" + name, name + " is offline"));
}

bool Chat::KeepsLinesOf(const std::string& channel) {
  const LobbyState& session = *wiring_.session;
  const LobbyChannel* known = wiring_.session->FindChannel(channel);
  if (known && (known->joined || known->joinAsked)) return true;
  if (channel == session.currentChannel) return true;
  const int room = wiring_.room->HeardRoomId();
  if (room >= 0 && (channel == "battle" || channel == "__battle__" + std::to_string(room))) return true;
  // A server may name any channel: each would be a conversation of its own.
  if (unkeptLogged_.size() < kUnkeptChannelsLogged) {
    if (unkeptLogged_.insert(channel).second)
      wiring_.services->Log("lines to #" + channel + ", which this client is not in, are not kept");
  } else if (!unkeptLogged_.contains(channel) && !std::exchange(unkeptPastLogged_, true)) {
    wiring_.services->Log("lines for further channels this client is not in are not kept, nor named here");
  }
  return false;
}

void Chat::HandleChannelChat(const ProtocolLine& line, bool action) {
  if (!KeepsLinesOf(line.args[0])) return;
  const ChatMessage message = MakeMessage(line.args[0], line.args[1], TextAfterWords(line), action);
  // Only the heard room's own channel speaks in the room.
  const int room = wiring_.room->HeardRoomId();
  const bool roomChannel = room >= 0 && message.channel == "__battle__" + std::to_string(room);
  if (!action && message.author == wiring_.services->OwnName()) {
    if (roomChannel) {
      AnswerOwnLine(LineRoute::Room, "battle", message.text);
    } else {
      AnswerOwnLine(LineRoute::Channel, message.channel, message.text);
    }
  }
  Record(message);
  if (roomChannel) {
    ChatMessage roomLine = message;
    roomLine.channel = "battle";
    wiring_.session->AppendChatMessage(roomLine);
    wiring_.autohost->HandleRoomChat(roomLine, wiring_.room->JoinedHostName());
  }
}

void Chat::HandleBattleChat(const ProtocolLine& line, bool action) {
  // A room's chat is its own: a line heard in no room would show in the
  // next one entered.
  if (wiring_.room->HeardRoomId() < 0) {
    wiring_.services->Log("room line from " + line.args[0] + " heard in no room, not kept: " + TextAfterWords(line));
    return;
  }
  const ChatMessage message = MakeMessage("battle", line.args[0], TextAfterWords(line), action);
  if (!action && message.author == wiring_.services->OwnName()) AnswerOwnLine(LineRoute::Room, "battle", message.text);
  Record(message);
  wiring_.autohost->HandleRoomChat(message, wiring_.room->JoinedHostName());
}

void Chat::HandlePrivateChat(const ProtocolLine& line, bool action) {
  const std::string& from = line.args[0];
  AddPrivateMessage(MakeMessage("pm:" + from, from, TextAfterWords(line), action), from != wiring_.services->OwnName());
}

void Chat::HandleSayPrivate(const ProtocolLine& line) {
  AnswerOwnLine(LineRoute::Private, "pm:" + line.args[0], TextAfterWords(line));
}

void Chat::HandleSaid(const ProtocolLine& line) { HandleChannelChat(line, false); }
void Chat::HandleSaidEx(const ProtocolLine& line) { HandleChannelChat(line, true); }
void Chat::HandleSaidBattle(const ProtocolLine& line) { HandleBattleChat(line, false); }
void Chat::HandleSaidBattleEx(const ProtocolLine& line) { HandleBattleChat(line, true); }
void Chat::HandleSaidPrivate(const ProtocolLine& line) { HandlePrivateChat(line, false); }
void Chat::HandleSaidPrivateEx(const ProtocolLine& line) { HandlePrivateChat(line, true); }

void Chat::HandleRing(const ProtocolLine& line) {
  const std::string& from = line.args[0];
  if (from == wiring_.services->OwnName() || !TakeRingSlot()) return;
  wiring_.services->Post(ChimeNotice());
  wiring_.services->Log("ring notification from " + from);
  wiring_.services->Notify(0, "Ring", from + " rang you");
}
