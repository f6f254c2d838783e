#pragma once
// A headless lobby window with local content and the lines that open battles
// and put the user into one of them.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "lobby/session/status_words.h"
#include "tests/app/lobby_window/lobby_window_fixture.h"

// The content the battles below find as ready: engine 105.1, map "Red Rock",
// game "Velmarch 1.4".
inline palvestrine::LocalContentDatabase ReadyContent() {
  palvestrine::LocalContentDatabase db;
  db.engines = {{"105.1", "/d/engine/105.1/spring", palvestrine::EnginePlatformLinux}};
  db.maps = {{"Red_Rock", "Red_Rock.sd7", "", "/d/maps/Red_Rock.sd7"}};
  db.games = {{"Velmarch 1.4", "velmarch-1.4.sdz", "Velmarch 1.4", "", "/d/games/velmarch-1.4.sdz", {}}};
  return db;
}

// A BATTLEOPENED line as the server writes it: words, then five TAB texts.
inline std::string OpenedLine(int id, const std::string& founder, const std::string& map = "Red Rock",
                              const std::string& game = "Velmarch 1.4", const std::string& engine = "105.1",
                              const std::string& title = "Team game, all welcome") {
  return "BATTLEOPENED " + std::to_string(id) + " 0 0 " + founder + " 10.0.0.5 8452 16 0 0 -1234 recoil\t" + engine +
         "\t" + map + "\t" + title + "\t" + game;
}

// The decimal status word of CLIENTBATTLESTATUS / MYBATTLESTATUS.
inline std::string StatusWord(bool ready, bool spectator, int team, int ally, int side, int handicap = 0,
                              int sync = 1) {
  palvestrine::BattleStatus s;
  s.ready = ready;
  s.player = !spectator;
  s.team = team;
  s.ally = ally;
  s.side = side;
  s.handicap = handicap;
  s.sync = sync;
  return std::to_string(s.ToWord());
}

class BattleRoomTest : public LobbyWindowTest {
 protected:
  BattleRoomTest() { window.client.localContent = ReadyContent(); }

  // Logged in as Bob with the autohost "Host" and the player "alice" online
  // and battle 12 of Host listed; the lines sent so far are dropped.
  void ListRoom() {
    LogIn("Bob");
    Feed({"ADDUSER Host DE 0 1 SPADS", "ADDUSER alice DE 0 2 Marvolund", OpenedLine(12, "Host")});
    sentBefore = Sent().size();
  }
  // ListRoom, then the server takes Bob into battle 12, where Host and alice
  // are already.
  void EnterRoom() {
    ListRoom();
    Feed({"JOINEDBATTLE 12 Host", "JOINEDBATTLE 12 alice", "JOINBATTLE 12 hash", "JOINEDBATTLE 12 Bob"});
    sentBefore = Sent().size();
  }
  const palvestrine::BattleMember* Member(const std::string& name) const {
    for (const auto& m : window.client.lobbyState.battleMembers)
      if (m.name == name) return &m;
    return nullptr;
  }
  std::vector<std::string> MemberNames() const {
    std::vector<std::string> names;
    for (const auto& m : window.client.lobbyState.battleMembers) names.push_back(m.name);
    std::sort(names.begin(), names.end());
    return names;
  }
  palvestrine::BattleInfo* Battle(int id) { return window.FindListedBattle(id); }
  // The listed battles in their order of arrival (the list itself keeps
  // none: a closed battle's place is taken by the last one).
  std::vector<const palvestrine::BattleInfo*> ListedInArrival() const {
    std::vector<const palvestrine::BattleInfo*> listed;
    for (const auto& b : window.client.lobbyState.battles) listed.push_back(&b);
    std::sort(listed.begin(), listed.end(), [](const auto* a, const auto* b) { return a->arrival < b->arrival; });
    return listed;
  }
  std::vector<int> ListedIds() const {
    std::vector<int> ids;
    for (const auto* b : ListedInArrival()) ids.push_back(b->id);
    return ids;
  }
  int MappedBattle(const std::string& user) const { return window.client.room.battleByUser.BattleOf(user); }
};
