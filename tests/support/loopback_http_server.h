#pragma once
// A Python HTTP server on 127.0.0.1 serving a test's folder (see
// loopback_http_server.py: 404 for missing files, /truncated/<path> for a
// transfer that breaks half way). Ended by its own process id.

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "tests/support/run_program.h"
#include "tests/support/source_path.h"
#include "tests/support/test_time.h"

namespace test {

class LoopbackHttpServer {
 public:
  // The bytes of `text` in lower-case hex digits, as /auth-hex/ and
  // --require-auth read a credential.
  static std::string Hex(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const char c : text) {
      hex += kHex[static_cast<unsigned char>(c) >> 4];
      hex += kHex[static_cast<unsigned char>(c) & 15];
    }
    return hex;
  }

  // With `logRequests` the server names each request it gets (Requests).
  // With `requiredAuth` ("user:password", any bytes) it answers only requests
  // that carry it as basic authorisation, and names the others (Refusals).
  explicit LoopbackHttpServer(const std::filesystem::path& root, bool logRequests = false,
                              const std::string& requiredAuth = "") {
    const std::string script = SourcePath("tests/support/loopback_http_server.py").string();
    platform::ChildOptions options =
        ProgramOptions("/usr/bin/env", {"env", "python3", script, root.string()}, platform::CurrentEnvironment());
    if (logRequests) options.arguments.push_back("--log-requests");
    if (!requiredAuth.empty()) options.arguments.insert(options.arguments.end(), {"--require-auth", Hex(requiredAuth)});
    options.captureOutput = true;
    StartChild(process_, options);
    std::string output;
    // Python's start-up alone can take tens of seconds on a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(90));
    while (output.find('\n') == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || !process_.IsRunning())
        throw std::runtime_error("the loopback HTTP server did not start: " + output);
      process_.WaitForOutput(0.1);
      output += process_.ReadOutput();
    }
    if (output.rfind("PORT ", 0) != 0) throw std::runtime_error("unexpected server output: " + output);
    port_ = std::stoi(output.substr(5));
    said_ = output.substr(output.find('\n') + 1);
  }
  ~LoopbackHttpServer() { process_.Terminate(2); }
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The paths requested so far, as the client sent them (logRequests).
  std::vector<std::string> Requests() { return Said("GET "); }
  // The paths of the requests refused for want of the required
  // authorisation (requiredAuth).
  std::vector<std::string> Refusals() { return Said("AUTH REFUSED "); }

 private:
  // The rest of each line the server printed that begins with `prefix`.
  std::vector<std::string> Said(const std::string& prefix) {
    said_ += process_.ReadOutput();
    std::vector<std::string> rests;
    size_t start = 0;
    for (size_t end; (end = said_.find('\n', start)) != std::string::npos; start = end + 1)
      if (said_.compare(start, prefix.size(), prefix) == 0)
        rests.push_back(said_.substr(start + prefix.size(), end - start - prefix.size()));
    return rests;
  }

  platform::ChildProcess process_;
  int port_ = 0;
  std::string said_;  // what the server printed after its port
};

}  // namespace test
