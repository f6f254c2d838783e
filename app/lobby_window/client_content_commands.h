#pragma once
// The view's local content, sync, mirror map and download commands, run on
// the client.

#include <string>

#include "app/lobby_window/client_command_runner.h"
#include "app/lobby_window/view_commands.h"

namespace palvestrine {

class ClientContentCommands final : public ContentCommands {
 public:
  explicit ClientContentCommands(ClientCommandRunner& run) : run_(run) {}

  void QueueLocalContentScan() override {
    run_([](LobbyClient& c) { c.localContent.QueueScan(); });
  }
  void SyncSelectedBattle() override {
    run_([](LobbyClient& c) { c.SyncSelectedBattle(); });
  }
  void SetRapidRepoSource(const std::string& key) override {
    run_([&](LobbyClient& c) { c.SetRapidRepoSource(key); });
  }
  bool RefreshMapMirrorIndex() override {
    return run_([](LobbyClient& c) { return c.RefreshMapMirrorIndex(); });
  }
  void SelectMirrorMapName(const std::string& archive, bool ctrl, bool shift) override {
    run_([&](LobbyClient& c) { c.SelectMirrorMapName(archive, ctrl, shift); });
  }
  void DownloadSelectedMirrorMaps() override {
    run_([](LobbyClient& c) { c.DownloadSelectedMirrorMaps(); });
  }
  void DownloadBattleMap() override {
    run_([](LobbyClient& c) { c.DownloadBattleMap(); });
  }
  void DownloadBattleEngine() override {
    run_([](LobbyClient& c) { c.DownloadBattleEngine(); });
  }
  void SearchBattleMap() override {
    run_([](LobbyClient& c) { c.SearchBattleMap(); });
  }
  void SetDefaultEngine(int row) override {
    run_([&](LobbyClient& c) { c.SetDefaultEngine(row); });
  }

 private:
  ClientCommandRunner& run_;
};

}  // namespace palvestrine
