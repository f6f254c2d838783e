/*
 * Packs status fields into protocol words and back with shifts and masks. Bits no field covers are
 * lost in a round trip.
 */
#include "lobby/session/status_words.h"

namespace palvestrine {
namespace {
// The mask wraps values that don't fit: with mask 15, 16 becomes 0 and -1 becomes 15.
uint32_t Bits(int value, uint32_t mask, int shift) { return (static_cast<uint32_t>(value) & mask) << shift; }
int Field(uint32_t word, uint32_t mask, int shift) { return static_cast<int>((word >> shift) & mask); }
}  // namespace

uint32_t BattleStatus::ToWord() const {
  // Ready, team 3, ally 1 and player give 2 + 12 + 64 + 1024 = 1102.
  return (ready ? 1u << 1 : 0u) | Bits(team, 15, 2) | Bits(ally, 15, 6) | (player ? 1u << 10 : 0u) |
         Bits(handicap, 127, 11) | Bits(sync, 3, 22) | Bits(side, 15, 24);
}

BattleStatus BattleStatus::FromWord(uint32_t word) {
  BattleStatus s;
  s.ready = (word >> 1) & 1u;
  s.team = Field(word, 15, 2);
  s.ally = Field(word, 15, 6);
  s.player = (word >> 10) & 1u;
  s.handicap = Field(word, 127, 11);
  s.sync = Field(word, 3, 22);
  s.side = Field(word, 15, 24);
  return s;
}

int ColourToWire(int rgb) {
  const auto v = static_cast<uint32_t>(rgb);
  // Swaps the outer bytes and keeps the middle one: 0x112233 becomes 0x332211.
  return static_cast<int>(((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu));
}

int ColourFromWire(int wire) { return ColourToWire(wire); }

// In game with rank 5 gives 1 + (5 << 2) = 21.
uint32_t ClientStatus::ToWord() const { return (inGame ? 1u : 0u) | (away ? 2u : 0u) | Bits(rank, 7, 2); }

ClientStatus ClientStatus::FromWord(uint32_t word) {
  ClientStatus s;
  s.inGame = word & 1u;
  s.away = (word >> 1) & 1u;
  s.rank = Field(word, 7, 2);
  return s;
}

}  // namespace palvestrine
