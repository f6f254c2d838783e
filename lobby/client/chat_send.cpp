// Outgoing chat: the typed line to a channel, the room or a user, and the
// room's watch of the user's own autohost commands.

#include "framework/core/ascii_text.h"
#include "lobby/client/lobby_client.h"
#include "lobby/session/autohost_options.h"
#include "lobby/session/chat_rules.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/name_keys.h"

using namespace palvestrine;

// Turns a typed line into a server command. SendChatLine picks the way: a /join line goes through
// JoinTypedChannel to SelectChatTarget, a "pm:" target to that user, a line from the room page to
// the battle, the rest to a channel. A line for a listed channel not yet joined is parked in
// waitingLines while JoinChatChannel asks to join; otherwise SayInChannel sends it and notes it in
// unansweredLines. Room lines are then also read as commands, so local state follows them.
std::string palvestrine::StripPmPrefix(const std::string& target) {
  if (target.size() <= 3 || !StartsWith(target, "pm:")) return {};
  return target.substr(3);
}

bool palvestrine::IsStartCommand(const std::string& line) {
  const std::string key = NormalizeName(AsciiTrim(line));
  return key == "start" || key == "forcestart";
}

void LobbyClient::SelectChatTarget(const std::string& target) {
  // A conversation with oneself is never opened, and an empty target leaves the current channel as
  // it was.
  if (target.empty() || target == "pm:" + OwnName()) return;
  lobbyState.currentChannel = target;
  LobbyChannel& channel = lobbyState.FindOrAddChannel(target);
  channel.opened = true;
  if (lobbyState.loggedIn && IsListedChatChannel(target)) JoinChatChannel(channel);
  ShowPage(LobbyTab::Chat);
}

void LobbyClient::JoinChatChannel(LobbyChannel& channel) {
  if (channel.joined || channel.joinAsked) return;
  // Set before the answer comes, so lines typed meanwhile do not send a second join request.
  channel.joinAsked = true;
  Send(BuildJoinCommand(channel.name));
}

void LobbyClient::SayInChannel(const std::string& channel, const std::string& line) {
  Send(BuildSayCommand(channel, line));
  std::deque<UnansweredLine>& unanswered = lobbyState.unansweredLines;
  // New lines go to the back, which keeps the queue in sending order; past kUnansweredLines the
  // oldest is forgotten first.
  unanswered.push_back(UnansweredLine{channel, line});
  while (unanswered.size() > kUnansweredLines) unanswered.pop_front();
}

bool LobbyClient::JoinTypedChannel(const std::string& typed) {
  std::string name = AsciiTrim(typed);
  // The argument is what follows "/join": for "/join #main" it is " #main", trimmed to "#main" and
  // then to "main".
  if (StartsWith(name, "#")) name.erase(0, 1);
  std::string problem;
  if (name.empty()) {
    problem = "cannot join: no channel name after /join";
  } else if (name.find_first_of(" \t") != std::string::npos || !IsListedChatChannel(name)) {
    problem = "cannot join \"" + name + "\": not a channel name";
  }
  if (!problem.empty()) {
    AppendLog(problem, false);
    // Beside the typed line, which stays for the player to mend.
    const std::string shown = lobbyState.currentChannel.empty() ? "main" : lobbyState.currentChannel;
    lobbyState.AppendChatMessage(ChatMessage{shown, "system", problem, true, ClockTimeText()});
    return false;
  }
  AppendLog("joining #" + name, false);
  SelectChatTarget(name);
  return true;
}

// True means the line was sent, queued behind a join or carried out as /join; false means nothing
// left the client.
bool LobbyClient::SendChatLine(const std::string& line, bool roomPage) {
  if (!lobbyState.connected || !lobbyState.loggedIn) {
    AppendLog("chat blocked: lobby is reconnecting", false);
    return false;
  }
  // Only a leading "/join " makes a command; any other line is chat text.
  if (line == "/join" || StartsWith(line, "/join ")) return JoinTypedChannel(line.substr(5));
  if (roomPage && room.JoinedBattleId() < 0) {
    AppendLog("room chat blocked: not joined to a battle room yet", false);
    return false;
  }

  std::string target = roomPage ? "battle" : lobbyState.currentChannel;
  if (target.empty()) target = "main";
  LobbyChannel& channel = lobbyState.FindOrAddChannel(target);
  // "pm:bob" gives "bob" and takes this branch; "battle" and channel names give an empty user and
  // fall through.
  if (const std::string user = StripPmPrefix(target); !user.empty()) {
    Send(BuildSayPrivateCommand(user, line));
    AddPrivateMessage(ChatMessage{target, OwnName(), line, false, ClockTimeText()}, false);
  } else if (roomPage) {
    Send(BuildSayBattleCommand(line));
  } else if (!channel.joined && IsListedChatChannel(target)) {
    // The server refuses a line to a channel the user is not in: it waits
    // for the JOIN's confirmation.
    channel.waitingLines.push_back(line);
    JoinChatChannel(channel);
  } else {
    SayInChannel(target, line);
  }

  if (roomPage) {
    if (IsStartCommand(line)) {
      // With the game already running, the client launches at once unless it is in the game;
      // otherwise the request is only noted and the launch waits for confirmation.
      if (IsCurrentBattleRunning()) {
        AppendLog("start command sent while battle is running; launching locally", false);
        if (!IsOwnClientInGame()) LaunchBattle();
      } else {
        autohost.NoteStartRequested();
        AppendLog("start command sent; waiting for SPADS start confirmation before launching", false);
      }
    }
    if (IsAutobalanceOnText(line)) {
      autohost.SetAutobalance(true);
      AppendLog("autobalance marked enabled; team/ally editing disabled", false);
    } else if (IsAutobalanceOffText(line)) {
      autohost.SetAutobalance(false);
      AppendLog("autobalance marked disabled; team/ally editing enabled", false);
    }
    ApplyAutohostOptionCommand(line);
    ApplyStartBoxSplitCommand(line);
  }
  return true;
}
