#pragma once
// The map preview's refusals, run on the client.

#include <string>

#include "app/lobby_window/client_command_runner.h"
#include "app/lobby_window/view_commands.h"

namespace palvestrine {

class ClientContentCommands final : public ContentCommands {
 public:
  explicit ClientContentCommands(ClientCommandRunner& run) : run_(run) {}

  void NoteMapRefusal(const std::string& archive) override {
    run_([&](LobbyClient& c) { c.localContent.NoteMapRefusal(archive); });
  }

 private:
  ClientCommandRunner& run_;
};

}  // namespace palvestrine
