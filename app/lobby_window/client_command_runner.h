#pragma once
// One client command as the window runs it: the client is told what it must
// know first (the page shown), then the command runs, then the window applies
// the notices it left. The window and its command classes share one runner.

#include <functional>
#include <type_traits>
#include <utility>

#include "lobby/client/lobby_client.h"

namespace palvestrine {

class ClientCommandRunner {
 public:
  ClientCommandRunner(LobbyClient& client, std::function<void()> before, std::function<void()> after)
      : client_(client), before_(std::move(before)), after_(std::move(after)) {}

  // `command` gets the client; its result is returned after the notices.
  template <typename F>
  auto operator()(F&& command) -> decltype(command(std::declval<LobbyClient&>())) {
    before_();
    if constexpr (std::is_void_v<decltype(command(client_))>) {
      command(client_);
      after_();
    } else {
      auto result = command(client_);
      after_();
      return result;
    }
  }

 private:
  LobbyClient& client_;
  std::function<void()> before_;
  std::function<void()> after_;
};

}  // namespace palvestrine
