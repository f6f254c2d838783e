#pragma once
// The server lines and local content of a battle room, shared by the tests of
// the lobby client and of the lobby window.

#include <string>
#include <utility>
#include <vector>

#include "lobby/content/content_records.h"
#include "lobby/session/status_words.h"

namespace test {

// The content the battles below find as ready: engine 105.1, map "Red Rock",
// game "Velmarch 1.4".
inline palvestrine::LocalContentDatabase ReadyContent() {
  palvestrine::LocalContentDatabase db;
  db.engines = {{"105.1", "/d/engine/105.1/spring", palvestrine::EnginePlatformLinux}};
  db.maps = {{"Red_Rock", "Red_Rock.sd7", "", "/d/maps/Red_Rock.sd7"}};
  db.games = {{"Velmarch 1.4", "velmarch-1.4.sdz", "Velmarch 1.4", "", "/d/games/velmarch-1.4.sdz", {}}};
  return db;
}

// The client's local content edited and taken over, as a scan that found the
// edited content would take it over.
template <class LocalContent, class Edit>
void EditLocalContent(LocalContent& content, Edit edit) {
  palvestrine::LocalContentDatabase db = content.Database();
  edit(db);
  content.TakeOver(std::move(db));
}

// A BATTLEOPENED line as the server writes it: words, then five TAB texts.
inline std::string OpenedLine(int id, const std::string& founder, const std::string& map = "Red Rock",
                              const std::string& game = "Velmarch 1.4", const std::string& engine = "105.1",
                              const std::string& title = "Team game, all welcome") {
  return "BATTLEOPENED " + std::to_string(id) + " 0 0 " + founder + " 10.0.0.5 8452 16 0 0 -1234 recoil\t" + engine +
         "\t" + map + "\t" + title + "\t" + game;
}

// Logged in as Bob: the autohost "Host" and the player "alice" come online
// and Host opens battle 12.
inline std::vector<std::string> ListRoomLines() {
  return {"ADDUSER Host DE 0 1 SPADS", "ADDUSER alice DE 0 2 Marvolund", OpenedLine(12, "Host")};
}

// After ListRoomLines: the server takes Bob into battle 12, where Host and
// alice are already.
inline std::vector<std::string> EnterRoomLines() {
  return {"JOINEDBATTLE 12 Host", "JOINEDBATTLE 12 alice", "JOINBATTLE 12 hash", "JOINEDBATTLE 12 Bob"};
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

}  // namespace test
