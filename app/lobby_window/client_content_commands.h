#pragma once
// The view's mirror map selection and the map preview's refusals, run on the
// client.

#include <string>

#include "app/lobby_window/client_command_runner.h"
#include "app/lobby_window/view_commands.h"

namespace palvestrine {

class ClientContentCommands final : public ContentCommands {
 public:
  explicit ClientContentCommands(ClientCommandRunner& run) : run_(run) {}

  void SelectMirrorMapName(const std::string& archive, bool ctrl, bool shift) override {
    run_([&](LobbyClient& c) { c.contentDownloads.SelectMirrorMapName(archive, ctrl, shift); });
  }
  void NoteMapRefusal(const std::string& archive) override {
    run_([&](LobbyClient& c) { c.localContent.NoteMapRefusal(archive); });
  }

 private:
  ClientCommandRunner& run_;
};

}  // namespace palvestrine
