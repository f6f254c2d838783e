// What the client sends while the server floods it with one command word,
// for every word of the catalogue (never written per command): the line
// again and again, a new name or number on every line, and every field at
// its bound, 100 lines a second for 20 s, logged in (in #main and a room) or
// only greeted with a login at hand, while the lines queued are written
// as the network thread writes them, on the test's clock. No 10 s of what
// the client writes passes the server's flood limit, however the handler
// of the next command that answers is written.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lobby/client/lobby_client.h"
#include "lobby/client/server_commands.h"
#include "lobby/session/send_pacer.h"
#include "lobby/session/settings.h"
#include "tests/support/flood_window.h"
#include "tests/support/lobby_home.h"
#include "tests/support/server_command_flood.h"

namespace {

using palvestrine::ServerCommand;
using test::FloodKind;

// The real server cuts an account that sends more than this in 10 s.
constexpr size_t kServerFloodBytes = 20000;
constexpr int64_t kTickMs = 100;
constexpr size_t kLinesPerTick = 10;
constexpr int64_t kFloodMs = 20000;

// Where the flood finds the client.
enum class Scene { LoggedIn, Greeted };

struct SendCase {
  const ServerCommand* row;
  FloodKind kind;
  Scene scene;
};

std::vector<SendCase> SendCases() {
  std::vector<SendCase> cases;
  for (const ServerCommand& row : palvestrine::ServerCommands())
    for (FloodKind kind : test::kFloodKinds)
      for (Scene scene : {Scene::LoggedIn, Scene::Greeted}) cases.push_back({&row, kind, scene});
  return cases;
}

class ServerCommandSends : public ::testing::TestWithParam<SendCase> {
 protected:
  ServerCommandSends() {
    client.SetClock([this] { return now; });
    client.settings.username = "bob";
    palvestrine::SetPassword(client.settings, "hunter2");
    client.lobbyState.connected = true;
  }

  test::LobbyHome home;
  double now = 1000.0;
  palvestrine::LobbyClient client;
};

TEST_P(ServerCommandSends, WhatTheClientWritesStaysUnderTheFloodLimit) {
  const std::vector<std::string> scene =
      GetParam().scene == Scene::LoggedIn ? test::FloodScene() : std::vector<std::string>{"TASSERVER 0.38 * 8201 0"};
  for (const std::string& line : scene) client.HandleServerLine(line);
  const palvestrine::LobbyTimings timings;
  palvestrine::SendPacer pacer(timings.floodWindow.count(), timings.pacedWindowBytes);
  std::vector<std::pair<int64_t, size_t>> writes;
  size_t serial = 0;
  std::string example;
  for (int64_t ms = 0; ms < kFloodMs; ms += kTickMs) {
    now = 1000.0 + static_cast<double>(ms) / 1000.0;
    for (size_t i = 0; i < kLinesPerTick; ++i)
      client.HandleServerLine(test::FloodLine(*GetParam().row, GetParam().kind, serial++));
    client.PumpSessionTimers();
    for (std::string line; client.connection.NextLineToWrite(line, pacer, ms);) {
      pacer.Wrote(ms, line.size() + 1);
      writes.emplace_back(ms, line.size() + 1);
      example = line;
    }
  }
  EXPECT_LE(test::MostInAnyWindow(writes, timings.floodWindow.count()), kServerFloodBytes)
      << writes.size() << " lines written for " << serial << " received, the last: " << example;
}

std::string CaseName(const ::testing::TestParamInfo<SendCase>& info) {
  std::string kind = test::FloodKindName(info.param.kind);
  for (char& c : kind)
    if (c == '-') c = '_';
  return std::string(info.param.row->word) + "_" + kind +
         (info.param.scene == Scene::LoggedIn ? "_logged_in" : "_greeted");
}

INSTANTIATE_TEST_SUITE_P(EveryRow, ServerCommandSends, ::testing::ValuesIn(SendCases()), CaseName);

}  // namespace
