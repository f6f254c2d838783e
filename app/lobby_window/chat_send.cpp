// Outgoing chat: the chat target, the line typed for each conversation, the
// typed line to a channel, the room or a user, and the room's watch of the
// user's own autohost commands.
#include <algorithm>
#include <utility>

#include "app/lobby_window/palvestrine_window.h"
#include "framework/core/ascii_text.h"

using namespace palvestrine;

namespace {

constexpr const char* kRoomConversation = "battle:";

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
  return kRoomConversation + (RoomOfChat(room) >= 0 ? std::to_string(room.ChatRoomSerial()) : std::string("none"));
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

std::string PalvestrineWindow::ChatConversationName() {
  if (activeTab == LobbyTab::Room) {
    const int room = RoomOfChat(client.room);
    const BattleInfo* battle = client.lobbyState.FindBattle(room);
    return "room " + std::to_string(room) + (battle && !battle->title.empty() ? " (" + battle->title + ")" : "");
  }
  const std::string& target = client.lobbyState.currentChannel;
  if (const std::string user = StripPmPrefix(target); !user.empty()) return user;
  return "#" + (target.empty() ? std::string("main") : target);
}

void PalvestrineWindow::FollowChatConversation() {
  const std::string conversation = ChatConversation();
  // A room's line goes with the room: the one of the room last in is kept
  // (a kick leaves it for a way back), until another room is entered.
  const int roomId = RoomOfChat(client.room);
  const std::string joinedRoom = RoomConversation(client.room);
  const auto otherRoom = [&](const std::string& key) {
    return roomId >= 0 && StartsWith(key, kRoomConversation) && key != joinedRoom;
  };
  std::erase_if(chatDrafts, [&](const auto& kept) { return otherRoom(kept.first); });
  if (conversation == chatInputFor_) return;
  // The first conversation seen takes the field as it is.
  if (!chatInputFor_.empty()) {
    if (!chatInput.empty() && !otherRoom(chatInputFor_)) chatDrafts[chatInputFor_] = {chatInput, chatCaret};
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
  typingCut_ = false;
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
