#pragma once
// The environment a program test starts our program with: user folders
// inside the test's own folder, the test display, SDL's dummy audio, a plain
// PATH, and no leak report (Mesa's driver keeps allocations until exit).

#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/environment.h"

namespace test {

inline std::vector<std::string> ProgramEnvironment(const std::filesystem::path& folder) {
  auto env = [](const char* name) { return EnvironmentValueOr(name, ""); };
  std::vector<std::string> vars = {"HOME=" + (folder / "home").string(),
                                   "XDG_DATA_HOME=" + (folder / "data").string(),
                                   "XDG_CONFIG_HOME=" + (folder / "config").string(),
                                   "PATH=/usr/bin:/bin",
                                   "SDL_AUDIODRIVER=dummy",
                                   "DISPLAY=" + env("DISPLAY"),
                                   "ASAN_OPTIONS=detect_leaks=0"};
  if (!env("XAUTHORITY").empty()) vars.push_back("XAUTHORITY=" + env("XAUTHORITY"));
  return vars;
}

}  // namespace test
