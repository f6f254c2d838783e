#pragma once
// Which battle each user is in (exact user names), and the other way round:
// the users of one battle without a walk over everybody, and how many of them
// are players and spectators. Player counts are taken again on every battle
// line, and a server holds thousands of users in one battle.

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "framework/core/background_release.h"
#include "lobby/session/indexed_list.h"

namespace palvestrine {

class UserBattleMap {
 public:
  using Map = std::unordered_map<std::string, int>;
  struct Counts {
    int players = 0;
    int spectators = 0;
    // Of the players, those whose status was never named (SetSpectator): a
    // battle's founder and the users of rooms the user is not in.
    int unknown = 0;
  };

  // The battle the user is in, or -1.
  int BattleOf(const std::string& user) const;
  bool Contains(const std::string& user) const { return byUser_.count(user) != 0; }
  // The bounds a user is mapped within: a user of another battle both
  // kMaxUsers mapped and kMaxRoomMembers in the battle; a member of the
  // player's room only the room's, so users of other battles never crowd
  // it out; the player and a battle's founder none.
  enum class Bound { Both, Room, None };
  // Maps the user to the battle, moving it out of any other one, within
  // `bound`. False when the user is not mapped there.
  bool Set(const std::string& user, int battleId, Bound bound = Bound::Both);
  // False when the user was not mapped.
  bool Erase(const std::string& user);
  // Forgets every user of the battle.
  void EraseBattle(int battleId);
  // The users of the battle in the order they were mapped to it.
  const IndexedList<std::string>& UsersIn(int battleId) const;

  // Whether the user (mapped or not) counts as a spectator; users never
  // named here count as players. At most kMaxUsers users are named.
  void SetSpectator(const std::string& user, bool spectator);
  Counts CountsIn(int battleId) const;
  // The user's status is never named again (a user gone, a status
  // forgotten): it counts as unknown.
  void ForgetStatus(const std::string& user);

  size_t size() const { return byUser_.size(); }
  bool empty() const { return byUser_.empty(); }
  // Forgets the users, their battles and their spectator flags.
  void clear();
  Map::const_iterator begin() const { return byUser_.begin(); }
  Map::const_iterator end() const { return byUser_.end(); }

 private:
  struct Battle {
    IndexedList<std::string> users;
    Counts counts;
  };
  void RemoveFromBattle(const std::string& user, int battleId);
  void Count(Battle& battle, const std::string& user, int delta);

  Map byUser_;
  std::unordered_map<int, Battle> byBattle_;
  std::unordered_set<std::string> spectators_;
  std::unordered_set<std::string> statusKnown_;
  // What clear() forgot is freed here, not in the frame.
  BackgroundRelease release_;
};

}  // namespace palvestrine
