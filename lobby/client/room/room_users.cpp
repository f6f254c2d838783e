#include "lobby/client/room/room_users.h"

namespace palvestrine {

void RoomUsers::UnmapUserFrom(const std::string& user, int battleId) {
  if (battleByUser_.BattleOf(user) == battleId) battleByUser_.Erase(user);
}

BattleMember* RoomUsers::FindLastMember(const std::string& user) {
  const auto last = lastMemberByUser_.find(user);
  return last != lastMemberByUser_.end() ? &last->second : nullptr;
}

const BattleMember& RoomUsers::RememberMember(const std::string& user, BattleMember member) {
  lastMemberNames_.Add(user);
  const auto last = lastMemberByUser_.find(user);
  if (last == lastMemberByUser_.end()) return lastMemberByUser_.emplace(user, std::move(member)).first->second;
  member.skill = last->second.skill;
  if (member.colour < 0) member.colour = last->second.colour;
  last->second = std::move(member);
  return last->second;
}

void RoomUsers::SetSkill(const std::string& user, const std::string& key, double skill) {
  bool matched = false;
  for (const std::string& knownName : lastMemberNames_.NamesWithKey(key)) {
    if (BattleMember* last = FindLastMember(knownName)) {
      last->skill = skill;
      matched = true;
    }
  }
  if (BattleMember* exact = FindLastMember(user)) {
    exact->skill = skill;
    matched = true;
  }
  if (matched) return;
  BattleMember added;
  added.name = user;
  added.skill = skill;
  lastMemberByUser_.emplace(user, added);
  lastMemberNames_.Add(user);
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
}

}  // namespace palvestrine
