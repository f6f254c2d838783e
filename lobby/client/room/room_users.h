#pragma once
// Who is in which battle, and the last battle status heard for each user:
// kept for every battle, so a room entered later shows its members at once.

#include <string>
#include <unordered_map>

#include "lobby/session/indexed_list.h"
#include "lobby/session/lobby_state.h"
#include "lobby/session/user_battle_map.h"

namespace palvestrine {

class RoomUsers {
 public:
  using MemberMap = std::unordered_map<std::string, BattleMember>;

  // Which battle each user is in, as the server said.
  const UserBattleMap& BattleByUser() const { return battleByUser_; }
  // The last battle status heard for each user.
  const MemberMap& LastMemberByUser() const { return lastMemberByUser_; }

  void MapUser(const std::string& user, int battleId) { battleByUser_.Set(user, battleId); }
  // The user leaves that battle (nothing when mapped to another).
  void UnmapUserFrom(const std::string& user, int battleId);
  void UnmapBattle(int battleId) { battleByUser_.EraseBattle(battleId); }
  void SetUserSpectator(const std::string& user, bool spectator) { battleByUser_.SetSpectator(user, spectator); }
  // The last status heard for the user, or null.
  BattleMember* FindLastMember(const std::string& user);
  // A status heard for the user: it keeps the skill known and, when it names
  // none, the colour. The stored status.
  const BattleMember& RememberMember(const std::string& user, BattleMember member);
  // The user's skill into every last status of that name key and of the
  // exact name; a user with none gets one. `key` is the name's key.
  void SetSkill(const std::string& user, const std::string& key, double skill);
  // Every last status's unknown (negative) rank becomes 0.
  void ZeroUnknownRanks();
  // A long session's users go: the next login announces them again.
  void ForgetUsers();

 private:
  UserBattleMap battleByUser_;
  MemberMap lastMemberByUser_;
  NameKeyIndex lastMemberNames_;
};

}  // namespace palvestrine
