#pragma once
// The lobby window's input fields (the pages they show on are LobbyTab).

#include "lobby/client/services/lobby_tab.h"

namespace palvestrine {

enum class FocusField : int {
  None = 0,
  ServerAddress = 1,
  Host = 2,
  Port = 3,
  Username = 4,
  Password = 5,
  Email = 6,
  VerificationCode = 7,
  TopButtons = 8,
  ChatInput = 9,
  MapSearch = 10,
};

}  // namespace palvestrine
