#pragma once
// The one TCP connection to a lobby server. A network thread resolves,
// connects, keeps the link alive with PING, writes queued lines and cuts the
// received bytes into lines; the main thread queues lines and drains events.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"

namespace palvestrine {

enum class LobbyEventKind : int {
  Connected = 0,     // text: host ":" port
  Disconnected = 1,  // text: the reason
  LineReceived = 2,  // text: the line without LF and one trailing CR; never empty
  LineSent = 3,      // text: the line as queued, once written completely
  Error = 4,
  Info = 5,  // never emitted by the connection; consumers accept it
};

struct LobbyEvent {
  LobbyEventKind kind = LobbyEventKind::Info;
  std::string text;
};

// The connection's durations and limits; tests shorten them.
struct LobbyTimings {
  std::chrono::milliseconds connectTimeout{5000};
  std::chrono::nanoseconds heartbeatInterval{std::chrono::seconds(20)};
  std::chrono::nanoseconds heartbeatTimeout{std::chrono::seconds(45)};
  std::chrono::nanoseconds idleTimeout{std::chrono::seconds(75)};
  // A server line longer than this ends the connection.
  size_t maxLineBytes = size_t{1} << 20;
};

class LobbyConnection {
 public:
  LobbyConnection();
  ~LobbyConnection();
  LobbyConnection(const LobbyConnection&) = delete;
  LobbyConnection& operator=(const LobbyConnection&) = delete;

  // Stops any previous thread, drops queued lines and starts a new network
  // thread. Failures arrive as events.
  bool Connect(const std::string& host, int port);
  // Stops and joins the thread; queued lines are dropped, queued events stay.
  void Disconnect();
  // Queues a line (the LF is added when writing). Empty lines are ignored; a
  // line holding CR or LF is refused with an Error event, so text pasted into
  // chat cannot add protocol commands.
  void SendLine(const std::string& line);
  std::vector<LobbyEvent> TakeEvents();
  // The lines queued and not yet written, oldest first (a copy).
  std::vector<std::string> QueuedLines() const;
  // Seconds since bytes last arrived; +infinity when none since the connect.
  double SecondsSinceReceive() const;
  // True from a successful connect until the thread ends or Disconnect.
  bool IsConnected() const { return connected.load(); }
  // Takes effect at the next Connect.
  void SetTimings(const LobbyTimings& timings) { timings_ = timings; }

 private:
  // The thread body: connect, converse, close.
  void Run(LobbyTimings timings);
  // Resolves the host and connects to the first address that answers;
  // kNoSocket (with an Error event) when none does.
  platform::SocketHandle OpenSocket(const LobbyTimings& timings);
  // Sends queued lines and heartbeats and receives lines until the connection
  // ends; the reason when it ended without a Disconnected event yet.
  std::string Converse(platform::SocketHandle socket, const LobbyTimings& timings);
  void PushEvent(LobbyEventKind kind, std::string text);
  bool PopOutgoing(std::string& line);
  bool WriteLine(platform::SocketHandle socket, const std::string& line);
  bool WaitWritable(platform::SocketHandle socket, int64_t timeoutMs);
  void ClearOutgoing();

  std::atomic<bool> running{false};
  std::atomic<bool> connected{false};
  std::atomic<int64_t> lastReceiveMs{0};
  std::thread worker;
  mutable std::mutex outgoingMutex;
  std::deque<std::string> outgoingLines;
  std::mutex eventMutex;
  std::deque<LobbyEvent> eventQueue;
  std::string host;
  int32_t port = 0;
  LobbyTimings timings_;
};

}  // namespace palvestrine
