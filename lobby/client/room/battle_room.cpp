#include "lobby/client/room/battle_room.h"

#include <algorithm>

namespace palvestrine {

const std::vector<std::string>* BattleRoom::CachedSides(const std::string& game) const {
  return sideListCacheValid_ && sideListCacheKey_ == game ? &sideListCache_ : nullptr;
}

void BattleRoom::Enter(int battleId) {
  joinedBattleId_ = battleId;
  pendingBattleId_ = -1;
  rejoinPending_ = false;
  sentSync_ = 0;
}

void BattleRoom::LeaveForJoin() {
  joinedBattleId_ = -1;
  rejoinPending_ = false;
  sentSync_ = 0;
}

void BattleRoom::Reset() {
  joinedBattleId_ = -1;
  pendingBattleId_ = -1;
  statusRequestPending_ = false;
  rejoinPending_ = false;
  rejoinFounder_.clear();
  rejoinTitle_.clear();
  rejoinUntil_ = 0.0;
  editAwaitingHost_ = false;
  sentSync_ = 0;
}

void BattleRoom::MarkLost(const BattleInfo* listed) {
  if (joinedBattleId_ >= 0) {
    pendingBattleId_ = joinedBattleId_;
    rejoinPending_ = true;
    // A second drop before the rejoin finds the list empty and keeps them.
    if (listed) {
      rejoinFounder_ = listed->founder;
      rejoinTitle_ = listed->title;
    }
  }
  rejoinUntil_ = 0.0;
}

void BattleRoom::BeginEdit() {
  editAwaitingHost_ = true;
  editPreviousTeam_ = localTeam_;
  editPreviousAlly_ = localAlly_;
}

void BattleRoom::BeginSideChange(int index, const std::string& label) {
  localSide_ = index;
  sideChangePending_ = true;
  pendingSideIndex_ = index;
  pendingSideLabel_ = label;
}

void BattleRoom::EndSideChange() {
  sideChangePending_ = false;
  pendingSideIndex_ = -1;
  pendingSideLabel_.clear();
}

void BattleRoom::PutStartRect(const StartRect& rect) {
  RemoveStartRect(rect.ally);
  startRects_.push_back(rect);
}

void BattleRoom::RemoveStartRect(int ally) {
  startRects_.erase(
      std::remove_if(startRects_.begin(), startRects_.end(), [&](const StartRect& r) { return r.ally == ally; }),
      startRects_.end());
}

void BattleRoom::UnmapUserFrom(const std::string& user, int battleId) {
  if (battleByUser_.BattleOf(user) == battleId) battleByUser_.Erase(user);
}

BattleMember* BattleRoom::FindLastMember(const std::string& user) {
  const auto last = lastMemberByUser_.find(user);
  return last != lastMemberByUser_.end() ? &last->second : nullptr;
}

const BattleMember& BattleRoom::RememberMember(const std::string& user, BattleMember member) {
  lastMemberNames_.Add(user);
  const auto last = lastMemberByUser_.find(user);
  if (last == lastMemberByUser_.end()) return lastMemberByUser_.emplace(user, std::move(member)).first->second;
  member.skill = last->second.skill;
  if (member.colour < 0) member.colour = last->second.colour;
  last->second = std::move(member);
  return last->second;
}

void BattleRoom::SetSkill(const std::string& user, const std::string& key, double skill) {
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

void BattleRoom::ZeroUnknownRanks() {
  for (auto& [userName, member] : lastMemberByUser_) {
    if (member.rank < 0) member.rank = 0;
  }
}

void BattleRoom::ForgetUsers() {
  battleByUser_.clear();
  // A fresh map gives back the buckets of a long session.
  lastMemberByUser_ = MemberMap();
  lastMemberNames_.clear();
}

const std::vector<std::string>& BattleRoom::CacheSides(const std::string& game, std::vector<std::string> sides) const {
  sideListCache_ = std::move(sides);
  sideListCacheKey_ = game;
  sideListCacheValid_ = true;
  return sideListCache_;
}

void BattleRoom::DropSideCache() {
  sideListCacheValid_ = false;
  sideListCacheKey_.clear();
  sideListCache_.clear();
}

}  // namespace palvestrine
