// Who is online and in which channel: users with their status and rank, and
// the channel lists and member lists. Users are matched by exact name.

#include <utility>

#include "framework/core/printable_text.h"
#include "lobby/client/lobby_client.h"
#include "lobby/session/server_line.h"
#include "lobby/session/status_words.h"

using namespace palvestrine;

namespace {

bool IsSendableName(const std::string& name) {
  return IsValidUtf8(name) && !HasControlCharacters(name) && name.find(' ') == std::string::npos;
}

}  // namespace

void LobbyClient::HandleAddUser(const ProtocolLine& line) {
  LobbyUser user;
  user.name = line.args[0];
  for (size_t i = 1; i < line.args.size(); ++i) {
    if (i > 1) user.info += ' ';
    user.info += line.args[i];
  }
  user.rank = account.RanksUnsupported() ? 0 : -1;
  lobbyState.UpsertUser(user);
  // Each account is asked once per connection, also after the server said it
  // has no ranks. A name that is no single printable word is never echoed back.
  if (IsSendableName(user.name) && account.TakeUserInfoRequest(user.name)) Send("GETUSERINFO " + user.name);
}

void LobbyClient::HandleUserInfo(const ProtocolLine& line) {
  int rank = 0;
  if (!ReadIntWord(line.args[3], rank) || rank < 0) return;
  const std::string& userName = line.args[0];
  // Only the rank: the answer arrives after the status lines of the login
  // burst, whose in-game and away flags stay.
  if (LobbyUser* user = lobbyState.FindUser(userName)) user->rank = rank;
  if (BattleMember* member = lobbyState.battleMembers.Find(userName)) member->rank = rank;
  if (BattleMember* last = room.FindLastMember(userName)) last->rank = rank;
}

void LobbyClient::HandleRemoveUser(const ProtocolLine& line) { lobbyState.RemoveUser(line.args[0]); }

void LobbyClient::HandleClientStatus(const ProtocolLine& line) {
  int word = 0;
  if (!ReadIntWord(line.args[1], word)) word = 0;
  const ClientStatus status = ClientStatus::FromWord(static_cast<uint32_t>(word));
  LobbyUser user;
  user.name = line.args[0];
  if (const LobbyUser* stored = lobbyState.FindUser(user.name)) user.info = stored->info;
  user.inGame = status.inGame;
  user.away = status.away;
  user.rank = status.rank;
  lobbyState.UpsertUser(user);
  if (BattleMember* last = room.FindLastMember(user.name)) last->rank = status.rank;
  if (BattleMember* member = lobbyState.battleMembers.Find(user.name)) member->rank = status.rank;
}

void LobbyClient::HandleJoin(const ProtocolLine& line) {
  LobbyChannel& channel = lobbyState.FindOrAddChannel(line.args[0]);
  channel.joined = true;
  channel.joinAsked = false;
  channel.rejoin = false;
  if (lobbyState.currentChannel.empty()) lobbyState.currentChannel = line.args[0];
  for (const std::string& waiting : std::exchange(channel.waitingLines, {})) SayInChannel(channel.name, waiting);
}

void LobbyClient::HandleJoinFailed(const ProtocolLine& line) {
  const std::string reason = TextAfterWords(line, 1);
  LobbyChannel& channel = lobbyState.FindOrAddChannel(line.args[0]);
  channel.joinAsked = false;
  channel.rejoin = false;
  AppendLog("join channel " + channel.name + " failed: " + reason, false);
  // The refusal shows in the channel beside the lines that were not sent.
  const std::string why = "cannot join #" + channel.name + ": " + (reason.empty() ? "no reason given" : reason);
  lobbyState.AppendChatMessage(ChatMessage{channel.name, "system", why, true, ClockTimeText()});
  for (const std::string& waiting : std::exchange(channel.waitingLines, {}))
    lobbyState.AppendChatMessage(ChatMessage{channel.name, "system", "not sent: " + waiting, true, ClockTimeText()});
}

void LobbyClient::HandleChannel(const ProtocolLine& line) { lobbyState.FindOrAddChannel(line.args[0]); }

void LobbyClient::HandleChannels(const ProtocolLine& line) {
  for (const std::string& channel : line.args) lobbyState.FindOrAddChannel(channel);
}

void LobbyClient::HandleClients(const ProtocolLine& line) {
  const std::string& channel = line.args[0];
  // A long member list comes as several CLIENTS lines in a row: the first
  // replaces the list, the ones that follow add to it.
  IndexedList<std::string>& members = lobbyState.FindOrAddChannel(channel).members;
  if (clientsListChannel_ != channel) {
    members.clear();
    clientsListChannel_ = channel;
  }
  for (size_t i = 1; i < line.args.size(); ++i) members.push_back(line.args[i]);
}

void LobbyClient::HandleJoined(const ProtocolLine& line) { lobbyState.AddChannelMember(line.args[0], line.args[1]); }

void LobbyClient::HandleLeft(const ProtocolLine& line) { lobbyState.RemoveChannelMember(line.args[0], line.args[1]); }
