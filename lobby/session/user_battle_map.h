#pragma once
// Which battle each user is in (exact user names), and the other way round:
// the users of one battle without a walk over everybody. Player counts are
// taken again on every battle line, and a server holds thousands of users in
// battles.

#include <string>
#include <unordered_map>
#include <vector>

namespace palvestrine {

class UserBattleMap {
 public:
  using Map = std::unordered_map<std::string, int>;

  // The battle the user is in, or -1.
  int BattleOf(const std::string& user) const;
  bool Contains(const std::string& user) const { return byUser_.count(user) != 0; }
  // Maps the user to the battle, moving it out of any other one.
  void Set(const std::string& user, int battleId);
  // False when the user was not mapped.
  bool Erase(const std::string& user);
  // Forgets every user of the battle.
  void EraseBattle(int battleId);
  // The users of the battle in the order they were mapped to it.
  const std::vector<std::string>& UsersIn(int battleId) const;

  size_t size() const { return byUser_.size(); }
  bool empty() const { return byUser_.empty(); }
  void clear();
  Map::const_iterator begin() const { return byUser_.begin(); }
  Map::const_iterator end() const { return byUser_.end(); }

 private:
  void RemoveFromBattle(const std::string& user, int battleId);

  Map byUser_;
  std::unordered_map<int, std::vector<std::string>> byBattle_;
};

}  // namespace palvestrine
