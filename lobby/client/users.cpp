// Who is online: users with their status and rank. Users are matched by
// exact name.

#include <utility>

#include "framework/core/printable_text.h"
#include "lobby/client/lobby_client.h"
#include "lobby/session/field_bounds.h"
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
  for (size_t i = 1; i < line.args.size() && user.info.size() < kMaxUserInfoBytes; ++i) {
    if (i > 1) user.info += ' ';
    user.info += CutField(line.args[i], kMaxUserInfoBytes - user.info.size());
  }
  user.rank = account.RanksUnsupported() ? 0 : -1;
  if (!UpsertUser(user)) return;
  // Each account is asked once per connection, paced under the server's
  // flood limit: a login burst of thousands of users would get the client
  // thrown off. A server that refused to tell ranks is not asked again. A
  // name that is no single printable word is never echoed back.
  if (!account.RanksUnsupported() && IsSendableName(user.name) && account.TakeUserInfoRequest(user.name))
    connection.SendPacedLine("GETUSERINFO " + user.name);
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

bool LobbyClient::UpsertUser(const LobbyUser& user) {
  if (lobbyState.UpsertUser(user)) return true;
  if (!std::exchange(userCapLogged_, true))
    AppendLog("the server lists more than " + std::to_string(kMaxUsers) + " users; the others are not listed", false);
  return false;
}

void LobbyClient::HandleRemoveUser(const ProtocolLine& line) {
  const bool listed = lobbyState.FindUser(line.args[0]) != nullptr;
  lobbyState.RemoveUser(line.args[0]);
  room.ForgetOfflineUser(line.args[0]);
  if (listed) chat.UserLeft(line.args[0]);
}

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
  if (!UpsertUser(user)) return;
  if (BattleMember* last = room.FindLastMember(user.name)) last->rank = status.rank;
  if (BattleMember* member = lobbyState.battleMembers.Find(user.name)) member->rank = status.rank;
}
