/*
 * Listens on a loopback port the kernel picks and joins each accepted client to a fresh connection
 * to the server port, all on one background thread. Serve accepts and Relay copies, so a second
 * client waits in the listen queue until the first pair ends. That thread appends to the two
 * records under mutex_, which also guards stop_; the readers return copies, so a test may look
 * while traffic still runs.
 */
#include "tests/support/recording_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace test {
namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that could end the
    // test. A send may take only part of the data, hence the loop.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

RecordingProxy::RecordingProxy(int serverPort) : serverPort_(serverPort) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof address;
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listenFd_, 4) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("the recording proxy cannot listen on 127.0.0.1");
  port_ = ntohs(address.sin_port);
  thread_ = std::thread(&RecordingProxy::Serve, this);
}

RecordingProxy::~RecordingProxy() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  // The thread polls listenFd_, so it must end before the descriptor is closed. The lock is
  // released first because the thread needs it to see stop_.
  thread_.join();
  ::close(listenFd_);
}

std::string RecordingProxy::FromClient() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fromClient_;
}

std::string RecordingProxy::FromServer() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fromServer_;
}

void RecordingProxy::Serve() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
    }
    pollfd entry{listenFd_, POLLIN, 0};
    if (::poll(&entry, 1, 100) <= 0) continue;
    const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(serverPort_);
    if (server >= 0 && ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
      Relay(client, server);
    if (server >= 0) ::close(server);
    ::close(client);
  }
}

void RecordingProxy::Relay(int client, int server) {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
    }
    pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    // The 100 ms limit brings an idle pair back to the stop_ check.
    if (::poll(ends, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (!ends[i].revents) continue;
      char chunk[16384];
      const ssize_t n = ::recv(ends[i].fd, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      {
        // Recorded before it is passed on, so bytes that one side has received are already in the
        // record.
        std::lock_guard<std::mutex> lock(mutex_);
        (i == 0 ? fromClient_ : fromServer_).append(chunk, static_cast<size_t>(n));
      }
      if (!SendAll(i == 0 ? server : client, chunk, static_cast<size_t>(n))) return;
    }
  }
}

}  // namespace test
