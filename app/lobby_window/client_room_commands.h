#pragma once
// The view's battle list, room, own status and autohost commands, run on the
// client.

#include "app/lobby_window/client_command_runner.h"
#include "app/lobby_window/view_commands.h"

namespace palvestrine {

class ClientRoomCommands final : public RoomCommands {
 public:
  explicit ClientRoomCommands(ClientCommandRunner& run) : run_(run) {}

  bool SelectBattleById(int battleId) override {
    return run_([&](LobbyClient& c) { return c.SelectBattleById(battleId); });
  }
  void JoinSelectedBattle() override {
    run_([](LobbyClient& c) { c.JoinSelectedBattle(); });
  }
  void LeaveBattle() override {
    run_([](LobbyClient& c) { c.LeaveBattle(); });
  }
  void HostBattle() override {
    run_([](LobbyClient& c) { c.HostBattle(); });
  }
  void SetLocalBattleStatus(bool ready, bool spectator) override {
    run_([&](LobbyClient& c) { c.SetLocalBattleStatus(ready, spectator); });
  }
  void SetSpectatorPreference(bool spectator) override {
    run_([&](LobbyClient& c) { c.SetSpectatorPreference(spectator); });
  }
  void SetLocalColour(int rgb) override {
    run_([&](LobbyClient& c) { c.SetLocalColour(rgb); });
  }
  void SetLocalTeam(int team) override {
    run_([&](LobbyClient& c) { c.SetLocalTeam(team); });
  }
  void SetLocalAlly(int ally) override {
    run_([&](LobbyClient& c) { c.SetLocalAlly(ally); });
  }
  void SetLocalSide(int index) override {
    run_([&](LobbyClient& c) { c.SetLocalSide(index); });
  }
  void CycleLocalSide(bool forward) override {
    run_([&](LobbyClient& c) { c.CycleLocalSide(forward); });
  }
  void LaunchBattle() override {
    run_([](LobbyClient& c) { c.LaunchBattle(); });
  }
  void RequestSpadsStart() override {
    run_([](LobbyClient& c) { c.RequestSpadsStart(); });
  }
  void RequestGameReconnect(bool asSpectator) override {
    run_([&](LobbyClient& c) { c.RequestGameReconnect(asSpectator); });
  }
  void Vote(bool yes) override {
    run_([&](LobbyClient& c) { c.Vote(yes); });
  }
  void ToggleAutoLaunchOnSpadsStart() override {
    run_([](LobbyClient& c) { c.ToggleAutoLaunchOnSpadsStart(); });
  }
  void ToggleUnreadyOnGameEnd() override {
    run_([](LobbyClient& c) { c.ToggleUnreadyOnGameEnd(); });
  }

 private:
  ClientCommandRunner& run_;
};

}  // namespace palvestrine
