// What the client does when one of its concerns tells it what happened: the
// concern knows nothing of those that follow up, which may be built after
// it; the client, built after them all, calls them.

#include <algorithm>
#include <cstdint>

#include "lobby/client/lobby_client.h"

using namespace palvestrine;

void LobbyClient::AfterLogin() {
  // The battle list fills again from the announcements that follow.
  lobbyState.battles.clear();
  battleList.Assign(lobbyState.battles);
  userCapLogged_ = false;
  overlongCommandsLogged_.clear();
  listing.AfterLogin();
  chat.AfterLogin();
  rejoin.AfterLogin();
}

void LobbyClient::AfterLogout() {
  room.Reset();
  contentDownloads.ForgetPendingMap();
}

void LobbyClient::ForgetAccount() {
  // The Log page keeps the lines of this login only; the log files keep all.
  ChatHistory& log = lobbyState.protocolLog;
  const uint64_t sinceLogin = log.Appended() - std::min(account.LoginLogMark(), log.Appended());
  if (sinceLogin < log.size()) log.DropOldest(log.size() - static_cast<size_t>(sinceLogin));
  AppendLog(
      "logged in as another account: the last account's chat, room, typed lines and log lines are forgotten here "
      "(the log files keep them)",
      false);
  chat.Forget();
  room.ForgetAccount();
  autohost.ForgetAccount();
  contentDownloads.ForgetPendingMap();
  Post(KindNotice(ClientNotice::Kind::AccountChanged));
}

void LobbyClient::ContentTakenOver() {
  // The only place the side lists are invalidated: they depend on the games.
  room.DropSideCache();
  // Newly installed games may have the faction pictures that were missing.
  Post(IconsStaleNotice());
  contentDownloads.RefreshBattleSyncStates();
}

void LobbyClient::AfterScan(bool scanned) { contentDownloads.FinishSyncVerdict(scanned); }

void LobbyClient::AfterGameEnded() { choices.AfterGameEnded(); }

void LobbyClient::AddRoomNotice(const ChatMessage& notice) { chat.Add(notice); }

void LobbyClient::AfterOwnRoomLine(const std::string& line) { launch.WatchOwnRoomLine(line); }

void LobbyClient::AfterEditRefused() { room.RestoreRefusedEdit(); }

void LobbyClient::AfterTeamsBalanced() { room.ApplyOwnRoomStatus(); }

void LobbyClient::AfterOptionLine(const std::string& text) { listing.ApplyOptionCommand(text); }

void LobbyClient::AfterStartBoxLine(const std::string& text) { room.ApplyStartBoxSplit(text); }

void LobbyClient::AfterSpectatorAuthorized() { room.SendBattleStatusWith(true, room.LocalTeam(), room.LocalAlly()); }

void LobbyClient::AfterGameStarted(bool requested, const std::string& text) {
  launch.LaunchOnHostStart(requested, text);
}

void LobbyClient::AfterReconnectLaunch() { launch.LaunchBattle(false); }
