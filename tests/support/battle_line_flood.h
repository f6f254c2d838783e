#pragma once
// Floods of battle lines for the cost checks of the lobby window: each kind
// of line a server may send thousands of times, with the lines that set the
// scene before it.

#include <string>
#include <vector>

namespace test {

struct BattleLineFlood {
  const char* name;
  std::vector<std::string> setup;  // sent first, not measured
  std::vector<std::string> lines;  // the measured flood
  int joinedBattle = -1;           // the room the user is in during the flood (-1 none)
};

inline std::string BattleOpenedLine(int id) {
  return "BATTLEOPENED " + std::to_string(id) + " 0 0 host" + std::to_string(id) +
         " 10.0.0.5 8452 16 0 0 -1234 recoil\t105.1\tRed Rock\tbattle " + std::to_string(id) + "\tVelmarch 1.4";
}

// `count` lines of each kind: BATTLEOPENED of new battles; BATTLECLOSED of
// every battle, oldest first (the most moved by an in-order list);
// UPDATEBATTLEINFO of every battle; SETSCRIPTTAGS with a new key each line in
// the user's own room.
inline std::vector<BattleLineFlood> BattleLineFloods(int count) {
  std::vector<std::string> opened;
  for (int i = 0; i < count; ++i) opened.push_back(BattleOpenedLine(1000 + i));
  std::vector<BattleLineFlood> floods;
  floods.push_back({"BATTLEOPENED", {}, opened, -1});
  BattleLineFlood closed{"BATTLECLOSED", opened, {}, -1};
  for (int i = 0; i < count; ++i) closed.lines.push_back("BATTLECLOSED " + std::to_string(1000 + i));
  floods.push_back(closed);
  BattleLineFlood updated{"UPDATEBATTLEINFO", opened, {}, -1};
  for (int i = 0; i < count; ++i)
    updated.lines.push_back("UPDATEBATTLEINFO " + std::to_string(1000 + i) + " 2 0 4321 Other Map");
  floods.push_back(updated);
  BattleLineFlood tags{"SETSCRIPTTAGS", opened, {}, 1000};
  for (int i = 0; i < count; ++i)
    tags.lines.push_back("SETSCRIPTTAGS game/modoptions/option" + std::to_string(i) + "=" + std::to_string(i));
  floods.push_back(tags);
  return floods;
}

}  // namespace test
