/*
 * Keeps a lobby session's users, channels, battles and room members, and finds them by name or id.
 * LobbyState edits a list first and then tells the matching index what moved, so that a lookup
 * seldom has to rebuild it. The total of channel memberships and the order of private
 * conversations sit beside the channels and have to change with them. BattleListModel holds a
 * second copy of the battles and repeats a single append, replacement or removal on it, or copies
 * the whole list when the two do not line up. It then finds its selected row again from the battle
 * id it remembers.
 */
#include "lobby/session/lobby_state.h"

#include <algorithm>
#include <ctime>
#include <unordered_set>
#include <utility>

#include "lobby/session/chat_rules.h"
#include "lobby/session/field_bounds.h"
#include "platform/local_time.h"

namespace palvestrine {

// Both cached values are thread_local, so threads share nothing here and need no lock. The
// starting -1 matches no ordinary time, which makes the first call on a thread format the text.
std::string ClockTimeText() {
  // A flood records many lines a second: the text is made once a second.
  thread_local std::time_t madeFor = -1;
  thread_local std::string made;
  const std::time_t now = std::time(nullptr);
  // Compared for inequality, not for later: a clock set back also gets a new text.
  if (now != madeFor) {
    made = platform::FormatLocalTime("%H:%M:%S", now);
    madeFor = now;
  }
  return made;
}

LobbyState::LobbyState() { protocolLog.JoinBudget(chatBudget); }

void LobbyState::AppendProtocolLog(std::string text, bool fromServer) {
  protocolLog.push_back(
      ChatMessage{"server", fromServer ? "server" : "client", std::move(text), fromServer, ClockTimeText()});
}

// The channel objects stay in place, so channelIndex_ and privateOrder_ remain right and are not
// touched. Only what hangs on the session is emptied, and memberships_ returns to zero together
// with the member lists it counts.
void LobbyState::ForgetSession() {
  // Handed to another thread to free: the memory goes back without holding
  // the frame.
  struct Forgotten {
    decltype(LobbyState::users) users;
    std::vector<IndexedList<std::string>> members;
    BattleList battles;
    decltype(LobbyState::battleMembers) battleMembers;
  };
  Forgotten forgotten{std::move(users), {}, std::move(battles), std::move(battleMembers)};
  forgotten.members.reserve(channels.size());
  for (LobbyChannel& channel : channels) {
    forgotten.members.push_back(std::move(channel.members));
    // A moved-from list is valid but its content is unspecified, so a fresh one is put in its
    // place. The same holds for users, battles and battleMembers below.
    channel.members = decltype(channel.members)();
    // The next session joins its channels again.
    channel.rejoin = channel.rejoin || channel.joined;
    // Cleared only after rejoin has read it. Because rejoin is OR-ed, a second disconnect before
    // the channel is joined again does not lose the wish to return.
    channel.joined = false;
    channel.joinAsked = false;
  }
  users = decltype(users)();
  memberships_ = 0;
  unansweredLines.clear();
  battles = BattleList();
  battleMembers = decltype(battleMembers)();
  battleIndex_.Rebuild(battles);
  release_.Release(std::move(forgotten));
}

LobbyUser* LobbyState::FindUser(const std::string& name) { return users.Find(name); }

const LobbyUser* LobbyState::FindUser(const std::string& name) const { return users.Find(name); }

bool LobbyState::UpsertUser(const LobbyUser& user) {
  LobbyUser* stored = FindUser(user.name);
  if (!stored) {
    // The cap stops only new names; a user already listed is still updated when the list is full.
    if (users.size() >= kMaxUsers) return false;
    users.push_back(user);
    return true;
  }
  if (!user.info.empty()) stored->info = user.info;
  stored->inGame = user.inGame;
  stored->away = user.away;
  if (user.rank >= 0) stored->rank = user.rank;
  return true;
}

void LobbyState::RemoveUser(const std::string& name) {
  users.Erase(name);
  // Erase tells whether the user was in that channel, so memberships_ drops by one for each list
  // that really held the name.
  for (LobbyChannel& channel : channels) UnlistMembers(channel.members.Erase(name) ? 1 : 0);
  RemoveBattleMember(name);
}

LobbyChannel* LobbyState::FindChannel(const std::string& name) {
  const size_t i = channelIndex_.Find(channels, name);
  return i < channels.size() ? &channels[i] : nullptr;
}

// Applies no cap of its own; names that come from the server go through FindOrAddServerChannel for
// that. Appending may reallocate the vector, which ends earlier channel pointers and references.
LobbyChannel& LobbyState::FindOrAddChannel(const std::string& name) {
  if (LobbyChannel* channel = FindChannel(name)) return *channel;
  LobbyChannel added;
  added.name = name;
  added.messages.JoinBudget(chatBudget);
  channels.push_back(std::move(added));
  channelIndex_.Appended(channels);
  // FindOrAddServerChannel subtracts the size of this list to count the public channels, so a
  // private conversation has to be entered here when it is created.
  if (IsPrivateChannel(name)) privateOrder_.push_back(name);
  return channels.back();
}

void LobbyState::ForgetChat() {
  channels.clear();
  memberships_ = 0;
  channelIndex_.Rebuild(channels);
  privateOrder_.clear();
  currentChannel = "main";
  unansweredLines.clear();
}

std::vector<std::string> LobbyState::DropOldPrivateConversations() {
  if (privateOrder_.size() <= kMaxPrivateConversations) return {};
  // Down to three quarters of the cap in one pass: a flood of new names pays
  // one pass over the channels per many lines, not one per line.
  const size_t keep = kMaxPrivateConversations - kMaxPrivateConversations / 4;
  std::unordered_set<std::string> gone;
  std::vector<std::string> dropped;
  // The channels before the first one dropped keep their places: the pass
  // costs the newer channels, not every channel ever mentioned.
  size_t first = channels.size();
  size_t left = privateOrder_.size();
  for (const std::string& name : privateOrder_) {
    if (left <= keep) break;
    const LobbyChannel* channel = FindChannel(name);
    // Skipped names still count in `left`, so when many conversations were opened the pass can end
    // with more than `keep`.
    if (channel && (channel->opened || name == currentChannel)) continue;
    if (!gone.insert(name).second) continue;
    // A name whose channel no longer exists leaves privateOrder_ too, but is not reported as
    // dropped.
    if (channel) {
      dropped.push_back(name);
      first = std::min(first, static_cast<size_t>(channel - channels.data()));
    }
    --left;
  }
  std::erase_if(privateOrder_, [&](const std::string& name) { return gone.count(name) > 0; });
  // Has to run before the channels are erased, while their member counts can still be read.
  for (const std::string& name : dropped) UnlistMembers(FindChannel(name)->members.size());
  const auto kept = std::remove_if(channels.begin() + static_cast<std::ptrdiff_t>(first), channels.end(),
                                   [&](const LobbyChannel& channel) { return gone.count(channel.name) > 0; });
  channels.erase(kept, channels.end());
  // remove_if keeps the order of the survivors, which is what lets the index renumber only from
  // `first` on.
  channelIndex_.Erased(channels, first, dropped);
  return dropped;
}

LobbyChannel* LobbyState::FindOrAddServerChannel(const std::string& name, bool joined) {
  if (LobbyChannel* channel = FindChannel(name)) return channel;
  const size_t cap = joined ? kMaxChannels + kMaxJoinedChannels : kMaxChannels;
  // Private conversations neither count here nor are refused. With 1200 channels of which 210 are
  // private, 990 count, so one more public channel fits under 1000.
  if (!IsPrivateChannel(name) && channels.size() - privateOrder_.size() >= cap) return nullptr;
  return &FindOrAddChannel(name);
}

bool LobbyState::AddChannelMember(const std::string& channel, const std::string& user) {
  LobbyChannel* found = FindOrAddServerChannel(channel);
  // Nothing left out means the user is a member, whether just added or there before.
  return found && AddChannelMembers(*found, {user}, 0) == 0;
}

size_t LobbyState::AddChannelMembers(LobbyChannel& channel, const std::vector<std::string>& names, size_t first) {
  size_t left = 0;
  for (size_t i = first; i < names.size(); ++i) {
    // Tested before the bounds, so a name already listed is not reported as left out of a full
    // channel.
    if (channel.members.Contains(names[i])) continue;
    if (channel.members.size() >= kMaxChannelMembers || memberships_ >= kMaxChannelMemberships) {
      ++left;
      continue;
    }
    channel.members.push_back(names[i]);
    ++memberships_;
  }
  return left;
}

void LobbyState::ClearChannelMembers(LobbyChannel& channel) {
  // The size has to be taken before the list is cleared, or memberships_ would keep counting the
  // members that left.
  UnlistMembers(channel.members.size());
  channel.members.clear();
}

void LobbyState::RemoveChannelMember(const std::string& channel, const std::string& user) {
  LobbyChannel* found = FindChannel(channel);
  if (!found) return;
  UnlistMembers(found->members.Erase(user) ? 1 : 0);
}

void LobbyState::AppendChatMessage(const ChatMessage& message) {
  LobbyChannel& channel = FindOrAddChannel(message.channel);
  channel.messages.push_back(message);
  ++channel.unread;
}

size_t BattleIndex::Find(const BattleList& list, int id) {
  if (indexed_ != list.size() || shape_ != list.Shape()) Rebuild(list);
  // A hit is checked against the list itself, since an entry may be out of date. The rebuild
  // empties the map, so the entry is looked up again afterwards.
  const size_t* at = byId_.Find(id);
  if (at && (*at >= list.size() || list[*at].id != id)) {
    Rebuild(list);
    at = byId_.Find(id);
  }
  // Example: id 5 is listed twice but has one entry in the map. Once Removed erases that entry,
  // the other battle is still listed, and the differing sizes are the sign to search for it.
  if (!at && byId_.size() != list.size()) {
    // Ids listed twice (only other code can do that): walk the list.
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].id == id) return i;
  }
  return at ? *at : list.size();
}

size_t BattleIndex::FindFounder(const BattleList& list, const std::string& founder) {
  if (indexed_ != list.size() || shape_ != list.Shape()) Rebuild(list);
  const size_t* at = byFounder_.Find(founder);
  // Replaced leaves the former founder's entry behind, and this check catches it. If the battle at
  // 3 passes from A to B, A still points to 3, the founder there is B, and the rebuild drops A.
  if (at && (*at >= list.size() || list[*at].founder != founder)) {
    Rebuild(list);
    at = byFounder_.Find(founder);
  }
  return at ? *at : list.size();
}

void BattleIndex::Appended(const BattleList& list) {
  // Only a list exactly one longer than the indexed one can be followed. Passing this test also
  // means the list is not empty, so back() is valid.
  if (indexed_ + 1 != list.size()) return Rebuild(list);
  byId_.Emplace(list.back().id, list.size() - 1);
  byFounder_.Emplace(list.back().founder, list.size() - 1);
  indexed_ = list.size();
  shape_ = list.Shape();
}

void BattleIndex::Replaced(const BattleList& list, size_t position) {
  if (indexed_ != list.size() || position >= list.size()) return Rebuild(list);
  // The id at this position is the same as before, so byId_ needs no change.
  byFounder_[list[position].founder] = position;
}

// Expects the list as it is after the removal. Example: of five battles the one at 1 goes, the
// list now has four, and the battle once at 4 has its entries changed to 1. If the last battle was
// removed, `position` equals the new size and nothing has moved.
void BattleIndex::Removed(const BattleList& list, size_t position, int id, const std::string& founder) {
  if (indexed_ != list.size() + 1 || position > list.size()) return Rebuild(list);
  const size_t moved = list.size();  // where the battle now at `position` was
  const size_t* byId = byId_.Find(id);
  // Erased only if the entry points to the removed place; an equal id or founder may belong to
  // another battle.
  if (byId && *byId == position) byId_.Erase(id);
  const size_t* byFounder = byFounder_.Find(founder);
  if (byFounder && *byFounder == position) byFounder_.Erase(founder);
  if (position < list.size()) {
    const BattleInfo& battle = list[position];
    size_t* idHit = byId_.Find(battle.id);
    if (idHit && *idHit == moved) *idHit = position;
    size_t* founderHit = byFounder_.Find(battle.founder);
    if (founderHit && *founderHit == moved) *founderHit = position;
  }
  indexed_ = list.size();
  shape_ = list.Shape();
}

void BattleIndex::Rebuild(const BattleList& list) {
  byId_.clear();
  byFounder_.clear();
  for (size_t i = 0; i < list.size(); ++i) {
    byId_.Emplace(list[i].id, i);
    byFounder_.Emplace(list[i].founder, i);
  }
  indexed_ = list.size();
  shape_ = list.Shape();
}

void LobbyState::UpsertBattle(const BattleInfo& battle) {
  // This lookup also brings the index up to date with the list, which Appended relies on below.
  const size_t position = BattlePosition(battle.id);
  if (position < battles.size()) {
    // The assignment overwrites the whole record, so the stored arrival is saved first and put
    // back.
    const uint64_t arrival = battles[position].arrival;
    battles[position] = battle;
    battles[position].arrival = arrival;
    battleIndex_.Replaced(battles, position);
    return;
  }
  battles.push_back(battle);
  battles.back().arrival = ++arrivals_;
  battleIndex_.Appended(battles);
}

size_t LobbyState::RemoveBattle(int id) {
  const size_t position = BattlePosition(id);
  if (position >= battles.size()) return kNotListed;
  // Copied because the slot is overwritten or popped before the index is told which founder left.
  const std::string founder = battles[position].founder;
  // The test keeps the last battle from being moved onto itself.
  if (position + 1 < battles.size()) battles[position] = std::move(battles.back());
  battles.pop_back();
  battleIndex_.Removed(battles, position, id, founder);
  return position;
}

size_t LobbyState::FounderBattlePosition(const std::string& founder) {
  return founder.empty() ? battles.size() : battleIndex_.FindFounder(battles, founder);
}

BattleInfo* LobbyState::FindBattle(int id) {
  if (id < 0) return nullptr;
  const size_t i = BattlePosition(id);
  return i < battles.size() ? &battles[i] : nullptr;
}

size_t LobbyState::BattlePosition(int id) { return battleIndex_.Find(battles, id); }

bool LobbyState::HasBattleOfIdOrFounder(int id, const std::string& founder) {
  if (BattlePosition(id) < battles.size()) return true;
  return !founder.empty() && battleIndex_.FindFounder(battles, founder) < battles.size();
}

bool LobbyState::UpsertBattleMember(const BattleMember& member) {
  BattleMember* stored = battleMembers.Find(member.name);
  if (!stored) {
    // Compared with > so that the player fits in addition to kMaxRoomMembers others.
    if (battleMembers.size() > kMaxRoomMembers) return false;
    battleMembers.push_back(member);
    return true;
  }
  // The member is already listed and the record brings no status, so the stored one stays whole
  // and the result is still true.
  if (member.team < 0 && member.ally < 0 && member.side < 0 && !member.ready) return true;
  BattleMember merged = member;
  if (merged.rank < 0) merged.rank = stored->rank;
  if (merged.skill < 0) merged.skill = stored->skill;
  // An untouched BattleMember has handicap 0, not -1, so a caller has to pass a negative value to
  // keep the stored handicap.
  if (merged.handicap < 0) merged.handicap = stored->handicap;
  if (merged.colour < 0) merged.colour = stored->colour;
  *stored = std::move(merged);
  return true;
}

void LobbyState::RemoveBattleMember(const std::string& name) { battleMembers.Erase(name); }

int LobbyState::FindUserRank(const std::string& name) const {
  // An exact match settles it even when its rank is -1; the name key is then not tried.
  if (const LobbyUser* exact = FindUser(name)) return exact->rank;
  const std::vector<std::string>& sameKey = users.NamesWithKey(NormalizeName(name));
  const LobbyUser* first = sameKey.empty() ? nullptr : FindUser(sameKey.front());
  return first ? first->rank : -1;
}

void BattleListModel::Assign(const BattleList& list) {
  // The model's own list may be passed after it was edited in place: nothing is copied, but the
  // revision and the selection still follow.
  if (&list != &battles) battles = list;
  ++revision_;
  ClampSelection();
}

void BattleListModel::AssignChanged(const BattleList& list, size_t index) {
  const size_t n = list.size();
  // A replacement needs equal sizes and the same id at `index`; an append needs a copy one
  // shorter, with `index` last. For a list of 10 and index 9, a copy of 9 appends and a copy of 10
  // replaces.
  const bool replaced = &list != &battles && index < n && battles.size() == n && battles[index].id == list[index].id;
  const bool appended = &list != &battles && index + 1 == n && battles.size() + 1 == n;
  if (!replaced && !appended) return Assign(list);
  if (replaced) {
    battles[index] = list[index];
  } else {
    battles.push_back(list[index]);
  }
  ++revision_;
  ClampSelection(index);
}

void BattleListModel::Removed(const BattleList& list, size_t position, int id) {
  if (&list == &battles || battles.size() != list.size() + 1 || position >= battles.size() ||
      battles[position].id != id)
    return Assign(list);
  // Repeats the move LobbyState::RemoveBattle made, so that both lists keep the same rows.
  if (position + 1 < battles.size()) battles[position] = std::move(battles.back());
  battles.pop_back();
  ++revision_;
  ClampSelection(position);
}

bool BattleListModel::SetScriptTags(size_t index, int id,
                                    const std::vector<std::pair<std::string, std::string>>& tags) {
  if (index >= battles.size() || battles[index].id != id) return false;
  for (const auto& [key, value] : tags) {
    auto& stored = battles[index].scriptTags;
    // Once the tags are full, new keys are passed over while known keys still take their new
    // value; the result is true either way.
    if (stored.size() < kMaxScriptTags || stored.count(key)) stored[key] = value;
  }
  ++revision_;
  return true;
}

void BattleListModel::ClampSelection(size_t changed) {
  const int n = static_cast<int>(battles.size());
  if (n == 0) {
    selected = -1;
    trackedRow_ = -1;
    // Forgetting the id as well lets the next list that is not empty select its first row.
    trackedId_ = -1;
    return;
  }
  // An unchanged row means nobody has written `selected` since the last call, so the remembered
  // battle is followed. Example: of ids 10, 11, 12, 13 the last is selected and 11 is removed. 13
  // moves to row 1, row 3 no longer exists, and the changed row 1 holds 13, so `selected` becomes
  // 1.
  if (selected == trackedRow_ && trackedId_ >= 0) {
    // Follow the battle; a battle that has gone takes the selection with it.
    if (selected >= 0 && selected < n && battles[static_cast<size_t>(selected)].id == trackedId_) return;
    // Only the changed row can newly hold it: no walk over thousands.
    selected = -1;
    if (changed != kAnyRow) {
      if (changed < battles.size() && battles[changed].id == trackedId_) selected = static_cast<int>(changed);
    } else {
      for (int row = 0; row < n; ++row) {
        if (battles[static_cast<size_t>(row)].id == trackedId_) {
          selected = row;
          break;
        }
      }
    }
    // trackedId_ is kept even when the row is -1: nothing else gets selected, and the battle is
    // selected again if its id comes back.
    trackedRow_ = selected;
    return;
  }
  // Reached when nothing was followed or a row was written directly. Row 9 of four battles becomes
  // 3, a negative row becomes 0, and the battle there is followed from now on.
  if (selected < 0) {
    selected = 0;
  } else if (selected >= n) {
    selected = n - 1;
  }
  trackedRow_ = selected;
  trackedId_ = battles[static_cast<size_t>(selected)].id;
}

bool BattleListModel::SelectId(int id) {
  // Negative ids are refused because -1 stands for no battle in trackedId_.
  if (id < 0) return false;
  for (size_t row = 0; row < battles.size(); ++row) {
    if (battles[row].id != id) continue;
    selected = static_cast<int>(row);
    trackedRow_ = selected;
    trackedId_ = id;
    return true;
  }
  return false;
}

int BattleListModel::SelectedId() const {
  const BattleInfo* battle = At(selected);
  return battle ? battle->id : -1;
}

void BattleListModel::FollowBattle(LobbyState& session, int id) {
  const size_t i = session.BattlePosition(id);
  if (i < session.battles.size()) return AssignChanged(session.battles, i);
  Assign(session.battles);
}

// The row is chosen in the copy but read from the session, so it names the right battle only while
// the copy has followed the session's latest change.
const BattleInfo* BattleListModel::SelectedIn(const LobbyState& session) const {
  if (selected < 0 || selected >= static_cast<int>(session.battles.size())) return nullptr;
  return &session.battles[static_cast<size_t>(selected)];
}

const BattleInfo* BattleListModel::At(int row) const {
  if (row < 0 || static_cast<size_t>(row) >= battles.size()) return nullptr;
  return &battles[static_cast<size_t>(row)];
}

// Writing through this pointer does not move Revision().
BattleInfo* BattleListModel::At(int row) {
  if (row < 0 || static_cast<size_t>(row) >= battles.size()) return nullptr;
  return &battles[static_cast<size_t>(row)];
}

}  // namespace palvestrine
