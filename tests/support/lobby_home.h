#pragma once
// A private home for lobby tests: every variable that the lobby settings read
// is cleared, and HOME and the XDG folders point into a fresh folder, so that
// settings are loaded from and saved to that folder only. The map mirror is a
// loopback address where nothing listens (kNoMapMirror): a window's start-up
// refreshes the mirror index, and tests never reach beyond this machine.

#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace test {

inline const char* const kNoMapMirror = "http://127.0.0.1:1/maps";

inline const char* const kLobbyVariables[] = {"APPDATA",
                                              "LOCALAPPDATA",
                                              "USERPROFILE",
                                              "USERNAME",
                                              "USER",
                                              "WINEPREFIX",
                                              "XDG_CONFIG_HOME",
                                              "XDG_DATA_HOME",
                                              "PALVESTRINE_HOST",
                                              "PALVESTRINE_PORT",
                                              "PALVESTRINE_USER",
                                              "PALVESTRINE_PASSWORD",
                                              "PALVESTRINE_EMAIL",
                                              "PALVESTRINE_WORKDIR",
                                              "PALVESTRINE_SCRIPTDIR",
                                              "SPRING_ENGINE",
                                              "SPRING_CONTENT_PATH",
                                              "PR_DOWNLOADER",
                                              "CURL",
                                              "WGET",
                                              "SPRING_MAP_MIRROR_URL",
                                              "SPRING_ENGINE_MIRROR_URL",
                                              "MARVOLUND_RAPID_REPO_SOURCE",
                                              "MARVOLUND_RAPID_REPO_MASTER"};

class LobbyHome {
 public:
  LobbyHome() {
    for (const char* name : kLobbyVariables) env.Unset(name);
    env.Set("HOME", (dir.path() / "home").string());
    env.Set("XDG_CONFIG_HOME", (dir.path() / "config").string());
    env.Set("XDG_DATA_HOME", (dir.path() / "data").string());
    env.Set("SPRING_MAP_MIRROR_URL", kNoMapMirror);
  }
  std::filesystem::path SettingsFile() const { return dir.path() / "config" / "Marvolund" / "marvolund.json"; }

  TempDir dir;
  ScopedEnv env;
};

}  // namespace test
