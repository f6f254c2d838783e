#include "lobby/session/lobby_state.h"

#include <algorithm>

#include "platform/local_time.h"

namespace palvestrine {

std::string ClockTimeText() { return platform::FormatLocalTime("%H:%M:%S"); }

void LobbyState::AppendProtocolLog(const std::string& text, bool fromServer) {
  protocolLog.push_back(ChatMessage{"server", fromServer ? "server" : "client", text, fromServer, ClockTimeText()});
}

LobbyUser* LobbyState::FindUser(const std::string& name) {
  const size_t i = userIndex_.Find(users, name);
  return i < users.size() ? &users[i] : nullptr;
}

const LobbyUser* LobbyState::FindUser(const std::string& name) const {
  const size_t i = userIndex_.Find(users, name);
  return i < users.size() ? &users[i] : nullptr;
}

void LobbyState::UpsertUser(const LobbyUser& user) {
  LobbyUser* stored = FindUser(user.name);
  if (!stored) {
    users.push_back(user);
    userIndex_.Appended(users);
    return;
  }
  if (!user.info.empty()) stored->info = user.info;
  stored->inGame = user.inGame;
  stored->away = user.away;
  if (user.rank >= 0) stored->rank = user.rank;
}

void LobbyState::RemoveUser(const std::string& name) {
  const auto removed = std::remove_if(users.begin(), users.end(), [&](const LobbyUser& u) { return u.name == name; });
  if (removed != users.end()) {
    users.erase(removed, users.end());
    userIndex_.Rebuild(users);
  }
  for (LobbyChannel& channel : channels) {
    channel.members.erase(std::remove(channel.members.begin(), channel.members.end(), name), channel.members.end());
  }
  RemoveBattleMember(name);
}

LobbyChannel* LobbyState::FindChannel(const std::string& name) {
  const size_t i = channelIndex_.Find(channels, name);
  return i < channels.size() ? &channels[i] : nullptr;
}

LobbyChannel& LobbyState::FindOrAddChannel(const std::string& name) {
  if (LobbyChannel* channel = FindChannel(name)) return *channel;
  LobbyChannel added;
  added.name = name;
  channels.push_back(std::move(added));
  channelIndex_.Appended(channels);
  return channels.back();
}

void LobbyState::AddChannelMember(const std::string& channel, const std::string& user) {
  std::vector<std::string>& members = FindOrAddChannel(channel).members;
  if (std::find(members.begin(), members.end(), user) == members.end()) members.push_back(user);
}

void LobbyState::RemoveChannelMember(const std::string& channel, const std::string& user) {
  LobbyChannel* found = FindChannel(channel);
  if (!found) return;
  std::vector<std::string>& members = found->members;
  members.erase(std::remove(members.begin(), members.end(), user), members.end());
}

void LobbyState::AppendChatMessage(const ChatMessage& message) {
  LobbyChannel& channel = FindOrAddChannel(message.channel);
  channel.messages.push_back(message);
  ++channel.unread;
}

void LobbyState::UpsertBattle(const BattleInfo& battle) {
  for (BattleInfo& stored : battles) {
    if (stored.id == battle.id) {
      stored = battle;
      return;
    }
  }
  battles.push_back(battle);
}

void LobbyState::UpsertBattleMember(const BattleMember& member) {
  for (BattleMember& stored : battleMembers) {
    if (stored.name != member.name) continue;
    if (member.team < 0 && member.ally < 0 && member.side < 0 && !member.ready) return;
    BattleMember merged = member;
    if (merged.rank < 0) merged.rank = stored.rank;
    if (merged.skill < 0) merged.skill = stored.skill;
    if (merged.handicap < 0) merged.handicap = stored.handicap;
    if (merged.colour < 0) merged.colour = stored.colour;
    stored = std::move(merged);
    return;
  }
  battleMembers.push_back(member);
}

void LobbyState::RemoveBattleMember(const std::string& name) {
  battleMembers.erase(std::remove_if(battleMembers.begin(), battleMembers.end(),
                                     [&](const BattleMember& m) { return m.name == name; }),
                      battleMembers.end());
}

int LobbyState::FindUserRank(const std::string& name) const {
  if (const LobbyUser* exact = FindUser(name)) return exact->rank;
  const auto found = FindUserByName(users.begin(), users.end(), name);
  return found == users.end() ? -1 : found->rank;
}

void BattleListModel::Assign(const std::vector<BattleInfo>& list) {
  if (&list != &battles) battles = list;
  ClampSelection();
}

void BattleListModel::AssignChanged(const std::vector<BattleInfo>& list, size_t index) {
  const size_t n = list.size();
  bool sameShape = &list != &battles && index < n && (battles.size() == n || (battles.size() + 1 == n && index + 1 == n));
  for (size_t i = 0; sameShape && i < battles.size(); ++i) sameShape = i == index || battles[i].id == list[i].id;
  if (!sameShape) return Assign(list);
  if (index < battles.size()) {
    battles[index] = list[index];
  } else {
    battles.push_back(list[index]);
  }
  ClampSelection();
}

void BattleListModel::ClampSelection() {
  const int n = static_cast<int>(battles.size());
  if (n == 0) {
    selected = -1;
  } else if (selected < 0) {
    selected = 0;
  } else if (selected >= n) {
    selected = n - 1;
  }
}

const BattleInfo* BattleListModel::At(int row) const {
  if (row < 0 || static_cast<size_t>(row) >= battles.size()) return nullptr;
  return &battles[static_cast<size_t>(row)];
}

BattleInfo* BattleListModel::At(int row) {
  if (row < 0 || static_cast<size_t>(row) >= battles.size()) return nullptr;
  return &battles[static_cast<size_t>(row)];
}

const char* EnginePlatformName(int platform) {
  switch (platform) {
    case 1: return "windows";
    case 2: return "linux";
    default: return "unknown";
  }
}

}  // namespace palvestrine
