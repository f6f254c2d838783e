#pragma once
// Battle options read from a battle's script tags.

#include <string>
#include <vector>

namespace palvestrine {

struct BattleInfo;

// The value of the first candidate found among the battle's script tags, keys
// compared by name key; empty when none matches.
std::string FindBattleOption(const BattleInfo& battle, const std::vector<const char*>& candidates);

}  // namespace palvestrine
