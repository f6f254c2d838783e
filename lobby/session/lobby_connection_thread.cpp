// The network thread of the lobby connection and its socket writes.

#include <algorithm>

#include "framework/core/ascii_text.h"
#include "lobby/session/chat_message.h"
#include "lobby/session/lobby_connection.h"
#include "lobby/session/send_pacer.h"
#include "lobby/session/server_line.h"

namespace palvestrine {
namespace {

using Clock = std::chrono::steady_clock;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// A socket error as the system words it ("connection refused"), for the
// player to read.
std::string ErrorWords(int error) { return AsciiLower(platform::SocketErrorText(error)); }

}  // namespace

bool LobbyConnection::WaitWritable(platform::SocketHandle socket, int64_t timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (running) {
    const auto now = Clock::now();
    if (now >= deadline) return false;
    const int64_t remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    int error = 0;
    const platform::WaitResult result =
        platform::WaitWritable(socket, static_cast<int>(std::clamp<int64_t>(remaining, 1, 100)), error);
    if (result == platform::WaitResult::Ready) return true;
    if (result == platform::WaitResult::Failed) return false;
  }
  return false;
}

bool LobbyConnection::WriteLine(platform::SocketHandle socket, const std::string& line, const LobbyTimings& timings,
                                std::string& stall) {
  const std::string data = line + '\n';
  size_t sent = 0;
  auto stalledSince = Clock::now();
  while (sent < data.size()) {
    int error = 0;
    const long n = platform::SendBytes(socket, data.data() + sent, data.size() - sent, error);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      stalledSince = Clock::now();
    } else if (n == 0) {
      PushEvent(LobbyEventKind::Error, "send failed: socket wrote zero bytes");
      return false;
    } else if (platform::IsInterrupted(error)) {
      continue;
    } else if (platform::IsWouldBlock(error)) {
      if (WaitWritable(socket, 100)) continue;
      if (!running) return false;
      if (Clock::now() - stalledSince < timings.writeStallTimeout) continue;
      stall = "server stopped reading; " + std::to_string(data.size() - sent + QueuedOutgoingBytes()) +
              " bytes could not be sent";
      return false;
    } else {
      PushEvent(LobbyEventKind::Error, "send failed: " + ErrorWords(error));
      return false;
    }
  }
  PushEvent(LobbyEventKind::LineSent, line);
  return true;
}

void LobbyConnection::Run(LobbyTimings timings) {
  const platform::SocketHandle socket = OpenSocket(timings);
  if (socket == platform::kNoSocket) {
    running = false;
    return;
  }
  platform::SetKeepAlive(socket, 30, 15, 4);
  connected = true;
  lastReceiveMs = NowMs();
  PushEvent(LobbyEventKind::Connected, host + ":" + std::to_string(port));

  const std::string stopReason = Converse(socket, timings);

  // Down before the peer can see the close, so no one who saw it reads "connected".
  connected = false;
  platform::CloseSocket(socket);
  running = false;
  if (!stopReason.empty()) PushEvent(LobbyEventKind::Disconnected, stopReason);
}

platform::SocketHandle LobbyConnection::OpenSocket(const LobbyTimings& timings) {
  std::vector<platform::SocketAddress> addresses;
  std::string resolveError;
  if (!platform::ResolveStreamAddresses(host, std::to_string(port), addresses, resolveError)) {
    PushEvent(LobbyEventKind::Error, "getaddrinfo failed: " + resolveError);
    return platform::kNoSocket;
  }

  platform::SocketHandle socket = platform::kNoSocket;
  int lastError = 0;
  for (const platform::SocketAddress& address : addresses) {
    if (!running) break;
    int error = 0;
    const platform::SocketHandle candidate = platform::OpenNonBlockingSocket(address, error);
    if (candidate == platform::kNoSocket) {
      lastError = error;
      continue;
    }
    const platform::ConnectStart start = platform::StartConnect(candidate, address, error);
    if (start == platform::ConnectStart::Connected) {
      socket = candidate;
      break;
    }
    lastError = error;
    if (start == platform::ConnectStart::Pending) {
      if (WaitWritable(candidate, timings.connectTimeout.count())) {
        int pending = 0;
        if (platform::PendingSocketError(candidate, pending) && pending == 0) {
          socket = candidate;
          break;
        }
        lastError = pending;
      } else if (running) {
        lastError = platform::TimedOutError();
      }
    }
    platform::CloseSocket(candidate);
  }
  if (socket == platform::kNoSocket) {
    PushEvent(LobbyEventKind::Error, "connect failed: " + ErrorWords(lastError));
  }
  return socket;
}

std::string LobbyConnection::Converse(platform::SocketHandle socket, const LobbyTimings& timings) {
  auto lastPing = Clock::now();
  auto pendingSince = lastPing;
  auto lastReceive = lastPing;
  bool pingPending = false;
  ReceivedLines lines(timings.maxLineBytes, kChatLineBytes, &KeptServerLineBytes);
  std::string stopReason;
  bool disconnectQueued = false;
  auto endWith = [&](std::string reason) {
    PushEvent(LobbyEventKind::Disconnected, std::move(reason));
    disconnectQueued = true;
  };
  const std::string tooLong = "server sent a line longer than " + std::to_string(timings.maxLineBytes) + " bytes";
  char chunk[4096];
  std::vector<ReceivedLine> received;

  std::string stall;
  // Every line written counts against the flood limit; the paced ones wait
  // for room in it.
  SendPacer pacer(timings.floodWindow.count(), timings.pacedWindowBytes);
  const auto write = [&](const std::string& line) {
    if (!WriteLine(socket, line, timings, stall)) return false;
    pacer.Wrote(NowMs(), line.size() + 1);
    return true;
  };
  const auto pacerAllows = [&](size_t bytes) { return pacer.Allows(NowMs(), bytes); };
  while (running) {
    std::string line;
    bool flushed = true;
    while (flushed && PopOutgoing(line)) flushed = write(line);
    while (flushed && PopPaced(line, pacerAllows)) flushed = write(line);
    if (!flushed) {
      stopReason = stall;
      running = false;
      break;
    }

    const auto now = Clock::now();
    if (now - lastPing >= timings.heartbeatInterval) {
      if (!write("PING")) {
        stopReason = stall.empty() ? "heartbeat send failed" : stall;
        running = false;
        break;
      }
      lastPing = now;
      if (!pingPending) pendingSince = now;
      pingPending = true;
    }
    if (pingPending && now - pendingSince >= timings.heartbeatTimeout) {
      endWith("heartbeat timeout: no server traffic after PING");
      break;
    }
    if (now - lastReceive >= timings.idleTimeout) {
      endWith("connection idle timeout");
      break;
    }

    // The main thread has not taken what was received: leave the bytes in the
    // socket so TCP pushes back, and do not count the wait as silence.
    if (!WaitForEventRoom(timings, 100)) {
      lastReceive = Clock::now();
      pendingSince = lastReceive;
      continue;
    }

    int error = 0;
    const platform::WaitResult wait = platform::WaitReadable(socket, 100, error);
    if (wait == platform::WaitResult::TimedOut) continue;
    if (wait == platform::WaitResult::Failed) {
      stopReason = platform::SocketErrorText(error);
      PushEvent(LobbyEventKind::Error, "select failed: " + stopReason);
      break;
    }

    const long n = platform::ReceiveBytes(socket, chunk, sizeof chunk, error);
    if (n == 0) {
      endWith("server closed connection");
      break;
    }
    if (n < 0) {
      if (platform::IsWouldBlock(error) || platform::IsInterrupted(error)) continue;
      endWith(platform::SocketErrorText(error));
      break;
    }
    lastReceive = Clock::now();
    lastReceiveMs = NowMs();
    pingPending = false;

    // The lines of one receive are queued together: one lock and one wake
    // for all of them. A server that never ends its line must not grow the
    // buffer without end.
    const bool fits = lines.Take(std::string_view(chunk, static_cast<size_t>(n)), received);
    bool stop = false;
    size_t from = 0;
    for (size_t i = 0; !stop && i < received.size(); ++i) {
      if (received[i].dropped != 0 || received[i].text != "PING") continue;
      // Everything up to the PING is queued before the PONG goes out.
      std::vector<ReceivedLine> upToPing(
          std::make_move_iterator(received.begin() + static_cast<std::ptrdiff_t>(from)),
          std::make_move_iterator(received.begin() + static_cast<std::ptrdiff_t>(i) + 1));
      from = i + 1;
      PushReceivedLines(upToPing);
      if (!write("PONG")) {
        stopReason = stall.empty() ? "PONG send failed" : stall;
        running = false;
        stop = true;
      }
    }
    if (stop) break;
    received.erase(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(from));
    PushReceivedLines(received);
    if (!fits) {
      endWith(tooLong);
      break;
    }
  }
  if (disconnectQueued) return "";
  return stopReason.empty() ? "network thread stopped" : stopReason;
}

}  // namespace palvestrine
