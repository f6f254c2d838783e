// Incoming chat: channel, battle-room and private messages, rings and
// mentions of the user's name with a ring word.

#include <algorithm>
#include <utility>

#include "framework/core/ascii_text.h"
#include "lobby/client/lobby_client.h"
#include "lobby/session/chat_rules.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/server_line.h"

using namespace palvestrine;

namespace {

// Turns the server's chat lines into messages and files them in the client's chat log and the
// session's channels. The Handle methods at the end pass plain and action lines to one shared
// handler each for channel, room and private chat. Channel and room lines go through
// RecordChatMessage, which also looks for a mention of the user; private lines go through
// AddPrivateMessage, which has its own notification. Mentions and ring commands share one clock.
// The user's unanswered lines wait in the session's queue, in sending order, until an echo or a
// refusal takes them off.
ChatMessage MakeMessage(const std::string& channel, const std::string& author, const std::string& text, bool action) {
  return ChatMessage{channel, author, action ? "* " + text : text, false, ClockTimeText()};
}

}  // namespace

// The counter moves with each append, so new lines can be told by it and not by the log's size.
void LobbyClient::AppendChatLog(const ChatMessage& message) {
  chatMessages.push_back(message);
  ++chatMessagesAppended;
}

void LobbyClient::RecordChatMessage(const ChatMessage& message) {
  AppendChatLog(message);
  lobbyState.AppendChatMessage(message);
  CheckRingMention(message);
}

bool LobbyClient::TakeRingSlot() {
  const double now = Now();
  // 0 means no ring yet, whatever the clock reads.
  if (lastRingTime > 0 && now - lastRingTime < 2.0) return false;
  lastRingTime = now;
  return true;
}

void LobbyClient::CheckRingMention(const ChatMessage& message) {
  const std::string own = OwnName();
  if (own.empty() || message.author == own) return;
  const std::string ownKey = NormalizeName(own);
  // TakeRingSlot comes last because it uses up the slot: a line that is no mention must not
  // silence a real ring for two seconds.
  if (ownKey.empty() || !IsRingMention(message.text, ownKey) || !TakeRingSlot()) return;
  PlayChime();
  const std::string shown = message.author + ": " + message.text.substr(0, 96);
  AppendLog("ring notification from " + shown, false);
  Notify(0, "Ring", shown);
}

void LobbyClient::AddPrivateMessage(const ChatMessage& message, bool notify) {
  if (!IsPrivateTarget(message.channel)) return;
  // Read before the page and channel change below, as it later decides whether to flash and chime.
  const bool onScreen = ShownPage() == LobbyTab::Chat && lobbyState.currentChannel == message.channel;
  lobbyState.AppendChatMessage(message);
  AppendChatLog(message);
  // The user's own line (notify false) brings its conversation on screen; another user's line does
  // not pull the player away from a different page or channel.
  if (onScreen || !notify) {
    lobbyState.currentChannel = message.channel;
    lobbyState.FindOrAddChannel(message.channel).opened = true;
    ShowPage(LobbyTab::Chat);
  }
  // A flood of new names must not keep a conversation each for good.
  if (const std::vector<std::string> dropped = lobbyState.DropOldPrivateConversations(); !dropped.empty()) {
    // The list is not empty here, so front and back exist; with one dropped conversation both give
    // the same name.
    AppendLog(std::to_string(dropped.size()) + " private conversations never opened were dropped (more than " +
                  std::to_string(kMaxPrivateConversations) + " kept), the oldest with " +
                  StripPmPrefix(dropped.front()) + ", the newest with " + StripPmPrefix(dropped.back()),
              false);
  }
  if (!notify) return;
  if (!onScreen) {
    ClientNotice flash;
    flash.kind = ClientNotice::Kind::Flash;
    flash.until = Now() + 4.0;
    notices_.push_back(flash);
    PlayChime();
  }
  Notify(0, "Private message", message.author + ": " + message.text.substr(0, 96));
}

void LobbyClient::AnswerOwnLine(const std::string& channel) {
  std::deque<UnansweredLine>& unanswered = lobbyState.unansweredLines;
  // The first waiting line of that channel is taken as the echoed one; texts are not compared.
  // With lines waiting for a, b, a, an echo from b removes the first two and keeps the last.
  // Without a match the queue stays as it is.
  const auto it = std::find_if(unanswered.begin(), unanswered.end(),
                               [&](const UnansweredLine& sent) { return sent.channel == channel; });
  // The server answers in order: lines sent before this one were answered.
  if (it != unanswered.end()) unanswered.erase(unanswered.begin(), it + 1);
}

void LobbyClient::RefuseOldestLine(const std::string& reason) {
  const std::string why = reason.empty() ? "no reason given" : reason;
  std::deque<UnansweredLine>& unanswered = lobbyState.unansweredLines;
  // With nothing waiting, the refusal belongs to no known line, so it is shown in the current
  // channel, or in main when none is chosen.
  if (unanswered.empty()) {
    AppendLog("chat line refused: " + why, false);
    const std::string channel = lobbyState.currentChannel.empty() ? "main" : lobbyState.currentChannel;
    lobbyState.AppendChatMessage(ChatMessage{channel, "system", "a line was refused: " + why, true, ClockTimeText()});
    return;
  }
  // Moved out before the pop, which destroys the queue's element; the channel and text are still
  // needed below.
  const UnansweredLine refused = std::move(unanswered.front());
  unanswered.pop_front();
  AppendLog("chat line to #" + refused.channel + " refused: " + why, false);
  // Beside the line, which stays on the page for the player to send again.
  lobbyState.AppendChatMessage(
      ChatMessage{refused.channel, "system", "refused in #" + refused.channel + ": " + why, true, ClockTimeText()});
  lobbyState.AppendChatMessage(
      ChatMessage{refused.channel, "system", "not sent: " + refused.text, true, ClockTimeText()});
  // The user is not in the channel after all: the next line joins it first.
  if (AsciiLower(why).find("not present") != std::string::npos) {
    // Both flags are cleared because either one set would count as being in the channel or already
    // asking, and no new join would go out.
    LobbyChannel& channel = lobbyState.FindOrAddChannel(refused.channel);
    channel.joined = false;
    channel.joinAsked = false;
  }
}

void LobbyClient::HandleChannelChat(const ProtocolLine& line, bool action) {
  const ChatMessage message = MakeMessage(line.args[0], line.args[1], TextAfterWords(line, 2), action);
  // Only a plain line answers a waiting one; an action line by the user leaves the queue alone.
  if (!action && message.author == OwnName()) AnswerOwnLine(message.channel);
  RecordChatMessage(message);
  // A line from a room's own channel is also shown under "battle". The copy skips
  // RecordChatMessage, so the line is logged once and checked for a mention once.
  if (IsBattleChatChannel(message.channel)) {
    ChatMessage roomLine = message;
    roomLine.channel = "battle";
    lobbyState.AppendChatMessage(roomLine);
    autohost.HandleRoomChat(roomLine);
  }
}

void LobbyClient::HandleBattleChat(const ProtocolLine& line, bool action) {
  const ChatMessage message = MakeMessage("battle", line.args[0], TextAfterWords(line, 1), action);
  RecordChatMessage(message);
  autohost.HandleRoomChat(message);
}

void LobbyClient::HandlePrivateChat(const ProtocolLine& line, bool action) {
  const std::string& from = line.args[0];
  // The conversation is named after the sender, and a line from the user's own name raises no
  // notification.
  AddPrivateMessage(MakeMessage("pm:" + from, from, TextAfterWords(line, 1), action), from != OwnName());
}

void LobbyClient::HandleSaid(const ProtocolLine& line) { HandleChannelChat(line, false); }
void LobbyClient::HandleSaidEx(const ProtocolLine& line) { HandleChannelChat(line, true); }
void LobbyClient::HandleSaidBattle(const ProtocolLine& line) { HandleBattleChat(line, false); }
void LobbyClient::HandleSaidBattleEx(const ProtocolLine& line) { HandleBattleChat(line, true); }
void LobbyClient::HandleSaidPrivate(const ProtocolLine& line) { HandlePrivateChat(line, false); }
void LobbyClient::HandleSaidPrivateEx(const ProtocolLine& line) { HandlePrivateChat(line, true); }

void LobbyClient::HandleRing(const ProtocolLine& line) {
  const std::string& from = line.args[0];
  // The user's own ring is turned away before TakeRingSlot, so it does not use up the slot.
  if (from == OwnName() || !TakeRingSlot()) return;
  PlayChime();
  AppendLog("ring notification from " + from, false);
  Notify(0, "Ring", from + " rang you");
}
