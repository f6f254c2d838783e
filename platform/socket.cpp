/*
 * Wraps the socket calls of a TCP client, mostly handing errno back through an `error` argument. A
 * connection goes from ResolveStreamAddresses to OpenNonBlockingSocket and StartConnect; if that
 * is Pending, WaitWritable and then PendingSocketError tell how it ended. SendBytes and
 * ReceiveBytes may then move fewer bytes than asked, so callers loop, waiting again when
 * IsWouldBlock holds. The caller owns the handle until CloseSocket.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

// poll, not select: select cannot watch descriptors numbered FD_SETSIZE or more.
WaitResult WaitFor(SocketHandle socket, short events, int timeoutMs, int& error) {
  pollfd entry{};
  entry.fd = socket;
  entry.events = events;
  const int n = ::poll(&entry, 1, timeoutMs);
  // poll also returns above 0 for an error or a hang-up, so Ready promises only that the next call
  // has something to report.
  if (n > 0) return WaitResult::Ready;
  if (n == 0) return WaitResult::TimedOut;
  error = errno;
  return error == EINTR ? WaitResult::TimedOut : WaitResult::Failed;
}

}  // namespace

bool IsNumericIpAddress(const std::string& text) {
  if (text.find('\0') != std::string::npos) return false;  // inet_pton would stop there
  // Sixteen bytes, enough for either family; the parsed address is thrown away.
  in6_addr buffer{};
  return ::inet_pton(AF_INET, text.c_str(), &buffer) == 1 || ::inet_pton(AF_INET6, text.c_str(), &buffer) == 1;
}

bool ResolveStreamAddresses(const std::string& host, const std::string& service, std::vector<SocketAddress>& out,
                            std::string& errorText) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const int code = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (code != 0) {
    // EAI_SYSTEM means that the real reason is in errno; other codes have their own texts. `out`
    // is still unchanged here.
    errorText = code == EAI_SYSTEM ? std::string(std::strerror(errno)) : std::string(::gai_strerror(code));
    return false;
  }
  out.clear();
  for (const addrinfo* it = list; it; it = it->ai_next) {
    // An address too long for the array is skipped, not cut, so the result can be true with an
    // empty list.
    if (it->ai_addrlen > sizeof(SocketAddress::bytes)) continue;
    SocketAddress address;
    address.family = it->ai_family;
    address.type = it->ai_socktype;
    address.protocol = it->ai_protocol;
    address.length = static_cast<unsigned>(it->ai_addrlen);
    std::memcpy(address.bytes.data(), it->ai_addr, it->ai_addrlen);
    out.push_back(address);
  }
  ::freeaddrinfo(list);
  return true;
}

SocketHandle OpenNonBlockingSocket(const SocketAddress& address, int& error) {
  // Close-on-exec is set as the socket is made, so a child started by another thread cannot
  // inherit it in between.
  const int fd = ::socket(address.family, address.type | SOCK_CLOEXEC, address.protocol);
  if (fd < 0) {
    error = errno;
    return kNoSocket;
  }
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    error = errno;
    ::close(fd);
    return kNoSocket;
  }
  return fd;
}

void CloseSocket(SocketHandle socket) {
  if (socket != kNoSocket) ::close(socket);
}

ConnectStart StartConnect(SocketHandle socket, const SocketAddress& address, int& error) {
  if (::connect(socket, reinterpret_cast<const sockaddr*>(address.bytes.data()), address.length) == 0)
    return ConnectStart::Connected;
  error = errno;
  // An interrupted connect also goes on in the background, so EINTR counts as Pending, not as a
  // failure.
  if (error == EINPROGRESS || error == EALREADY || error == EWOULDBLOCK || error == EAGAIN || error == EINTR)
    return ConnectStart::Pending;
  return ConnectStart::Failed;
}

bool PendingSocketError(SocketHandle socket, int& error) {
  int value = 0;
  socklen_t size = sizeof value;
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &value, &size) != 0) {
    error = errno;
    return false;
  }
  // Zero means the connection succeeded. Reading SO_ERROR also clears it, so a second call would
  // not show the same error again.
  error = value;
  return true;
}

// With idle 60, interval 10 and 3 probes, a silent peer is given up after about 60 + 3 * 10 = 90
// seconds. The results are ignored, so a refused option does not end the connection.
void SetKeepAlive(SocketHandle socket, int idleSeconds, int intervalSeconds, int probes) {
  const int on = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
  ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds);
  ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

WaitResult WaitReadable(SocketHandle socket, int timeoutMs, int& error) {
  return WaitFor(socket, POLLIN, timeoutMs, error);
}

WaitResult WaitWritable(SocketHandle socket, int timeoutMs, int& error) {
  return WaitFor(socket, POLLOUT, timeoutMs, error);
}

long SendBytes(SocketHandle socket, const char* data, size_t size, int& error) {
  const ssize_t n = ::send(socket, data, size, MSG_NOSIGNAL);
  // `error` is written only on failure; after a success it keeps its earlier value.
  if (n < 0) error = errno;
  return static_cast<long>(n);
}

long ReceiveBytes(SocketHandle socket, char* data, size_t size, int& error) {
  const ssize_t n = ::recv(socket, data, size, 0);
  if (n < 0) error = errno;
  return static_cast<long>(n);
}

// POSIX lets the two numbers differ, so both are tested.
bool IsWouldBlock(int error) { return error == EWOULDBLOCK || error == EAGAIN; }
bool IsInterrupted(int error) { return error == EINTR; }
int TimedOutError() { return ETIMEDOUT; }

std::string SocketErrorText(int error) {
  char buffer[256];
  // GNU strerror_r returns the text, which may not be in `buffer`.
  return ::strerror_r(error, buffer, sizeof buffer);
}

}  // namespace platform
