#pragma once
// A scripted lobby server for tests, listening on 127.0.0.1 at a free port.
//
// Every accepted connection plays the script from its start (send lines or raw
// bytes, pause, wait for a line from the client, close). While and after the
// script runs, the server reads what the client sends, records it, answers
// PING with PONG (unless switched off), sends the standing replies registered
// for a command, and sends what the test pushes. Set the script and the
// replies before the client connects.
//
//   test::FakeLobbyServer server;
//   server.SendLine("TASSERVER 0.38 * 8201 0").AwaitLine("LOGIN").SendLine("ACCEPTED bob");
//   server.Reply("JOIN", {"JOIN main"});
//   connection.Connect("127.0.0.1", server.port());
//   ASSERT_TRUE(server.WaitForLine("JOIN main"));

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test {

class FakeLobbyServer {
 public:
  using Ms = std::chrono::milliseconds;

  // On a free port, or on `port`: a server that comes back where an earlier
  // one stopped.
  explicit FakeLobbyServer(int port = 0);
  ~FakeLobbyServer();
  FakeLobbyServer(const FakeLobbyServer&) = delete;
  FakeLobbyServer& operator=(const FakeLobbyServer&) = delete;

  int port() const { return port_; }
  // A number no other server of this process had: a server made after one
  // was destroyed may take its very address, so the address does not tell
  // a restarted server from the old one.
  uint64_t Serial() const { return serial_; }

  // Script steps, played in order on every connection.
  FakeLobbyServer& SendLine(const std::string& line);  // the line and a LF
  FakeLobbyServer& SendBytes(const std::string& bytes);
  FakeLobbyServer& Pause(Ms duration);
  // Waits until the client sent a line that begins with `prefix` (at most
  // `timeout`; the script goes on either way).
  FakeLobbyServer& AwaitLine(const std::string& prefix, Ms timeout = Ms(10000));
  FakeLobbyServer& CloseConnection();

  // Whenever the client sends a line whose first word is `command`, these
  // lines are sent back.
  FakeLobbyServer& Reply(const std::string& command, std::vector<std::string> lines);
  // A server that remembers: the lines sent back for such a line are worked
  // out from what the client sent on this connection so far (that line
  // last). Takes the place of a Reply for the same command.
  using Answerer = std::function<std::vector<std::string>(const std::vector<std::string>& connectionLines)>;
  FakeLobbyServer& Answer(const std::string& command, Answerer answer);
  FakeLobbyServer& AnswerPing(bool on);
  // As the real server holds a user account: the bytes a connection sends
  // are counted per whole second, and when those of the last `seconds`
  // seconds pass `bytesPerSecond` times `seconds`, the server says so in a
  // SERVERMSG and closes the connection.
  FakeLobbyServer& FloodLimit(size_t bytesPerSecond, int seconds);

  // Sends bytes on the current connection now (dropped when there is none).
  void Push(const std::string& bytes);
  // Closes the current connection now.
  void CloseNow();

  // What the clients sent: one entry per line, without the LF (and without a
  // CR before it), from every connection in order.
  std::vector<std::string> Received() const;
  // Lines received on connection `index` (0-based).
  std::vector<std::string> ReceivedOn(int index) const;
  int Connections() const;
  // Connections the flood limit closed, and the most bytes a connection
  // sent in any `seconds` whole seconds.
  int FloodCuts() const;
  size_t MostBytesInFloodWindow() const;
  // Connections the client (not the server) closed.
  int ClientCloses() const;

  bool WaitForLine(const std::string& line, Ms timeout = Ms(10000)) const;
  bool WaitForLineStartingWith(const std::string& prefix, Ms timeout = Ms(10000)) const;
  bool WaitForConnections(int count, Ms timeout = Ms(10000)) const;
  bool WaitForClientCloses(int count, Ms timeout = Ms(10000)) const;

 private:
  struct Step {
    enum Kind { kSend, kPause, kAwait, kClose } kind;
    std::string text;
    Ms duration{0};
  };
  enum class Served { Open, ClientClosed, ServerClosed };

  void Serve();
  void ServeConnection(int fd);
  // Reads and answers until `done` holds, the deadline passes or the
  // connection ends.
  Served Pump(int fd, std::string& pending, std::chrono::steady_clock::time_point deadline,
              const std::function<bool()>& done);
  bool SendAll(int fd, const std::string& bytes);
  // Counts received bytes against the flood limit; false once it is passed.
  bool WithinFloodLimit(size_t bytes);
  void Record(const std::string& line);
  void Wake();
  bool WaitUntil(Ms timeout, const std::function<bool()>& ready) const;

  static uint64_t NextSerial() {
    static std::atomic<uint64_t> next{0};
    return ++next;
  }
  const uint64_t serial_ = NextSerial();
  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stop_ = false;
  bool closeNow_ = false;
  std::vector<Step> script_;
  std::map<std::string, std::vector<std::string>> replies_;
  std::map<std::string, Answerer> answers_;
  bool answerPing_ = true;
  std::deque<std::string> pushes_;
  std::vector<std::vector<std::string>> received_;
  int connections_ = 0;
  int clientCloses_ = 0;
  size_t floodBytesPerSecond_ = 0;  // 0: no limit
  int floodSeconds_ = 10;
  // The current connection's bytes per whole second since the server
  // started, the newest last.
  std::deque<std::pair<int64_t, size_t>> floodBuckets_;
  int floodCuts_ = 0;
  size_t mostInFloodWindow_ = 0;
};

// A loopback port with nothing listening on it (connections are refused).
int UnusedLoopbackPort();

// A listener on 127.0.0.1 whose accept queue is full: a connection attempt to
// its port is never answered, so it runs into the client's connect limit.
class StalledListener {
 public:
  StalledListener();
  ~StalledListener();
  StalledListener(const StalledListener&) = delete;
  StalledListener& operator=(const StalledListener&) = delete;
  int port() const { return port_; }

 private:
  int listenFd_ = -1;
  int heldFd_ = -1;
  int port_ = 0;
};

}  // namespace test
