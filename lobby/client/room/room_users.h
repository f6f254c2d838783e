#pragma once
// Who is in which battle, and the last battle status heard for each user:
// kept for every battle, so a room entered later shows its members at once.

#include <string>
#include <unordered_map>

#include "lobby/session/field_bounds.h"
#include "lobby/session/indexed_list.h"
#include "lobby/session/lobby_state.h"
#include "lobby/session/user_battle_map.h"

namespace palvestrine {

class RoomUsers {
 public:
  using MemberMap = std::unordered_map<std::string, BattleMember>;
  // The last statuses kept, whatever a server names: as many as users.
  static constexpr size_t kMaxStatuses = kMaxUsers;
  // Of them, statuses of users in no battle and not in the room, which a
  // server has no reason to send: as many as a room holds.
  static constexpr size_t kMaxLooseStatuses = kMaxRoomMembers;
  // Names of one name key (case variants): a skill walks them all.
  static constexpr size_t kMaxNamesPerKey = 16;

  // Which battle each user is in, as the server said.
  const UserBattleMap& BattleByUser() const { return battleByUser_; }
  // The last battle status heard for each user.
  const MemberMap& LastMemberByUser() const { return lastMemberByUser_; }

  // False when the battle is full (kMaxRoomMembers) or too many users are
  // mapped; `pastBound` (the player, a founder) is mapped anyway.
  bool MapUser(const std::string& user, int battleId, bool pastBound = false) {
    return battleByUser_.Set(user, battleId, pastBound);
  }
  // The user leaves that battle (nothing when mapped to another).
  void UnmapUserFrom(const std::string& user, int battleId);
  void UnmapBattle(int battleId) { battleByUser_.EraseBattle(battleId); }
  void SetUserSpectator(const std::string& user, bool spectator) { battleByUser_.SetSpectator(user, spectator); }
  // The last status heard for the user, or null.
  BattleMember* FindLastMember(const std::string& user);
  // A status heard for the user: it keeps the skill known and, when it names
  // none, the colour. The stored status, or null when a new user's is not
  // kept (MayKeepStatus).
  const BattleMember* RememberMember(const std::string& user, BattleMember member, bool roomMember = false);
  // The user's skill into every last status of that name key and of the
  // exact name; a user with none gets one if MayKeepStatus. `key` is the
  // name's key. False when the skill was kept nowhere.
  bool SetSkill(const std::string& user, const std::string& key, double skill, bool roomMember = false);
  // A status for a user with none yet may be kept: fewer than kMaxStatuses
  // are, fewer than kMaxNamesPerKey share its key, and a user in no battle
  // and not a room member (`roomMember`) only while fewer than
  // kMaxLooseStatuses such were kept.
  bool MayKeepStatus(const std::string& user, bool roomMember) const;
  // Every last status's unknown (negative) rank becomes 0.
  void ZeroUnknownRanks();
  // A long session's users go: the next login announces them again.
  void ForgetUsers();

 private:
  UserBattleMap battleByUser_;
  // Adds the first status of the user, counting a loose one.
  BattleMember& KeepNewStatus(const std::string& user, BattleMember member, bool roomMember);

  MemberMap lastMemberByUser_;
  NameKeyIndex lastMemberNames_;
  // Statuses kept for users in no battle and not in the room, this login.
  size_t looseStatuses_ = 0;
};

}  // namespace palvestrine
