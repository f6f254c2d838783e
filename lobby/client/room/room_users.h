#pragma once
// Who is in which battle, and the last battle status heard for each user:
// kept for every battle, so a room entered later shows its members at once.

#include <string>
#include <unordered_map>
#include <vector>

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
  // The player's room, whose members' statuses are always kept (-1 none).
  void SetStatusRoom(int battleId) { statusRoom_ = battleId; }
  // The last battle status heard for each user.
  const MemberMap& LastMemberByUser() const { return lastMemberByUser_; }

  // False when the user is not mapped within `bound` (UserBattleMap::Set).
  bool MapUser(const std::string& user, int battleId, UserBattleMap::Bound bound = UserBattleMap::Bound::Both) {
    return battleByUser_.Set(user, battleId, bound);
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
  // kMaxLooseStatuses such were kept. A room member's always is: it takes
  // the place of a status of a user not in `roomId`, so users a server
  // names elsewhere never crowd out the player's room.
  bool MayKeepStatus(const std::string& user, bool roomMember) const;
  // Every last status's unknown (negative) rank becomes 0.
  void ZeroUnknownRanks();
  // A long session's users go: the next login announces them again.
  void ForgetUsers();
  // A user gone offline is in no battle and has no status.
  void ForgetUser(const std::string& user);

 private:
  UserBattleMap battleByUser_;
  // Adds the first status of the user, counting a loose one.
  BattleMember& KeepNewStatus(const std::string& user, BattleMember member, bool roomMember);
  // Forgets the status of a user not in `roomId` among `names` (all the
  // statuses when null): at most the room's members are passed over.
  void ForgetStatusOutside(int roomId, const std::vector<std::string>* names);
  void ForgetStatusOf(const std::string& user);

  MemberMap lastMemberByUser_;
  NameKeyIndex lastMemberNames_;
  // Statuses kept for users in no battle and not in the room, this login.
  size_t looseStatuses_ = 0;
  int statusRoom_ = -1;
};

}  // namespace palvestrine
