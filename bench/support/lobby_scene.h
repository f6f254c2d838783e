#pragma once
// The heaviest pages a busy server makes, filled into a lobby window: 10,000
// log lines, 5,000 open battles, 2,000 users with 10,000 messages in #main,
// and a joined room of 100 members with 5,000 chat lines. Each fill runs once
// per window (a second call changes nothing).

#include <string>
#include <utility>

#include "app/lobby_window/palvestrine_window.h"

namespace bench {

constexpr int kLogLines = 10000;
constexpr int kBattles = 5000;
constexpr int kUsers = 2000;
constexpr int kChatLines = 10000;
constexpr int kRoomMembers = 100;
constexpr int kRoomChatLines = 5000;

inline void FillLog(PalvestrineWindow& window) {
  if (window.client.lobbyState.protocolLog.size() >= static_cast<size_t>(kLogLines)) return;
  for (int i = 0; i < kLogLines; ++i)
    window.client.lobbyState.AppendProtocolLog("CLIENTSTATUS player" + std::to_string(i) +
                                                   " 0 and a tail long enough to be cut by the page width " +
                                                   std::string(static_cast<size_t>(i % 90), 'x'),
                                               i % 3 != 0);
}

// Founders, maps and games that sort apart, every sync state, some full,
// locked or passworded.
inline void FillBattles(PalvestrineWindow& window) {
  if (!window.client.lobbyState.battles.empty()) return;
  for (int i = 0; i < kBattles; ++i) {
    palvestrine::BattleInfo b;
    b.id = 1000 + i;
    b.founder = (i % 3 ? "Host" : "[CL]autohost") + std::to_string((i * 7919) % kBattles);
    b.mapName = "Map " + std::to_string(i % 400) + " with a name long enough to be cut";
    b.gameName = "Velmarch 1." + std::to_string(i % 9);
    b.engineVersion = "105.1." + std::to_string(i % 5);
    b.maxPlayers = 16;
    b.playerCount = i % 17;
    b.spectatorCount = i % 4;
    b.locked = i % 23 == 0;
    b.passworded = i % 29 == 0;
    b.syncState = i % 6;
    b.mapLocal = b.gameLocal = b.engineLocal = i % 2 == 0;
    window.client.lobbyState.battles.push_back(std::move(b));
  }
  window.client.battleList.Assign(window.client.lobbyState.battles);
}

// Short lines, lines that wrap, and some with a link; #main is the current channel.
inline void FillChat(PalvestrineWindow& window) {
  if (window.client.lobbyState.users.size() >= static_cast<size_t>(kUsers)) return;
  for (int i = 0; i < kUsers; ++i) {
    palvestrine::LobbyUser user;
    user.name = "player" + std::to_string(i);
    user.inGame = i % 7 == 0;
    user.away = i % 11 == 0;
    window.client.lobbyState.users.push_back(std::move(user));
  }
  for (int i = 0; i < kChatLines; ++i) {
    std::string text = "message " + std::to_string(i) + " " + std::string(static_cast<size_t>(i % 160), 'm');
    if (i % 13 == 0) text += " see https://example.org/replays/" + std::to_string(i) + " for the replay";
    window.client.lobbyState.AppendChatMessage(
        {"main", "player" + std::to_string(i % kUsers), text, false, "12:00:00"});
  }
  window.client.lobbyState.currentChannel = "main";
}

// Joins the first battle, with its members and its chat.
inline void FillRoom(PalvestrineWindow& window) {
  FillBattles(window);
  if (!window.client.lobbyState.battleMembers.empty()) return;
  window.client.room.Enter(window.client.lobbyState.battles.front().id);
  window.client.settings.username = "member3";
  for (int i = 0; i < kRoomMembers; ++i) {
    palvestrine::BattleMember member;
    member.name = "member" + std::to_string(i);
    member.spectator = i % 5 == 0;
    member.team = i % 16;
    member.ally = i % 2;
    member.side = i % 2;
    member.rank = i % 8;
    member.skill = 10.0 + i;
    member.colour = 0x10A0F0 + i;
    member.ready = i % 3 == 0;
    window.client.lobbyState.battleMembers.push_back(member);
  }
  for (int i = 0; i < kRoomChatLines; ++i) {
    palvestrine::ChatMessage message;
    message.channel = "battle";
    message.author = i % 7 == 0 ? "Host" : "member" + std::to_string(i % kRoomMembers);
    message.time = "12:00:00";
    message.text = "line " + std::to_string(i) + " for member3 with https://example.org/some/path and words " +
                   std::string(static_cast<size_t>(i % 120), 'y');
    window.client.lobbyState.AppendChatMessage(message);
  }
}

// A page's name in a benchmark's rows.
inline const char* PageName(palvestrine::LobbyTab page) {
  using palvestrine::LobbyTab;
  switch (page) {
    case LobbyTab::Login: return "Login";
    case LobbyTab::Log: return "Log";
    case LobbyTab::Chat: return "Chat";
    case LobbyTab::Battles: return "Battles";
    case LobbyTab::Room: return "Room";
    case LobbyTab::Sync: return "Sync";
    case LobbyTab::Downloads: return "Downloads";
    case LobbyTab::Settings: return "Settings";
  }
  return "?";
}

inline void FillEveryPage(PalvestrineWindow& window) {
  FillLog(window);
  FillBattles(window);
  FillChat(window);
  FillRoom(window);
}

}  // namespace bench
