#pragma once
// The lobby window's pages and input fields.

namespace palvestrine {

enum class LobbyTab : int { Login = 0, Log = 1, Chat = 2, Battles = 3, Room = 4, Sync = 5, Downloads = 6, Settings = 7 };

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
