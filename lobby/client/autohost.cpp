// What the room's autohost says in battle chat: autobalance, refused team
// edits, answers to a reconnect request, team balancing, votes and starts.
//
// Only the battle's founder speaks for the autohost. Any player can type
// "game started" or "Bob added", so lines from anybody else never launch the
// engine, authorise a reconnect or open a vote prompt. The user's own echoed
// lines still count where they are the user's own settings commands
// (autobalance, balance, options, start-box split), as when they are typed.

#include "lobby/client/lobby_client.h"
#include "lobby/session/autohost_options.h"
#include "lobby/session/autohost_phrases.h"
#include "lobby/session/lobby_helpers.h"

using namespace palvestrine;

void LobbyClient::HandleAutohostChat(const ChatMessage& message) {
  const std::string own = OwnName();
  const BattleInfo* battle = FindListedBattle(room.JoinedBattleId());
  const bool fromHost = battle && !battle->founder.empty() && message.author == battle->founder;
  const bool fromSelf = !own.empty() && message.author == own;
  if (!fromHost && !fromSelf) return;
  const std::string key = NormalizeName(message.text);
  const std::string ownKey = NormalizeName(own);

  // 1. Autobalance.
  if (IsAutobalanceOnText(message.text)) {
    autohost.autobalanceOn = true;
  } else if (IsAutobalanceOffText(message.text)) {
    autohost.autobalanceOn = false;
  }

  // 2. A refused team or ally edit.
  if (fromHost && IsRejectedEditKey(key)) RestoreRefusedEdit();

  // 3. The answer to a reconnect request.
  if (fromHost && autohost.spadsAuthPending) HandleReconnectReply(message, key, ownKey);

  // 4. Team balancing: the server has updated the own row.
  if (message.text.find("!balance") != std::string::npos || message.text.find("Balancing") != std::string::npos) {
    room.ApplyOwnRoomStatus();
  }

  // 5, 6. Votes; the user's own lines never open the prompt.
  if (fromHost) HandleAutohostVoteFeedback(message, !ownKey.empty() && NormalizeName(message.author) == ownKey);

  // 7, 8. Option commands and the start-box split.
  ApplyAutohostOptionCommand(message.text);
  const bool action = message.text.size() > 2 && message.text[0] == '*';
  ApplyStartBoxSplitCommand(action ? message.text.substr(2) : message.text);

  // 9. Start refusals and confirmations.
  if (fromHost) HandleAutohostStartFeedback(message);
}

void LobbyClient::HandleAutohostVoteFeedback(const ChatMessage& message, bool ownLine) {
  if (ownLine) return;
  const double now = Now();
  switch (ClassifyVoteFeedback(NormalizeName(message.text))) {
    case VoteFeedback::Closes:
      autohost.votePromptOpen = false;
      autohost.votePromptExpiry = 0.0;
      autohost.voteCooldownUntil = 0.0;
      break;
    case VoteFeedback::Opens:
      if (autohost.voteCooldownUntil <= now && !autohost.votePromptOpen) {
        autohost.votePromptOpen = true;
        autohost.votePromptExpiry = now + 120.0;
      }
      break;
    case VoteFeedback::None: break;
  }
}

void LobbyClient::HandleAutohostStartFeedback(const ChatMessage& message) {
  switch (ClassifyStartFeedback(NormalizeName(message.text))) {
    case StartFeedback::Refused:
      if (autohost.startRequested) AppendLog("SPADS did not start the game: " + message.text.substr(0, 100), false);
      autohost.startRequested = false;
      break;
    case StartFeedback::Started: {
      if (!autohost.startRequested && !autohost.autoLaunchOnStart) break;
      const bool requested = autohost.startRequested;
      autohost.startRequested = false;
      if (IsOwnClientInGame()) {
        AppendLog("launch skipped: local game already marked running", false);
        break;
      }
      AppendLog((requested ? "SPADS start confirmed: " : "auto-launch trigger from battle chat: ") +
                    message.text.substr(0, 80),
                false);
      LaunchBattle(true);
      break;
    }
    case StartFeedback::None: break;
  }
}

void LobbyClient::RestoreRefusedEdit() {
  if (room.EditAwaitingHost()) {
    room.SetLocalTeam(room.EditPreviousTeam());
    room.SetLocalAlly(room.EditPreviousAlly());
    for (BattleMember& member : lobbyState.battleMembers) {
      if (IsSelf(member.name)) {
        member.team = room.LocalTeam();
        member.ally = room.LocalAlly();
        break;
      }
    }
  }
  room.SetEditAwaitingHost(false);
  AppendLog("team/ally edit rejected by host; local value restored", false);
}

void LobbyClient::HandleReconnectReply(const ChatMessage& message, const std::string& key, const std::string& ownKey) {
  switch (ClassifyReconnectReply(key, ownKey, autohost.spadsAuthAsSpectator)) {
    case ReconnectReply::AlreadyAdded:
      autohost.EndReconnectRequest(true);
      AppendLog("SPADS says you are already added in-game; launching locally with existing authorization", false);
      LaunchBattle();
      break;
    case ReconnectReply::Authorized:
      if (autohost.spadsAuthAsSpectator) room.SendBattleStatusWith(true, room.LocalTeam(), room.LocalAlly());
      autohost.EndReconnectRequest(true);
      AppendLog("SPADS reconnect authorized; launching locally", false);
      LaunchBattle();
      break;
    case ReconnectReply::Refused:
      autohost.EndReconnectRequest(false);
      AppendLog("SPADS reconnect rejected: " + message.text.substr(0, 120), false);
      break;
    case ReconnectReply::None: break;
  }
}
