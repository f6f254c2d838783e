#pragma once
// The tests' scripted lobby server as the turn benchmarks fill it: bob logs
// in with his saved password beside `battles` open battles, each founded by a
// user of its own (maps, games and engines that differ), and joins #main,
// where the founders have said `chatLines` lines.

#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/core/environment.h"
#include "lobby/session/password_digest.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/write_file.h"

namespace bench {

inline void ServeBattles(test::FakeLobbyServer& server, int battles, int chatLines) {
  server.SendLine("TASSERVER 0.38 * 8201 0").AwaitLine("LOGIN").SendLine("ACCEPTED bob");
  for (int i = 0; i < battles; ++i) {
    const std::string founder = (i % 3 ? "Host" : "[CL]autohost") + std::to_string(i);
    server.SendLine("ADDUSER " + founder + " DE 0 " + std::to_string(100 + i) + " SPADS");
    server.SendLine(
        "BATTLEOPENED " + std::to_string(1000 + i) + " 0 0 " + founder + " 10.0." + std::to_string(i / 250) + "." +
        std::to_string(i % 250) + " 8452 16 " + std::to_string(i % 29 == 0) + " 0 -" + std::to_string(1234 + i % 400) +
        " recoil\t105.1." + std::to_string(i % 5) + "\tMap " + std::to_string(i % 400) +
        " with a name long enough to be cut\tRoom " + std::to_string(i) + "\tVelmarch 1." + std::to_string(i % 9));
    server.SendLine("UPDATEBATTLEINFO " + std::to_string(1000 + i) + " " + std::to_string(i % 4) + " " +
                    std::to_string(i % 23 == 0) + " -" + std::to_string(1234 + i % 400) + " Map " +
                    std::to_string(i % 400) + " with a name long enough to be cut");
  }
  server.SendLine("ADDUSER bob DE 0 4 Marvolund").SendLine("LOGININFOEND");
  std::vector<std::string> joined = {"JOIN main", "CLIENTS main bob"};
  for (int i = 0; i < chatLines; ++i)
    joined.push_back("SAID main Host" + std::to_string(i % std::max(battles, 1)) + " line " + std::to_string(i) +
                     " of a lively channel, long enough to take most of a row" +
                     std::string(static_cast<size_t>(i % 40), '!'));
  server.Reply("JOIN", joined);
  test::WriteFile(EnvironmentValueOr("XDG_CONFIG_HOME", "") + "/Marvolund/marvolund.json",
                  "{\"username\": \"bob\", \"password_digest\": \"" + palvestrine::PasswordDigest("hunter2") + "\"}");
  ::setenv("PALVESTRINE_HOST", "127.0.0.1", 1);
  ::setenv("PALVESTRINE_PORT", std::to_string(server.port()).c_str(), 1);
}

}  // namespace bench
