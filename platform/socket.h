#pragma once
// The few TCP client calls the lobby connection needs, over POSIX sockets.
// Failures carry the system's error number (errno).

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace platform {

using SocketHandle = int;
constexpr SocketHandle kNoSocket = -1;

struct SocketAddress {
  int family = 0;
  int type = 0;
  int protocol = 0;
  std::array<unsigned char, 128> bytes{};  // a sockaddr of `length` bytes
  unsigned length = 0;
};

// Resolves `host` with `service` for stream sockets of any family, in the
// resolver's order. On failure returns false with the resolver's message.
bool ResolveStreamAddresses(const std::string& host, const std::string& service, std::vector<SocketAddress>& out,
                            std::string& errorText);

// A numeric IPv4 ("10.0.0.5") or IPv6 ("::1") address, nothing else.
bool IsNumericIpAddress(const std::string& text);

// A non-blocking socket for the address, or kNoSocket with `error` set.
SocketHandle OpenNonBlockingSocket(const SocketAddress& address, int& error);
void CloseSocket(SocketHandle socket);

enum class ConnectStart { Connected, Pending, Failed };
// Pending: the connection goes on in the background (wait for writability,
// then read PendingSocketError).
ConnectStart StartConnect(SocketHandle socket, const SocketAddress& address, int& error);
// The socket's pending error (SO_ERROR); false when it cannot be read.
bool PendingSocketError(SocketHandle socket, int& error);

// Keep-alive on, with the idle time, probe interval and probe count given.
void SetKeepAlive(SocketHandle socket, int idleSeconds, int intervalSeconds, int probes);

enum class WaitResult { Ready, TimedOut, Failed };
// Waits up to `timeoutMs` for the socket to become readable or writable. An
// interrupted wait counts as TimedOut.
WaitResult WaitReadable(SocketHandle socket, int timeoutMs, int& error);
WaitResult WaitWritable(SocketHandle socket, int timeoutMs, int& error);

// Bytes moved (> 0), 0 (nothing sent / the peer closed), or -1 with `error`
// set. Sending never raises SIGPIPE.
long SendBytes(SocketHandle socket, const char* data, size_t size, int& error);
long ReceiveBytes(SocketHandle socket, char* data, size_t size, int& error);

bool IsWouldBlock(int error);
bool IsInterrupted(int error);
int TimedOutError();
// The system's description of the error number.
std::string SocketErrorText(int error);

}  // namespace platform
