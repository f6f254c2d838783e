#include "lobby/session/user_battle_map.h"

#include <algorithm>

namespace palvestrine {

int UserBattleMap::BattleOf(const std::string& user) const {
  const auto it = byUser_.find(user);
  return it == byUser_.end() ? -1 : it->second;
}

void UserBattleMap::Set(const std::string& user, int battleId) {
  const auto [it, added] = byUser_.try_emplace(user, battleId);
  if (!added) {
    if (it->second == battleId) return;
    RemoveFromBattle(user, it->second);
    it->second = battleId;
  }
  byBattle_[battleId].push_back(user);
}

bool UserBattleMap::Erase(const std::string& user) {
  const auto it = byUser_.find(user);
  if (it == byUser_.end()) return false;
  RemoveFromBattle(user, it->second);
  byUser_.erase(it);
  return true;
}

void UserBattleMap::EraseBattle(int battleId) {
  const auto it = byBattle_.find(battleId);
  if (it == byBattle_.end()) return;
  for (const std::string& user : it->second) byUser_.erase(user);
  byBattle_.erase(it);
}

const std::vector<std::string>& UserBattleMap::UsersIn(int battleId) const {
  static const std::vector<std::string> none;
  const auto it = byBattle_.find(battleId);
  return it == byBattle_.end() ? none : it->second;
}

void UserBattleMap::clear() {
  byUser_.clear();
  byBattle_.clear();
}

void UserBattleMap::RemoveFromBattle(const std::string& user, int battleId) {
  const auto it = byBattle_.find(battleId);
  if (it == byBattle_.end()) return;
  std::vector<std::string>& users = it->second;
  const auto found = std::find(users.begin(), users.end(), user);
  if (found != users.end()) users.erase(found);
  if (users.empty()) byBattle_.erase(it);
}

}  // namespace palvestrine
