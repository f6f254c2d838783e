/*
 * Keeps two indexes in step: user to battle, and battle to its users with running counts. Changes
 * to membership or spectator flags adjust the counts through Count, so CountsIn needs no walk. A
 * user's status is stored apart from membership and outlives Erase and EraseBattle until
 * ForgetStatus or clear.
 */
#include "lobby/session/user_battle_map.h"

#include "lobby/session/field_bounds.h"

namespace palvestrine {

int UserBattleMap::BattleOf(const std::string& user) const {
  const auto it = byUser_.find(user);
  return it == byUser_.end() ? -1 : it->second;
}

bool UserBattleMap::Set(const std::string& user, int battleId, Bound bound) {
  const auto mapped = byUser_.find(user);
  if (mapped != byUser_.end() && mapped->second == battleId) return true;
  // Moving a mapped user doesn't grow byUser_, so only a new one is held to kMaxUsers.
  if (bound == Bound::Both && mapped == byUser_.end() && byUser_.size() >= kMaxUsers) return false;
  // Refused before anything changes: a user turned away from a full battle stays in its old one.
  if (bound != Bound::None && UsersIn(battleId).size() >= kMaxRoomMembers) return false;
  const auto [it, added] = byUser_.try_emplace(user, battleId);
  // try_emplace leaves an existing entry alone, so it->second is still the old battle and must be
  // used before it is overwritten.
  if (!added) {
    RemoveFromBattle(user, it->second);
    it->second = battleId;
  }
  Battle& battle = byBattle_[battleId];
  battle.users.push_back(user);
  Count(battle, user, 1);
  return true;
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
  for (const std::string& user : it->second.users) byUser_.erase(user);
  byBattle_.erase(it);
}

const IndexedList<std::string>& UserBattleMap::UsersIn(int battleId) const {
  static const IndexedList<std::string> none;
  const auto it = byBattle_.find(battleId);
  return it == byBattle_.end() ? none : it->second.users;
}

void UserBattleMap::SetSpectator(const std::string& user, bool spectator) {
  // A first "not a spectator" leaves the flag as it was but still has to take the user out of the
  // unknown count.
  if (spectators_.count(user) == (spectator ? 1u : 0u) && statusKnown_.count(user)) return;
  if (statusKnown_.size() >= kMaxUsers && !statusKnown_.count(user)) return;
  const int battleId = BattleOf(user);
  const auto battle = battleId < 0 ? byBattle_.end() : byBattle_.find(battleId);
  // Taken out under the old flags and put back under the new ones. An unknown player who turns
  // spectator takes players and unknown from 1 to 0, then spectators from 0 to 1.
  if (battle != byBattle_.end()) Count(battle->second, user, -1);
  statusKnown_.insert(user);
  if (spectator) {
    spectators_.insert(user);
  } else {
    spectators_.erase(user);
  }
  if (battle != byBattle_.end()) Count(battle->second, user, 1);
}

void UserBattleMap::ForgetStatus(const std::string& user) {
  if (!statusKnown_.count(user)) return;
  const int battleId = BattleOf(user);
  const auto battle = battleId < 0 ? byBattle_.end() : byBattle_.find(battleId);
  if (battle != byBattle_.end()) Count(battle->second, user, -1);
  statusKnown_.erase(user);
  spectators_.erase(user);
  if (battle != byBattle_.end()) Count(battle->second, user, 1);
}

UserBattleMap::Counts UserBattleMap::CountsIn(int battleId) const {
  const auto it = byBattle_.find(battleId);
  return it == byBattle_.end() ? Counts{} : it->second.counts;
}

void UserBattleMap::clear() {
  struct Forgotten {
    Map byUser;
    std::unordered_map<int, Battle> byBattle;
    std::unordered_set<std::string> spectators;
    std::unordered_set<std::string> statusKnown;
  };
  release_.Release(
      Forgotten{std::move(byUser_), std::move(byBattle_), std::move(spectators_), std::move(statusKnown_)});
  // Moved-from containers have no promised contents, so each is set to an empty one.
  byUser_ = Map();
  byBattle_ = {};
  spectators_ = {};
  statusKnown_ = {};
}

void UserBattleMap::RemoveFromBattle(const std::string& user, int battleId) {
  const auto it = byBattle_.find(battleId);
  if (it == byBattle_.end()) return;
  if (it->second.users.Erase(user)) Count(it->second, user, -1);
  // Battles without users are dropped, so byBattle_ doesn't grow with battles once visited.
  if (it->second.users.empty()) byBattle_.erase(it);
}

// Reads the user's current flags, so a removal must come before they change.
void UserBattleMap::Count(Battle& battle, const std::string& user, int delta) {
  (spectators_.count(user) ? battle.counts.spectators : battle.counts.players) += delta;
  if (!statusKnown_.count(user)) battle.counts.unknown += delta;
}

}  // namespace palvestrine
