#pragma once
// The lobby client driven without a window: server lines and user commands in
// order; the lines sent, the notices and the page the window would show out.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lobby/client/lobby_client.h"
#include "lobby/session/password_digest.h"
#include "tests/support/lobby_home.h"

namespace test {

using namespace palvestrine;

// A server line ("< ...") or a command of the user.
struct Step {
  std::string line;
  std::function<void(LobbyClient&)> command;
};
inline Step L(std::string line) { return {std::move(line), nullptr}; }
inline Step C(std::function<void(LobbyClient&)> command) { return {"", std::move(command)}; }

// A connection's Connected event over TLS, with a certificate met the first
// time or kept since: its lines are read.
inline LobbyEvent ConnectedOverTls(int port = 8200) {
  auto security = std::make_shared<ConnectionSecurity>();
  security->host = "127.0.0.1";
  security->port = port;
  security->tls = true;
  for (int i = 0; i < 32; ++i) security->fingerprint += i == 0 ? "5A" : ":5A";
  return {LobbyEventKind::Connected, "127.0.0.1:" + std::to_string(port), 0, security};
}

class LobbyClientTest : public ::testing::Test {
 protected:
  LobbyClientTest() {
    client.SetClock([this] { return now; });
    client.settings.username = "bob";
    SetPassword(client.settings, "hunter2");
  }
  // The page shown is told to the client before each step, as the window does.
  void Run(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      client.SetShownPage(page);
      if (step.command) {
        step.command(client);
      } else {
        client.HandleServerLine(step.line);
      }
    }
  }
  // Connected (no socket: lines queue), greeted and logged in as bob; the
  // lines and notices so far are dropped.
  void LogIn() {
    // A login of its own, as on a new connection: the server takes a login
    // once while logged in.
    client.lobbyState.loggedIn = false;
    client.lobbyState.connected = true;
    Run({L("TASSERVER 0.38 * 8201 0"), L("ACCEPTED bob"),
         L("BATTLEOPENED 7 0 0 host 10.0.0.5 8452 16 0 0 -1234 recoil\t105.1\tRed Rock\tA game\tVelmarch 1.4")});
    sentBefore = client.connection.QueuedLines().size();
    client.TakeNotices();
  }
  // In room 7 when the connection drops; connected, greeted and logged in
  // again, the room waiting to be rejoined.
  void LogInAgainAfterLosingRoom7() {
    client.room.Clear();
    LogIn();
    Run({C([](LobbyClient& c) { c.choices.JoinById(7); }), L("JOINBATTLE 7 hash")});
    Apply();
    client.HandleDisconnected("network thread stopped");
    client.lobbyState.connected = true;
    Run({L("TASSERVER 0.38 * 8201 0"), L("ACCEPTED bob")});
  }
  std::vector<std::string> SentSince() const {
    const std::vector<std::string> all = client.connection.QueuedLines();
    return {all.begin() + static_cast<long>(std::min(sentBefore, all.size())), all.end()};
  }
  std::vector<ClientNotice::Kind> NoticeKinds() {
    std::vector<ClientNotice::Kind> kinds;
    for (const ClientNotice& n : client.TakeNotices()) kinds.push_back(n.kind);
    return kinds;
  }
  // The notices since the last call, as the window takes them: a page
  // notice changes the page shown.
  std::vector<ClientNotice> Apply() {
    std::vector<ClientNotice> notices = client.TakeNotices();
    for (const ClientNotice& n : notices)
      if (n.kind == ClientNotice::Kind::PageSwitch) page = n.page;
    return notices;
  }
  // The titles of the notifications among them.
  std::vector<std::string> NotificationTitles() {
    std::vector<std::string> titles;
    for (const ClientNotice& n : Apply())
      if (n.kind == ClientNotice::Kind::Notification) titles.push_back(n.title);
    return titles;
  }
  bool Logged(const std::string& text) const {
    for (const auto& m : client.lobbyState.protocolLog)
      if (m.text == text) return true;
    return false;
  }

  LobbyHome home;
  double now = 100.0;
  LobbyTab page = LobbyTab::Login;
  size_t sentBefore = 0;
  LobbyClient client;
};

}  // namespace test
