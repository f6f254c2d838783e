/*
 * Passes the view's connection and account commands to the client's account object, each through
 * the shared runner, so that its before and after steps surround the call.
 */
#pragma once
// The view's connection and account commands, run on the client.

#include "app/lobby_window/client_command_runner.h"
#include "app/lobby_window/view_commands.h"

namespace palvestrine {

class ClientAccountCommands final : public AccountCommands {
 public:
  explicit ClientAccountCommands(ClientCommandRunner& run) : run_(run) {}

  // The result is handed back only after the runner's closing step has run.
  bool Connect() override {
    return run_([](LobbyClient& c) { return c.account.Connect(); });
  }
  void Login() override {
    run_([](LobbyClient& c) { c.account.Login(); });
  }
  void Register() override {
    run_([](LobbyClient& c) { c.account.Register(); });
  }
  void ConfirmAgreement() override {
    run_([](LobbyClient& c) { c.account.ConfirmAgreement(); });
  }
  void Logout() override {
    run_([](LobbyClient& c) { c.account.Logout(); });
  }
  void ApplyServerPreset(int index) override {
    run_([&](LobbyClient& c) { c.account.ApplyServerPreset(index); });
  }

 private:
  // Held by reference, so the runner must outlive this object.
  ClientCommandRunner& run_;
};

}  // namespace palvestrine
