// Outgoing chat: the chat target, the typed line to a channel, the room or a
// user, and the room's watch of the user's own autohost commands.

#include "app/lobby_window/palvestrine_window.h"

using namespace palvestrine;

void PalvestrineWindow::SelectChatTarget(const std::string& target) {
  Run([&] { client.chat.SelectTarget(target); });
}

void PalvestrineWindow::SendChatLine() {
  std::string line = chatInput;
  line.erase(line.find_last_not_of(" \t") + 1);
  if (line.empty()) return;
  if (!Run([&] { return client.chat.SendLine(line, activeTab == LobbyTab::Room); })) return;
  if (chatHistory.empty() || chatHistory.back() != line) chatHistory.push_back(line);
  LeaveChatHistory();
  chatInput.clear();
  chatCaret = 0;
}
