#pragma once
// The lobby's pages.

namespace palvestrine {

enum class LobbyTab : int {
  Login = 0,
  Log = 1,
  Chat = 2,
  Battles = 3,
  Room = 4,
  Sync = 5,
  Downloads = 6,
  Settings = 7
};

}  // namespace palvestrine
