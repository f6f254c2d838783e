#pragma once
// The view's battle list selection, run on the client.

#include "app/lobby_window/client_command_runner.h"
#include "app/lobby_window/view_commands.h"

namespace palvestrine {

class ClientRoomCommands final : public RoomCommands {
 public:
  explicit ClientRoomCommands(ClientCommandRunner& run) : run_(run) {}

  bool SelectBattleById(int battleId) override {
    return run_([&](LobbyClient& c) { return c.listing.SelectBattle(battleId); });
  }

 private:
  ClientCommandRunner& run_;
};

}  // namespace palvestrine
