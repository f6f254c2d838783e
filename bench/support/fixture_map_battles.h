#pragma once
// The scripted lobby server's scene for the benchmarks that select battles in
// the real program: battle 1 has no local map, battles 2, 8 and 16 host the
// fixture maps of those sizes (copied into HOME/content/maps), bob logs in
// with his saved password and joins #main beside `mainClients`.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "framework/core/environment.h"
#include "lobby/session/password_digest.h"
#include "tests/lobby/mappreview/fixture_maps.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/write_file.h"

namespace bench {

inline void ServeFixtureMapBattles(test::FakeLobbyServer& server, const std::string& mainClients) {
  namespace fs = std::filesystem;
  const fs::path home = EnvironmentValueOr("HOME", "");
  const fs::path maps = home / "content" / "maps";
  fs::create_directories(maps);
  // The first battle listed is one whose map is missing.
  server.SendLine("TASSERVER 0.38 * 8201 0")
      .AwaitLine("LOGIN")
      .SendLine("ACCEPTED bob")
      .SendLine("ADDUSER Other DE 0 1 SPADS")
      .SendLine("BATTLEOPENED 1 0 0 Other 10.0.0.1 8452 16 0 0 -99 recoil\t105.1\tFar Away\tNo map\tVelmarch 1.4");
  for (const int s : {2, 8, 16}) {
    const std::string name = "Map" + std::to_string(s);
    fs::copy_file(test::FixtureMap(s, ".sd7"), maps / (name + ".sd7"), fs::copy_options::overwrite_existing);
    server.SendLine("ADDUSER Host" + std::to_string(s) + " DE 0 " + std::to_string(s) + " SPADS");
    server.SendLine("BATTLEOPENED " + std::to_string(s) + " 0 0 Host" + std::to_string(s) + " 10.0.0." +
                    std::to_string(s) + " 8452 16 0 0 -1234 recoil\t105.1\t" + name + " 1.0\t" + name +
                    " room\tVelmarch 1.4");
  }
  server.SendLine("ADDUSER bob DE 0 4 Marvolund").SendLine("LOGININFOEND");
  server.Reply("JOIN", {"JOIN main", "CLIENTS main " + mainClients});
  test::WriteFile(EnvironmentValueOr("XDG_CONFIG_HOME", "") + "/Marvolund/marvolund.json",
                  "{\"username\": \"bob\", \"password_digest\": \"" + palvestrine::PasswordDigest("hunter2") + "\"}");
  ::setenv("PALVESTRINE_HOST", "127.0.0.1", 1);
  ::setenv("PALVESTRINE_PORT", std::to_string(server.port()).c_str(), 1);
  ::setenv("SPRING_CONTENT_PATH", (home / "content").c_str(), 1);
}

}  // namespace bench
