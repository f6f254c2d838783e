#pragma once
// The environment a program test starts our program with: user folders
// inside the test's own folder, the test display, SDL's dummy audio, a plain
// PATH, and no leak report (Mesa's driver keeps allocations until exit).

#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/environment.h"
#include "tests/support/read_file.h"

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

// The session's log (the Log page's lines) of a program started with
// ProgramEnvironment(folder); empty before it wrote one.
inline std::string ProgramSessionLog(const std::filesystem::path& folder) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder / "data" / "Marvolund" / "logs", ec))
    if (e.path().filename().string().rfind("ostrel-", 0) == 0) return ReadFile(e.path());
  return "";
}

// Whether a session log says the start-up refresh of the map mirror's index
// ended (complete, failed or cancelled): until then the download manager is
// busy, and a Sync pressed meanwhile does not start.
inline bool MirrorIndexRefreshEnded(const std::string& sessionLog) {
  for (const char* end : {"map mirror refresh complete", "map mirror refresh failed", "map mirror refresh cancelled"})
    if (sessionLog.find(end) != std::string::npos) return true;
  return false;
}

}  // namespace test
