#pragma once
// The battle room the user is in or joining, and the user's own battle
// status in it: what the room lines and the room commands change.

#include <string>
#include <unordered_map>
#include <vector>

#include "lobby/session/indexed_list.h"
#include "lobby/session/lobby_state.h"
#include "lobby/session/user_battle_map.h"

namespace palvestrine {

struct BattleRoom {
  // The room the server confirmed, the one being joined (or to rejoin after
  // a relogin, with rejoinPending), -1 none.
  int joinedBattleId = -1;
  int pendingBattleId = -1;
  bool rejoinPending = false;
  // The founder and title of the room to rejoin: the same id after a server
  // restart may be another battle.
  std::string rejoinFounder;
  std::string rejoinTitle;
  // Once logged in again, until when the room's host is waited for (0: not
  // waiting): a host back a little after the server may open it again.
  double rejoinUntil = 0.0;
  static constexpr double kRejoinWaitSeconds = 60.0;
  // The battle whose chat the room channel holds (-1 none): another room
  // starts with an empty chat, a rejoin of the same one keeps it.
  int chatBattleId = -1;
  // The local battle status.
  int localTeam = 0;
  int localAlly = 0;
  int localSide = 0;
  int localColour = -1;
  bool localReady = false;
  bool localSpectator = false;
  // The sync value of the last battle status sent in this room (0 none yet,
  // 1 synced, 2 unsynced): a change of the local content resends it.
  int sentSync = 0;
  // A requested battle status awaits the server's echo.
  bool statusRequestPending = false;
  // A team or ally edit awaits the host; the values before it.
  bool editAwaitingHost = false;
  int editPreviousTeam = 0;
  int editPreviousAlly = 0;
  // A side change awaits the host's echo.
  bool sideChangePending = false;
  int pendingSideIndex = -1;
  std::string pendingSideLabel;
  std::vector<StartRect> startRects;
  UserBattleMap battleByUser;
  std::unordered_map<std::string, BattleMember> lastMemberByUser;
  // The names of lastMemberByUser by name key, for the tags that name players.
  NameKeyIndex lastMemberNames;
  // The side names of one game, kept until the next scan is taken over (a
  // cache: filled by const readers).
  mutable std::string sideListCacheKey;
  mutable std::vector<std::string> sideListCache;
  mutable bool sideListCacheValid = false;

  // The server confirmed the room: joined, nothing pending or to rejoin.
  void Enter(int battleId);
  // The joined room is left for another (the join of that one is pending).
  void LeaveForJoin();
  // Out of the room (left, logged out): no room joined, pending or to
  // rejoin, nothing awaits the server or the host, no status sent. The local status,
  // the start boxes and the user maps stay.
  void Reset();
};

}  // namespace palvestrine
