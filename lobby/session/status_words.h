#pragma once
// The packed status words of the lobby protocol.

#include <cstdint>

namespace palvestrine {

// MYBATTLESTATUS / CLIENTBATTLESTATUS: bit 1 ready, 2..5 team, 6..9 ally team,
// 10 player (clear for a spectator), 11..17 handicap, 22..23 sync, 24..27 side.
struct BattleStatus {
  bool ready = false;
  int team = 0;
  int ally = 0;
  bool player = false;
  int handicap = 0;
  int sync = 0;
  int side = 0;

  // Each value is masked to its bit width, never clamped.
  uint32_t ToWord() const;
  static BattleStatus FromWord(uint32_t word);
};

// Team colours: 0xRRGGBB inside the program, 0x00BBGGRR (red in the lowest
// byte) on the wire, which is what other clients and the engine read. The
// swap is its own inverse; bits above the low 24 are dropped.
int ColourToWire(int rgb);
int ColourFromWire(int wire);

// CLIENTSTATUS: bit 0 in game, bit 1 away, bits 2..4 rank.
struct ClientStatus {
  bool inGame = false;
  bool away = false;
  int rank = 0;

  uint32_t ToWord() const;
  static ClientStatus FromWord(uint32_t word);
};

}  // namespace palvestrine
