#pragma once
// The session model: who is online, the channels with their members and
// messages, the open battles, the joined room's members and the protocol log.
// Plain data on the main thread; the server-line handlers change it and the
// view reads it.
//
// Users are told apart by the exact name the server sends: "[AB]Foo" and
// "ABFoo" are two accounts. The name key (NormalizeName) is only for matching
// free text such as autohost replies, mentions and searches.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "framework/core/background_release.h"
#include "lobby/session/battle_info.h"
#include "lobby/session/chat_budget.h"
#include "lobby/session/chat_history.h"
#include "lobby/session/chat_message.h"
#include "lobby/session/growing_map.h"
#include "lobby/session/indexed_list.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/sync_state.h"

namespace palvestrine {

struct LobbyUser {
  std::string name;  // as the server spells it
  std::string info;  // the words after the name in ADDUSER, joined by blanks
  bool inGame = false;
  bool away = false;
  int rank = -1;  // 0..7 as the server reports it; -1 unknown
};

struct LobbyChannel {
  std::string name;
  IndexedList<std::string> members;  // exact names, no two equal
  ChatHistory messages;              // the newest kHistoryLines
  int unread = 0;                    // messages appended since the channel was created
  // The server confirmed the user in it (JOIN); a JOIN was asked for; the
  // lines typed meanwhile, sent once it confirms.
  bool joined = false;
  bool joinAsked = false;
  std::vector<std::string> waitingLines;
  // The user was in it when the session dropped: the next login joins it
  // again, so that nothing said there meanwhile goes unseen.
  bool rejoin = false;
  // A moderator removed the user from it: nothing goes to it, and nothing
  // joins it, until the player joins it again.
  bool removed = false;
  // The player has had this conversation on screen: never dropped by the cap
  // on private conversations.
  bool opened = false;
};

// Private conversations kept; beyond it the oldest the player has not opened
// goes, as each history keeps only its newest lines.
constexpr size_t kMaxPrivateConversations = 200;
// Channels a server can make known (private conversations apart): one that
// names a new channel in every line lists no more than these.
constexpr size_t kMaxChannels = 1000;
// Beyond those, room for the channels the server puts the player in or
// answers a join of: a server that first names kMaxChannels others still
// gets the player into #main.
constexpr size_t kMaxJoinedChannels = 1000;

// The ways a line the player typed goes out: to a channel (SAY), to the
// room (SAYBATTLE) or to a user (SAYPRIVATE). A line typed as "/me ..." goes
// as its text by the same way.
enum class LineRoute { Channel, Room, Private };
inline constexpr LineRoute kLineRoutes[] = {LineRoute::Channel, LineRoute::Room, LineRoute::Private};

// A line the player typed that the server has not answered yet. It answers
// each in order: the line echoed back from the user (SAID, SAIDBATTLE, the
// SAYPRIVATE echo), or a refusal (FAILED naming the route's command, or the
// channel's or room's notice that the player is muted).
struct UnansweredLine {
  // The channel, "battle" for the room, "pm:" and the user for a user.
  std::string channel;
  std::string text;
  LineRoute route = LineRoute::Channel;
  // A room line's room (BattleRoom::ChatRoomSerial): its field is that room's.
  uint64_t room = 0;
};
// Lines kept for a server that never echoes them.
constexpr size_t kUnansweredLines = 64;

// One member of the joined battle room.
struct BattleMember {
  std::string name;
  bool spectator = false;
  int team = -1;
  int ally = -1;
  int side = -1;
  int rank = -1;
  double skill = -1.0;
  int handicap = 0;
  int sync = 0;
  int colour = -1;  // 0xRRGGBB as the server sent it
  bool ready = false;
};

// A game has at most this many ally teams (0..15), so a room as many start
// boxes.
inline constexpr int kMaxAllyTeams = 16;

// A start box of the joined battle; edges on a 0..200 scale of the map.
struct StartRect {
  int ally = 0;
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Position of each element of a list by its exact `name`. Trusted while it
// has one entry per element and its hit names the same element; otherwise
// rebuilt from the list (which other code may also edit).
template <class T>
class NameIndex {
 public:
  // The position of `name` in `list`, or list.size() when it is absent.
  size_t Find(const std::vector<T>& list, const std::string& name) {
    if (positions_.size() != list.size()) Rebuild(list);
    const size_t* at = positions_.Find(name);
    if (at && (*at >= list.size() || list[*at].name != name)) {
      Rebuild(list);
      at = positions_.Find(name);
    }
    return at ? *at : list.size();
  }
  // After an element was appended.
  void Appended(const std::vector<T>& list) { positions_.Emplace(list.back().name, list.size() - 1); }
  // After the elements named `gone` were erased, none before `from`, the rest
  // keeping their order: only the elements from `from` on have moved.
  template <class Names>
  void Erased(const std::vector<T>& list, size_t from, const Names& gone) {
    for (const std::string& name : gone) positions_.Erase(name);
    for (size_t i = from; i < list.size(); ++i) positions_[list[i].name] = i;
  }
  void Rebuild(const std::vector<T>& list) {
    positions_.clear();
    for (size_t i = 0; i < list.size(); ++i) positions_.Emplace(list[i].name, i);
  }

 private:
  GrowingMap<std::string, size_t> positions_;
};

// Position of each battle of a list by its id, and of each founder's battle.
// Trusted while the list keeps the shape the index was built for and its hits
// name the same battle; otherwise rebuilt from the list (which other code may
// also edit). Appended and Removed follow a Find on the same list.
class BattleIndex {
 public:
  // The position of the battle of that id, or list.size().
  size_t Find(const BattleList& list, int id);
  // The position of a battle founded by `founder`, or list.size().
  size_t FindFounder(const BattleList& list, const std::string& founder);
  // After a battle was appended, or the one at `position` replaced.
  void Appended(const BattleList& list);
  void Replaced(const BattleList& list, size_t position);
  // After the battle (`id`, `founder`) at `position` was removed and the
  // last one moved into its place.
  void Removed(const BattleList& list, size_t position, int id, const std::string& founder);
  void Rebuild(const BattleList& list);

 private:
  GrowingMap<int, size_t> byId_;
  GrowingMap<std::string, size_t> byFounder_;
  size_t indexed_ = 0;  // the list size the index was built for
  uint64_t shape_ = 0;  // the list's shape then
};

class LobbyState {
 public:
  LobbyState();
  bool connected = false;
  bool loggedIn = false;
  std::string serverHost;
  int serverPort = 8200;
  std::string loginName;
  std::string currentChannel = "main";
  IndexedList<LobbyUser, true> users;  // in order of arrival
  // One bound over the lines of every channel, private conversation and
  // the room, the protocol log and the client's chat list together.
  ChatBudget chatBudget;
  std::vector<LobbyChannel> channels;  // in order of first mention
  // In no fixed order: a closed battle's place is taken by the last one, so
  // that a close costs the same however many are listed. BattleInfo::arrival
  // gives the order of arrival.
  BattleList battles;
  ChatHistory protocolLog;  // the newest kHistoryLines
  IndexedList<BattleMember, true> battleMembers;
  // The user's channel lines in the order sent, until the server answers.
  std::deque<UnansweredLine> unansweredLines;

  void AppendProtocolLog(std::string text, bool fromServer);
  // After a disconnect: forgets what only the server's session announced
  // (users, channel members, battles, room members). The channels with their
  // chat and the protocol log stay; a new login announces the rest again.
  // Lines the lost session did not answer are not answered any more.
  void ForgetSession();
  // A login as another account: every channel and private conversation
  // with its lines goes, the chat target is "main" again and no line waits
  // for an answer.
  void ForgetChat();

  // Updates the user of exactly that name, or appends the record while fewer
  // than kMaxUsers are listed (false when it is not listed). An update takes
  // the new info only when it is not empty and the new rank only when it is
  // not negative; in-game and away always take the new values.
  bool UpsertUser(const LobbyUser& user);
  // Removes the user of exactly that name from the users, every channel and
  // the room members.
  void RemoveUser(const std::string& name);
  // The user of exactly that name, or null. Valid until the user list changes.
  LobbyUser* FindUser(const std::string& name);
  const LobbyUser* FindUser(const std::string& name) const;

  // The channel of that exact name, appended empty when absent. Valid until
  // the channel list changes.
  LobbyChannel& FindOrAddChannel(const std::string& name);
  // The same for a channel a server names: a new channel (not a private
  // conversation) only while fewer than kMaxChannels are known; null when
  // the list is full. A channel the server says the player is in
  // (`joined`), or answers the player's join of, counts while fewer than
  // kMaxChannels + kMaxJoinedChannels are known.
  LobbyChannel* FindOrAddServerChannel(const std::string& name, bool joined = false);
  LobbyChannel* FindChannel(const std::string& name);
  // Find-or-add the channel as a server names it (nothing when the list is
  // full) and append the user unless already a member. False when the user
  // is not a member for the bounds: kMaxChannelMembers in the channel or
  // kMaxChannelMemberships in every channel together.
  bool AddChannelMember(const std::string& channel, const std::string& user);
  // Appends the names of `names` from `first` on to the channel's members as
  // AddChannelMember does; how many were left out for the bounds.
  size_t AddChannelMembers(LobbyChannel& channel, const std::vector<std::string>& names, size_t first);
  // Empties the channel's member list.
  void ClearChannelMembers(LobbyChannel& channel);
  // An unknown channel is not created.
  void RemoveChannelMember(const std::string& channel, const std::string& user);
  // Find-or-add the message's channel, append a copy, count it unread.
  void AppendChatMessage(const ChatMessage& message);
  // Beyond kMaxPrivateConversations, the oldest private conversations that
  // were never opened and are not the current channel are removed until
  // three quarters of the cap are left; their names, oldest first.
  std::vector<std::string> DropOldPrivateConversations();

  // Replaces the battle with the same id (keeping its arrival), or appends
  // it as the newest (the caller keeps the list within kMaxBattles).
  void UpsertBattle(const BattleInfo& battle);
  // Removes the battle of that id, moving the last battle into its place;
  // its position, or kNotListed when it was not listed.
  static constexpr size_t kNotListed = static_cast<size_t>(-1);
  size_t RemoveBattle(int id);
  // The position of a battle founded by `founder`, or battles.size().
  size_t FounderBattlePosition(const std::string& founder);
  // The listed battle of that id, or null (a negative id, which means no
  // room, is never listed); its position in `battles`, or battles.size().
  // Valid until the battle list changes.
  BattleInfo* FindBattle(int id);
  size_t BattlePosition(int id);
  // Whether a listed battle has that id, or (a founder not empty) that founder.
  bool HasBattleOfIdOrFounder(int id, const std::string& founder);

  // Appends a member, or replaces the one of the same name unless the new
  // record carries no status (team, ally and side negative, not ready). A
  // replacement keeps the stored rank, skill, handicap and colour where the
  // new ones are negative. A new member only while fewer than
  // kMaxRoomMembers + 1 (the player) are in the room; false when not kept.
  bool UpsertBattleMember(const BattleMember& member);
  void RemoveBattleMember(const std::string& name);

  // The rank of the user of exactly that name; failing that, of the first
  // user whose name key equals the name's key; -1 when there is none.
  int FindUserRank(const std::string& name) const;

 private:
  // The member lists' entries of every channel together.
  size_t memberships_ = 0;
  // After `n` members left a list (a list filled by hand counts as empty).
  void UnlistMembers(size_t n) { memberships_ -= std::min(memberships_, n); }
  mutable NameIndex<LobbyChannel> channelIndex_;
  // The private conversations in order of creation.
  std::deque<std::string> privateOrder_;
  BattleIndex battleIndex_;
  uint64_t arrivals_ = 0;
  // A forgotten session of hundreds of thousands of users is freed here,
  // not in the frame that forgot it.
  BackgroundRelease release_;
};

// The battle list page's copy of the battles and its selected row.
//
// The selection follows its battle, not its row: when the list changes, the
// selected row becomes the row of the selected battle's id, and when that
// battle has left the list nothing is selected until a battle is chosen
// again, so a battle that closed or moved never hands its selection to
// another one. A row written into `selected` directly counts as chosen.
class BattleListModel {
 public:
  int selected = -1;
  BattleList battles;

  // Copies the list and keeps the selection inside it: the selected battle's
  // new row; -1 for an empty list or a selected battle that has gone;
  // otherwise (nothing chosen yet, or a row written directly) clamped to
  // 0..n-1, so a list assigned with nothing selected selects its first row.
  void Assign(const BattleList& list);
  // Selects the battle of that id; false (selection unchanged) when it is
  // not listed.
  bool SelectId(int id);
  // The id of the selected battle, -1 when none.
  int SelectedId() const;
  // Counts the copies made by Assign and AssignChanged: who keeps something
  // worked out from `battles` knows it is stale when this has moved.
  uint64_t Revision() const { return revision_; }
  // The same result as Assign(list) when, since the copy was last made, only
  // list[index] changed or was appended as the last battle: then only that
  // battle is copied. A copy whose size or whose battle at `index` does not
  // fit copies the whole list. A list of thousands of battles changes one
  // battle per server line.
  void AssignChanged(const BattleList& list, size_t index);
  // After LobbyState::RemoveBattle took the battle `id` from `position` of
  // `list`: the copy does the same.
  void Removed(const BattleList& list, size_t position, int id);
  // Sets script tags of the copy's battle at `index` (of id `id`) as the
  // list's was; false (nothing changed) when the copy's battle there is
  // another one.
  bool SetScriptTags(size_t index, int id, const std::vector<std::pair<std::string, std::string>>& tags);
  // After the session's battle of that id changed (or was appended): that
  // row follows, or the whole list when the battle is not listed.
  void FollowBattle(LobbyState& session, int id);
  // The session's battle at the selected row, or null: the copy mirrors the
  // session's list row for row.
  const BattleInfo* SelectedIn(const LobbyState& session) const;
  // The battle of that row, or null.
  const BattleInfo* At(int row) const;
  BattleInfo* At(int row);

 private:
  // `changed`: the only row that may now hold the followed battle where it
  // did not before (kAnyRow: any row).
  static constexpr size_t kAnyRow = static_cast<size_t>(-1);
  void ClampSelection(size_t changed = kAnyRow);
  // The selection as the last Assign or SelectId left it: its row and the
  // id of its battle (-1 none). A selection whose battle left the list
  // keeps that battle's id with row -1.
  int trackedRow_ = -1;
  int trackedId_ = -1;
  uint64_t revision_ = 0;
};

// The first user of the range whose name key equals the key of `name`;
// `last` when none. For free text; user records are keyed by exact name.
template <typename It>
It FindUserByName(It first, It last, const std::string& name) {
  const std::string key = NormalizeName(name);
  for (; first != last; ++first) {
    if (NormalizeName(first->name) == key) return first;
  }
  return last;
}

}  // namespace palvestrine
