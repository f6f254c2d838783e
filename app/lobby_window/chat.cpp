// Incoming chat: channel, battle-room and private messages, rings and
// mentions of the user's name with a ring word.

#include "app/lobby_window/palvestrine_window.h"
#include "lobby/session/chat_rules.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/server_line.h"

using namespace palvestrine;

namespace {

// An action is marked by a leading "* " in the text itself, and the time is that of arrival.
ChatMessage MakeMessage(const std::string& channel, const std::string& author, const std::string& text,
                        bool action) {
  return ChatMessage{channel, author, action ? "* " + text : text, false, ClockTimeText()};
}

}  // namespace

// Private messages do not pass through here, so they are never checked for a ring mention.
void PalvestrineWindow::RecordChatMessage(const ChatMessage& message) {
  AppendToHistory(chatMessages, message);
  lobbyState.AppendChatMessage(message);
  CheckRingMention(message);
}

// Ring lines and ring mentions share this one limit. After a ring at 10.0, one at 11.5 is refused
// and one at 12.0 passes; a refusal does not prolong the wait.
bool PalvestrineWindow::TakeRingSlot() {
  const double now = Now();
  // 0 means no ring yet, whatever the clock reads.
  if (lastRingTime > 0 && now - lastRingTime < 2.0) return false;
  lastRingTime = now;
  return true;
}

void PalvestrineWindow::CheckRingMention(const ChatMessage& message) {
  const std::string own = OwnName();
  if (own.empty() || message.author == own) return;
  const std::string ownKey = NormalizeName(own);
  // TakeRingSlot must stay last: it claims the slot, which a message without a ring mention must
  // not use up.
  if (ownKey.empty() || !IsRingMention(message.text, ownKey) || !TakeRingSlot()) return;
  PlayPrivateMessageChime();
  const std::string shown = message.author + ": " + message.text.substr(0, 96);
  AppendLog("ring notification from " + shown, false);
  Notify(0, "Ring", shown);
}

// The user's own line comes with notify false and opens its conversation without a notification.
// Another's line never switches the page; if its conversation is not on screen, it also flashes
// for 4 seconds and chimes.
void PalvestrineWindow::AddPrivateMessage(const ChatMessage& message, bool notify) {
  if (!IsPrivateTarget(message.channel)) return;
  const bool onScreen = activeTab == LobbyTab::Chat && lobbyState.currentChannel == message.channel;
  lobbyState.AppendChatMessage(message);
  AppendToHistory(chatMessages, message);
  if (onScreen || !notify) {
    lobbyState.currentChannel = message.channel;
    activeTab = LobbyTab::Chat;
  }
  if (!notify) return;
  if (!onScreen) {
    pmFlashUntil = Now() + 4.0;
    PlayPrivateMessageChime();
  }
  Notify(0, "Private message", message.author + ": " + message.text.substr(0, 96));
}

void PalvestrineWindow::HandleChannelChat(const ProtocolLine& line, bool action) {
  const ChatMessage message = MakeMessage(line.args[0], line.args[1], TextAfterWords(line, 2), action);
  RecordChatMessage(message);
  if (IsBattleChatChannel(message.channel)) {
    // The copy lets the line appear in the room as well. It goes only to lobbyState, since
    // RecordChatMessage has already written the history and checked for a ring mention.
    ChatMessage room = message;
    room.channel = "battle";
    lobbyState.AppendChatMessage(room);
    HandleAutohostChat(room);
  }
}

void PalvestrineWindow::HandleBattleChat(const ProtocolLine& line, bool action) {
  const ChatMessage message = MakeMessage("battle", line.args[0], TextAfterWords(line, 1), action);
  RecordChatMessage(message);
  HandleAutohostChat(message);
}

void PalvestrineWindow::HandlePrivateChat(const ProtocolLine& line, bool action) {
  const std::string& from = line.args[0];
  // The conversation is named after the sender, and only lines from others notify.
  AddPrivateMessage(MakeMessage("pm:" + from, from, TextAfterWords(line, 1), action), from != OwnName());
}

void PalvestrineWindow::HandleSaid(const ProtocolLine& line) { HandleChannelChat(line, false); }
void PalvestrineWindow::HandleSaidEx(const ProtocolLine& line) { HandleChannelChat(line, true); }
void PalvestrineWindow::HandleSaidBattle(const ProtocolLine& line) { HandleBattleChat(line, false); }
void PalvestrineWindow::HandleSaidBattleEx(const ProtocolLine& line) { HandleBattleChat(line, true); }
void PalvestrineWindow::HandleSaidPrivate(const ProtocolLine& line) { HandlePrivateChat(line, false); }
void PalvestrineWindow::HandleSaidPrivateEx(const ProtocolLine& line) { HandlePrivateChat(line, true); }

void PalvestrineWindow::HandleRing(const ProtocolLine& line) {
  const std::string& from = line.args[0];
  if (from == OwnName() || !TakeRingSlot()) return;
  PlayPrivateMessageChime();
  AppendLog("ring notification from " + from, false);
  Notify(0, "Ring", from + " rang you");
}

// A sound that cannot be played is only logged, so the caller's notification still follows.
void PalvestrineWindow::PlayPrivateMessageChime() {
  std::string error;
  if (!chime.Play(Now(), &error)) AppendLog("private message sound unavailable: " + error, false);
}
