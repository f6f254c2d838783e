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
    return run_([&](LobbyClient& c) { return c.listing.SelectBattle(battleId); });
  }
  void JoinSelectedBattle() override {
    run_([](LobbyClient& c) { c.choices.JoinSelected(); });
  }
  void LeaveBattle() override {
    run_([](LobbyClient& c) { c.choices.Leave(); });
  }
  void HostBattle() override {
    run_([](LobbyClient& c) { c.choices.Host(); });
  }
  void SetLocalBattleStatus(bool ready, bool spectator) override {
    run_([&](LobbyClient& c) { c.choices.SetStatus(ready, spectator); });
  }
  void SetSpectatorPreference(bool spectator) override {
    run_([&](LobbyClient& c) { c.choices.SetSpectatorPreference(spectator); });
  }
  void SetLocalColour(int rgb) override {
    run_([&](LobbyClient& c) { c.choices.SetColour(rgb); });
  }
  void SetLocalTeam(int team) override {
    run_([&](LobbyClient& c) { c.choices.SetTeam(team); });
  }
  void SetLocalAlly(int ally) override {
    run_([&](LobbyClient& c) { c.choices.SetAlly(ally); });
  }
  void SetLocalSide(int index) override {
    run_([&](LobbyClient& c) { c.room.ChooseSide(index); });
  }
  void CycleLocalSide(bool forward) override {
    run_([&](LobbyClient& c) { c.room.CycleSide(forward); });
  }
  void LaunchBattle() override {
    run_([](LobbyClient& c) { c.launch.LaunchBattle(); });
  }
  void RequestSpadsStart() override {
    run_([](LobbyClient& c) { c.launch.RequestSpadsStart(); });
  }
  void RequestGameReconnect(bool asSpectator) override {
    run_([&](LobbyClient& c) { c.launch.RequestGameReconnect(asSpectator); });
  }
  void Vote(bool yes) override {
    run_([&](LobbyClient& c) { c.launch.Vote(yes); });
  }
  void ToggleAutoLaunchOnSpadsStart() override {
    run_([](LobbyClient& c) { c.launch.ToggleAutoLaunchOnSpadsStart(); });
  }
  void ToggleUnreadyOnGameEnd() override {
    run_([](LobbyClient& c) { c.launch.ToggleUnreadyOnGameEnd(); });
  }

 private:
  ClientCommandRunner& run_;
};

}  // namespace palvestrine
