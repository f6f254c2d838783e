#pragma once
// The battle options the room column shows, read from a battle's script tags.

#include <string>
#include <vector>

#include "lobby/session/battle_info.h"

namespace palvestrine {

struct BattleOptionRow {
  std::string label;
  std::string value;
};

// Size, Windspeed, Metal Extraction, Gravity, Water Level, Max Units, Start
// Energy, Start Metal and Final Boss Spawn, each from the first of its tags
// that is set, else its default. Water Level has no default: the row is left
// out, unless the previewed map has water (`previewHasWater`), which shows "0".
std::vector<BattleOptionRow> BattleOptionRows(const BattleInfo& battle, bool previewHasWater);

}  // namespace palvestrine
