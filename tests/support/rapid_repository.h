#pragma once
// The fixture rapid repository served on loopback (rapid-repo.py serve on a
// free port), for pr-downloader runs inside offline.sh. Ended by its own
// process id.

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/child_process.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"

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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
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

 private:
  platform::ChildProcess process_;
  int port_ = 0;
};

}  // namespace test
