/*
 * Keeps which battle each user is in and the last battle status heard, within fixed limits.
 * RememberMember and SetSkill change an existing status in place; a new name must first pass
 * MayKeepStatus, and KeepNewStatus then stores it, dropping a status from outside the room if a
 * member needs the place. The status map and the name index have to change together, which is why
 * adding goes through KeepNewStatus and removing through ForgetStatusOf. Who counts as outside
 * depends on the battle map and the status room, so both should be current before a status is
 * stored.
 */
#include "lobby/client/room/room_users.h"

#include <algorithm>

#include "lobby/session/name_keys.h"

namespace palvestrine {

void RoomUsers::UnmapUserFrom(const std::string& user, int battleId) {
  if (battleByUser_.BattleOf(user) == battleId) battleByUser_.Erase(user);
}

BattleMember* RoomUsers::FindLastMember(const std::string& user) {
  const auto last = lastMemberByUser_.find(user);
  return last != lastMemberByUser_.end() ? &last->second : nullptr;
}

bool RoomUsers::MayKeepStatus(const std::string& user, bool roomMember) const {
  const std::vector<std::string>& sameKey = lastMemberNames_.NamesWithKey(NormalizeName(user));
  if (roomMember) {
    // Unless the room itself holds every name of the key.
    return sameKey.size() < kMaxNamesPerKey || std::any_of(sameKey.begin(), sameKey.end(), [&](const std::string& n) {
             return battleByUser_.BattleOf(n) != statusRoom_ || statusRoom_ < 0;
           });
  }
  if (lastMemberByUser_.size() >= kMaxStatuses) return false;
  if (sameKey.size() >= kMaxNamesPerKey) return false;
  return battleByUser_.Contains(user) || looseStatuses_ < kMaxLooseStatuses;
}

BattleMember& RoomUsers::KeepNewStatus(const std::string& user, BattleMember member, bool roomMember) {
  if (roomMember) {
    const std::string key = NormalizeName(user);
    if (lastMemberNames_.NamesWithKey(key).size() >= kMaxNamesPerKey) {
      // A copy, because forgetting a name changes the index's own list while it would be searched.
      const std::vector<std::string> sameKey = lastMemberNames_.NamesWithKey(key);
      ForgetStatusOutside(statusRoom_, &sameKey);
    }
    // Checked after the key limit, since dropping a name there may already have freed a place.
    if (lastMemberByUser_.size() >= kMaxStatuses) ForgetStatusOutside(statusRoom_, nullptr);
  }
  if (!roomMember && !battleByUser_.Contains(user)) ++looseStatuses_;
  lastMemberNames_.Add(user);
  return lastMemberByUser_.emplace(user, std::move(member)).first->second;
}

void RoomUsers::ForgetStatusOutside(int roomId, const std::vector<std::string>* names) {
  const auto outside = [&](const std::string& name) { return roomId < 0 || battleByUser_.BattleOf(name) != roomId; };
  if (names) {
    const auto found = std::find_if(names->begin(), names->end(), outside);
    if (found != names->end()) ForgetStatusOf(*found);
    return;
  }
  for (const auto& [name, member] : lastMemberByUser_) {
    if (!outside(name)) continue;
    // The name is copied because it is the key of the entry being erased. The loop has to end here
    // too, as its iterator is gone with that entry.
    ForgetStatusOf(std::string(name));
    return;
  }
}

void RoomUsers::ForgetStatusOf(const std::string& user) {
  lastMemberNames_.Remove(user);
  battleByUser_.ForgetStatus(user);
  lastMemberByUser_.erase(user);
}

void RoomUsers::ForgetUser(const std::string& user) {
  ForgetStatusOf(user);
  battleByUser_.Erase(user);
}

const BattleMember* RoomUsers::RememberMember(const std::string& user, BattleMember member, bool roomMember) {
  const auto last = lastMemberByUser_.find(user);
  if (last == lastMemberByUser_.end()) {
    if (!MayKeepStatus(user, roomMember)) return nullptr;
    return &KeepNewStatus(user, std::move(member), roomMember);
  }
  // Skills come from script tags, not from status lines, so replacing the status without this
  // would lose the skill.
  member.skill = last->second.skill;
  if (member.colour < 0) member.colour = last->second.colour;
  last->second = std::move(member);
  return &last->second;
}

bool RoomUsers::SetSkill(const std::string& user, const std::string& key, double skill, bool roomMember) {
  bool matched = false;
  for (const std::string& knownName : lastMemberNames_.NamesWithKey(key)) {
    if (BattleMember* last = FindLastMember(knownName)) {
      last->skill = skill;
      matched = true;
    }
  }
  // The exact name is looked up as well, in case the given key does not lead to it. Reaching the
  // same status twice just sets the same skill again.
  if (BattleMember* exact = FindLastMember(user)) {
    exact->skill = skill;
    matched = true;
  }
  if (matched) return true;
  if (!MayKeepStatus(user, roomMember)) return false;
  BattleMember added;
  added.name = user;
  added.skill = skill;
  KeepNewStatus(user, std::move(added), roomMember);
  return true;
}

void RoomUsers::ZeroUnknownRanks() {
  for (auto& [userName, member] : lastMemberByUser_) {
    if (member.rank < 0) member.rank = 0;
  }
}

void RoomUsers::ForgetUsers() {
  battleByUser_.clear();
  // A fresh map gives back the buckets of a long session.
  lastMemberByUser_ = MemberMap();
  lastMemberNames_.clear();
  looseStatuses_ = 0;
}

}  // namespace palvestrine
