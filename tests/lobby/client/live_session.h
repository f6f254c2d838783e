#pragma once
// The lobby client against real sockets (the scripted server), pumped on its
// own clock until what a test waits for holds; the wall clock only guards
// against a hang.

#include <chrono>
#include <functional>
#include <thread>

#include "tests/lobby/client/client_steps.h"
#include "tests/support/test_time.h"

namespace test {

class LiveSession : public LobbyClientTest {
 protected:
  ~LiveSession() override { client.Close(); }
  bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(20));
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      client.Pump(now);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  // Pumps for a while, to see that nothing more happens.
  void PumpFor(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
      client.Pump(now);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  void ConnectTo(int port) {
    client.settings.server_host = "127.0.0.1";
    client.settings.server_port = port;
    client.lobbyState.serverHost = "127.0.0.1";
    client.lobbyState.serverPort = port;
    client.account.Connect();
  }
};

}  // namespace test
