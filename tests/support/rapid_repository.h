#pragma once
// What a battle sync fetches from, for runs inside offline.sh: the fixture
// rapid repository served on loopback (rapid-repo.py serve on a free port,
// ended by its own process id) and a map mirror's folder.

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/child_process.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/test_time.h"
#include "tests/support/write_file.h"

namespace test {

class RapidRepository {
 public:
  explicit RapidRepository(const std::filesystem::path& repo) {
    platform::ChildOptions options =
        ProgramOptions(FixtureScript("rapid-repo.py"), {"rapid-repo.py", "serve", repo.string(), "--quiet"},
                       platform::CurrentEnvironment());
    options.captureOutput = true;
    options.separateErrorOutput = true;
    StartChild(process_, options);
    std::string output;
    // A guard against a hang only: a busy machine can take half a minute to start Python.
    const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(120));
    while (output.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      process_.WaitForOutput(0.1);
      output += process_.ReadOutput();
    }
    if (output.rfind("PORT ", 0) == 0) port_ = std::stoi(output.substr(5));
  }
  ~RapidRepository() { process_.Terminate(2); }
  RapidRepository(const RapidRepository&) = delete;
  RapidRepository& operator=(const RapidRepository&) = delete;
  int port() const { return port_; }
  // Points pr-downloader's repository list in `writeDir` here; the exit code.
  int Seed(const std::filesystem::path& writeDir, const std::string& log) const {
    return RunProgram(
        {FixtureScript("rapid-repo.py"), "seed", writeDir.string(), "http://127.0.0.1:" + std::to_string(port_)}, log);
  }

 private:
  platform::ChildProcess process_;
  int port_ = 0;
};

// In `dir`: the map "TestMap 1.0" and the game "TestGame 1.0" (content/), the
// game in the rapid repository repo/ as fixture:test, and a map mirror's
// folder site/maps listing TestMap.sd7. False when a fixture script failed
// (its output is in `log`).
inline bool MakeSyncSources(const std::filesystem::path& dir, const std::string& log) {
  namespace fs = std::filesystem;
  const fs::path content = dir / "content";
  if (RunProgram({FixtureScript("make-map.sh"), content.string(), "TestMap", "2"}, log) != 0) return false;
  if (RunProgram({FixtureScript("make-game.sh"), content.string(), "TestGame", "1.0"}, log) != 0) return false;
  if (RunProgram({FixtureScript("rapid-repo.py"), "build", (dir / "repo").string(), "--game", "TestGame:1.0", "--tag",
                  "fixture:test", (content / "TestGame-1.0.sdz").string()},
                 log) != 0)
    return false;
  fs::create_directories(dir / "site" / "maps");
  fs::copy_file(content / "TestMap.sd7", dir / "site" / "maps" / "TestMap.sd7");
  WriteFile(dir / "site" / "maps" / "index.html", "<a href=\"TestMap.sd7\">TestMap.sd7</a>\n");
  return true;
}

// Makes the repository `name`d in `repo` (built above) hostile: its list
// names the package of `game` ("TestGame 1.0"), first, by a path that leads
// to `target` (an absolute path ending in .sdp), and the server answers that
// path with a package (rapid-repo.py hostile). False when the script failed.
inline bool NamePackageByPath(const std::filesystem::path& repo, const std::string& name, const std::string& game,
                              const std::filesystem::path& target, const std::string& log) {
  return RunProgram({FixtureScript("rapid-repo.py"), "hostile", repo.string(), "--repo", name, "--name", game,
                     target.string()},
                    log) == 0;
}

}  // namespace test
