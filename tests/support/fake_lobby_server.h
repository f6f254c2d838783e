#pragma once
// A scripted lobby server for tests, listening on 127.0.0.1 at a free port.
//
// As the real server does, every connection starts with a greeting in the
// clear (kClearGreeting); the client's STLS is answered "OK cmd=STLS" and the
// TLS handshake follows (with SelfSignedCertificate() unless another is
// set), then the script plays inside TLS. Security() makes a server without
// TLS instead, which plays the script in the clear from the start.
//
// Every accepted connection plays the script from its start (send lines or raw
// bytes, pause, wait for a line from the client, close). While and after the
// script runs, the server reads what the client sends, records it, answers
// PING with PONG (unless switched off), sends the standing replies registered
// for a command, and sends what the test pushes. Set the script and the
// replies before the client connects. Like the real server, it refuses to
// open a battle over a connection without TLS.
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

#include "tests/support/test_certificate.h"

struct ssl_st;

namespace test {

inline const char* const kClearGreeting = "TASSERVER 0.38-33-ga5f3b28 * 8201 0";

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

  // How STLS is answered: Offered (the default) as above; Refused answers
  // it with FAILED and Silent never answers it, both playing the script in
  // the clear.
  enum class Tls { Offered, Refused, Silent };
  FakeLobbyServer& Security(Tls tls);
  FakeLobbyServer& Certificate(const TestCertificate& certificate);
  // What goes wrong after STLS, for the connections in order (the ones after
  // the list go right): the handshake's first answer cut in half and the
  // connection closed, bytes that are not TLS instead of it, or a line sent
  // in the clear right after "OK cmd=STLS".
  enum class Fault { None, CutHandshake, Garbage, LineAfterYes };
  FakeLobbyServer& Faults(std::vector<Fault> faults);
  // What the server writes inside TLS goes out in pieces of this many bytes,
  // a moment apart every eight, so that records arrive cut (0: whole).
  FakeLobbyServer& CutRecordsInto(size_t bytes);

  // Script steps, played in order on every connection.
  FakeLobbyServer& SendLine(const std::string& line);  // the line and a LF
  FakeLobbyServer& SendBytes(const std::string& bytes);
  FakeLobbyServer& Pause(Ms duration);
  // Waits until the client sent a line that begins with `prefix` (at most
  // `timeout`; the script goes on either way).
  FakeLobbyServer& AwaitLine(const std::string& prefix, Ms timeout = Ms(10000));
  FakeLobbyServer& CloseConnection();
  // The line's TLS record cut after `bytes` of it, then the connection closed.
  FakeLobbyServer& SendCutRecord(const std::string& line, size_t bytes);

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
  // CR before it), from every connection in order; STLS aside.
  std::vector<std::string> Received() const;
  // The lines that connection `index` sent in the clear, STLS among them.
  std::vector<std::string> ReceivedInTheClear(int index) const;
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
    enum Kind { kSend, kPause, kAwait, kClose, kCutRecord } kind;
    std::string text;
    Ms duration{0};
    size_t bytes = 0;
  };
  enum class Served { Open, ClientClosed, ServerClosed };

  void Serve();
  void ServeConnection(int fd);
  // The greeting in the clear, STLS, its answer and the handshake; false
  // when the connection ends there.
  Served StartTls(int fd, int index, std::string& pending);
  Served Handshake(int fd, Fault fault, const std::string& early);
  // Received bytes: decrypted inside TLS. False when TLS failed.
  bool Decrypt(const char* bytes, size_t size, std::string& text);
  void EndTls();
  // What the server answers a line, worked out from the standing replies.
  std::string AnswerTo(const std::string& line, const std::map<std::string, std::vector<std::string>>& replies,
                       const std::map<std::string, Answerer>& answers, bool answerPing);
  // Reads and answers until `done` holds, the deadline passes or the
  // connection ends.
  Served Pump(int fd, std::string& pending, std::chrono::steady_clock::time_point deadline,
              const std::function<bool()>& done);
  // Inside TLS once it is up.
  bool SendAll(int fd, const std::string& bytes);
  bool SendRaw(int fd, const std::string& bytes, size_t piece = 0);
  // Counts received bytes against the flood limit; false once it is passed.
  bool WithinFloodLimit(size_t bytes);
  void Record(const std::string& line);
  void RecordInTheClear(const std::string& line);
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
  std::vector<std::vector<std::string>> receivedInTheClear_;
  Tls tls_ = Tls::Offered;
  TestCertificate certificate_ = SelfSignedCertificate();
  std::vector<Fault> faults_;
  size_t recordPiece_ = 0;
  // The connection's TLS (the serving thread's own); nullptr in the clear.
  ssl_st* ssl_ = nullptr;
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

  // How STLS is answered: Offered (the default) as above; Refused answers
  // it with FAILED and Silent never answers it, both playing the script in
  // the clear.
  enum class Tls { Offered, Refused, Silent };
  FakeLobbyServer& Security(Tls tls);
  FakeLobbyServer& Certificate(const TestCertificate& certificate);
  // What goes wrong after STLS, for the connections in order (the ones after
  // the list go right): the handshake's first answer cut in half and the
  // connection closed, bytes that are not TLS instead of it, or a line sent
  // in the clear right after "OK cmd=STLS".
  enum class Fault { None, CutHandshake, Garbage, LineAfterYes };
  FakeLobbyServer& Faults(std::vector<Fault> faults);
  // What the server writes inside TLS goes out in pieces of this many bytes,
  // a moment apart every eight, so that records arrive cut (0: whole).
  FakeLobbyServer& CutRecordsInto(size_t bytes);

 private:
  int listenFd_ = -1;
  int heldFd_ = -1;
  int port_ = 0;
};

}  // namespace test
