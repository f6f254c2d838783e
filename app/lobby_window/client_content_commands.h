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
  void SetRapidRepoSource(const std::string& key) override {
    run_([&](LobbyClient& c) { c.contentDownloads.SetRapidRepoSource(key); });
  }
  bool RefreshMapMirrorIndex() override {
    return run_([](LobbyClient& c) { return c.contentDownloads.RefreshMapMirrorIndex(); });
  }
  void SelectMirrorMapName(const std::string& archive, bool ctrl, bool shift) override {
    run_([&](LobbyClient& c) { c.contentDownloads.SelectMirrorMapName(archive, ctrl, shift); });
  }
  void DownloadSelectedMirrorMaps() override {
    run_([](LobbyClient& c) { c.contentDownloads.DownloadSelectedMirrorMaps(); });
  }
  void CancelDownload() override {
    run_([](LobbyClient& c) { c.contentDownloads.CancelDownload(); });
  }
  void SetDefaultEngine(int row) override {
    run_([&](LobbyClient& c) { c.contentDownloads.SetDefaultEngine(row); });
  }
  void NoteMapRefusal(const std::string& archive) override {
    run_([&](LobbyClient& c) { c.localContent.NoteMapRefusal(archive); });
  }

 private:
  ClientCommandRunner& run_;
};

}  // namespace palvestrine
