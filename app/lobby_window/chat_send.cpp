// Outgoing chat: the chat target, the line typed for each conversation, the
// typed line to a channel, the room or a user, and the room's watch of the
// user's own autohost commands.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>

#include "app/lobby_window/palvestrine_window.h"
#include "framework/core/ascii_text.h"

using namespace palvestrine;

namespace {

constexpr const char* kRoomConversation = "battle:";
// The Room page's line while no room is joined.
constexpr const char* kNoRoomConversation = "battle:none";

// The room a room line is typed for: the joined one, or the one a rejoin
// waits for after a lost connection; -1 for none.
int RoomOfChat(const BattleRoom& room) {
  if (room.JoinedBattleId() >= 0) return room.JoinedBattleId();
  return room.RejoinPending() ? room.PendingBattleId() : -1;
}

// The conversation of the room's line: the room itself, which keeps it under
// another id (a rejoin after a restart, a rehost), never the id, which a
// restarted server may give to another host's room.
std::string RoomConversation(const BattleRoom& room) {
  return RoomOfChat(room) >= 0 ? kRoomConversation + std::to_string(room.ChatRoomSerial()) : kNoRoomConversation;
}

// A room's line whose room the client no longer remembers: it can never be
// on screen again.
bool ForgottenRoomLine(const std::string& conversation, const BattleRoom& room) {
  if (!StartsWith(conversation, kRoomConversation) || conversation == kNoRoomConversation) return false;
  const char* first = conversation.data() + std::char_traits<char>::length(kRoomConversation);
  const char* last = conversation.data() + conversation.size();
  uint64_t serial = 0;
  const auto [end, error] = std::from_chars(first, last, serial);
  return error != std::errc() || end != last || !room.RemembersChatRoom(serial);
}

}  // namespace

void PalvestrineWindow::SelectChatTarget(const std::string& target) {
  Run([&] { client.chat.SelectTarget(target); });
  FollowChatConversation();
}

std::string PalvestrineWindow::ChatConversation() const {
  if (activeTab == LobbyTab::Room) return RoomConversation(client.room);
  const std::string& target = client.lobbyState.currentChannel;
  return target.empty() ? "main" : target;
}

std::string PalvestrineWindow::ShownConversation() const {
  if (activeTab != LobbyTab::Chat && activeTab != LobbyTab::Room) return {};
  const std::string conversation = ChatConversation();
  return conversation == kNoRoomConversation ? std::string() : conversation;
}

std::string PalvestrineWindow::ChatConversationName() const {
  if (activeTab == LobbyTab::Room) {
    // Named by its host and title: a restarted server may give its number
    // to another host's battle.
    const RoomIdentity& room = client.room.Identity();
    if (!room.Known()) return "room " + std::to_string(RoomOfChat(client.room));
    return "the room \"" + room.title + "\" of " + room.founder;
  }
  const std::string& target = client.lobbyState.currentChannel;
  if (const std::string user = StripPmPrefix(target); !user.empty()) return user;
  return "#" + (target.empty() ? std::string("main") : target);
}

void PalvestrineWindow::FollowChatConversation() {
  const std::string conversation = ChatConversation();
  // A room's line goes with the room (a kick, another room entered or a lost
  // connection leave it for a way back) while the client remembers the room.
  std::erase_if(chatDrafts, [&](const auto& kept) { return ForgottenRoomLine(kept.first, client.room); });
  if (conversation == chatInputFor_) return;
  // The first conversation seen takes the field as it is.
  if (!chatInputFor_.empty()) {
    if (!chatInput.empty() && !ForgottenRoomLine(chatInputFor_, client.room))
      chatDrafts[chatInputFor_] = {chatInput, chatCaret};
    const auto kept = chatDrafts.find(conversation);
    const ChatDraft draft = kept != chatDrafts.end() ? kept->second : ChatDraft{};
    if (kept != chatDrafts.end()) chatDrafts.erase(kept);
    chatInput = draft.text;
    chatCaret = draft.caret;
    LeaveChatHistory();
  }
  chatInputFor_ = conversation;
}

void PalvestrineWindow::ForgetTypedLines() {
  chatInput.clear();
  chatCaret = 0;
  chatDrafts.clear();
  chatHistory.clear();
  LeaveChatHistory();
  pmFlashUntil = 0.0;
  // The field is for the conversation on screen from here on.
  chatInputFor_.clear();
}

void PalvestrineWindow::SendChatLine() {
  FollowChatConversation();
  std::string line = chatInput;
  line.erase(line.find_last_not_of(" \t") + 1);
  if (line.empty()) return;
  // The field is empty while the line goes: a line that brings another
  // conversation on screen ("/join", an own private line) leaves nothing
  // behind as the unsent line of the one it was typed in.
  const ChatDraft typed{std::exchange(chatInput, {}), std::exchange(chatCaret, 0)};
  if (!Run([&] { return client.chat.SendLine(line, activeTab == LobbyTab::Room); })) {
    // Not sent: the line stays for the player to mend, where it was typed.
    chatInput = typed.text;
    chatCaret = typed.caret;
    return;
  }
  if (chatHistory.empty() || chatHistory.back() != line) chatHistory.push_back(line);
  LeaveChatHistory();
  // The conversation the line brought on screen shows its own unsent line.
  FollowChatConversation();
}

void PalvestrineWindow::RestoreRefusedLine(const std::string& typedIn, uint64_t room, const std::string& line) {
  FollowChatConversation();
  // The room's field is its room's, which the client may have forgotten.
  const std::string conversation = room != 0 ? kRoomConversation + std::to_string(room) : typedIn;
  if (ForgottenRoomLine(conversation, client.room)) return;
  // What the player typed since stays: the refused line is also shown in the
  // conversation, marked not sent.
  if (conversation == chatInputFor_) {
    if (!chatInput.empty()) return;
    chatInput = line;
    chatCaret = static_cast<int>(line.size());
    LeaveChatHistory();
    return;
  }
  if (!chatDrafts.contains(conversation)) chatDrafts[conversation] = {line, static_cast<int>(line.size())};
}
