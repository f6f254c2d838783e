// Arbitrary bytes as the whole answer of an HTTP server (status line,
// headers, chunked or plain body) to the program's own download. It must end
// with the file in place or with no file and a reason, never crash or hang.
// Every request, redirects to other hosts included, reaches a responder on
// 127.0.0.1: it is the proxy of every scheme.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lobby/downloads/builtin_download.h"
#include "lobby/downloads/download_limits.h"
#include "tests/support/fuzz_scratch.h"

namespace {

std::mutex answerMutex;
std::string answer;

// Reads the request head (up to a blank line, a cap or a quiet second), then
// sends the answer and closes the connection.
void Serve(int client) {
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    pollfd poll{client, POLLIN, 0};
    if (::poll(&poll, 1, 1000) <= 0) break;
    const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
  }
  std::string reply;
  {
    std::lock_guard<std::mutex> lock(answerMutex);
    reply = answer;
  }
  for (size_t sent = 0; sent < reply.size();) {
    const ssize_t n = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  ::shutdown(client, SHUT_WR);
  ::close(client);
}

int StartResponder() {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    std::abort();
  std::thread([listener] {
    for (;;) {
      const int client = ::accept(listener, nullptr, nullptr);
      if (client >= 0) Serve(client);
    }
  }).detach();
  return ntohs(address.sin_port);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string url = [] {
    const std::string proxy = "http://127.0.0.1:" + std::to_string(StartResponder());
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      ::setenv(name, proxy.c_str(), 1);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    return proxy + "/maps/";
  }();
  if (size < 1) return 0;
  {
    std::lock_guard<std::mutex> lock(answerMutex);
    answer.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  // The first byte picks the file: a map archive (checked to be a zip) or a
  // page, and a small or a roomy size cap.
  const std::filesystem::path folder = test::FuzzScratch() / "downloads";
  std::filesystem::create_directories(folder);
  const std::filesystem::path target = folder / ((data[0] & 1) ? "map.sdz" : "index.html");
  const palvestrine::DownloadLimit limit{(data[0] & 2) ? 64u : (1u << 20), "a fuzzed file"};
  std::vector<std::string> log;
  palvestrine::FetchFailure failure;
  const bool ok = palvestrine::DownloadFileBuiltin(url + target.filename().string(), target, log, {}, limit, &failure);
  std::error_code ec;
  if (ok) {
    if (!std::filesystem::is_regular_file(target, ec) || std::filesystem::file_size(target, ec) > limit.bytes)
      std::abort();
    std::filesystem::remove(target, ec);
  } else if (failure.text.empty() || log.empty()) {
    std::abort();
  }
  // Nothing else is left behind: no partial file, no temporary one.
  if (!std::filesystem::is_empty(folder, ec) || ec) std::abort();
  return 0;
}
