// Outgoing chat: the chat target, the typed line to a channel, the room or a
// user, and the room's watch of the user's own autohost commands.

#include "app/lobby_window/palvestrine_window.h"
#include "framework/core/ascii_text.h"
#include "lobby/session/autohost_options.h"
#include "lobby/session/name_keys.h"

using namespace palvestrine;

std::string palvestrine::StripPmPrefix(const std::string& target) {
  if (target.size() <= 3 || !StartsWith(target, "pm:")) return {};
  return target.substr(3);
}

bool palvestrine::IsStartCommand(const std::string& line) {
  const std::string key = NormalizeName(AsciiTrim(line));
  return key == "start" || key == "forcestart";
}

void PalvestrineWindow::SelectChatTarget(const std::string& target) {
  if (target.empty() || target == "pm:" + OwnName()) return;
  lobbyState.currentChannel = target;
  lobbyState.FindOrAddChannel(target);
  activeTab = LobbyTab::Chat;
}

void PalvestrineWindow::OpenPrivateConversation(const std::string& user) {
  if (user.empty() || user == OwnName()) return;
  SelectChatTarget("pm:" + user);
}

void PalvestrineWindow::SendChatLine() {
  std::string line = chatInput;
  line.erase(line.find_last_not_of(" \t") + 1);
  if (line.empty()) return;
  if (!lobbyState.connected || !lobbyState.loggedIn) {
    AppendLog("chat blocked: lobby is reconnecting", false);
    return;
  }
  const bool roomPage = activeTab == LobbyTab::Room;
  if (roomPage && joinedBattleId < 0) {
    AppendLog("room chat blocked: not joined to a battle room yet", false);
    return;
  }
  if (chatHistory.empty() || chatHistory.back() != line) chatHistory.push_back(line);
  LeaveChatHistory();

  std::string target = roomPage ? "battle" : lobbyState.currentChannel;
  if (target.empty()) target = "main";
  lobbyState.FindOrAddChannel(target);
  if (const std::string user = StripPmPrefix(target); !user.empty()) {
    Send(BuildSayPrivateCommand(user, line));
    AddPrivateMessage(ChatMessage{target, OwnName(), line, false, ClockTimeText()}, false);
  } else if (roomPage) {
    Send(BuildSayBattleCommand(line));
  } else {
    Send(BuildSayCommand(target, line));
  }

  if (roomPage) {
    if (IsStartCommand(line)) {
      if (IsCurrentBattleRunning()) {
        AppendLog("start command sent while battle is running; launching locally", false);
        if (!IsOwnClientInGame()) LaunchBattle();
      } else {
        startRequested = true;
        AppendLog("start command sent; waiting for SPADS start confirmation before launching", false);
      }
    }
    if (IsAutobalanceOnText(line)) {
      autobalanceOn = true;
      AppendLog("autobalance marked enabled; team/ally editing disabled", false);
    } else if (IsAutobalanceOffText(line)) {
      autobalanceOn = false;
      AppendLog("autobalance marked disabled; team/ally editing enabled", false);
    }
    ApplyAutohostOptionCommand(line);
    ApplyStartBoxSplitCommand(line);
  }
  chatInput.clear();
  chatCaret = 0;
}
