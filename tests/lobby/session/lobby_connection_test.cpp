/*
 * Runs a LobbyConnection against a scripted server on the loopback interface and checks what each
 * side sees. The connection's own thread turns socket traffic into queued LobbyEvents; a test
 * takes them out through the Events helper, which appends them to one list that is never cleared,
 * so its counts run over the whole test. Timings are set before Connect. Because the two sides run
 * at their own pace, a test first waits for a line or an event and only then compares whole lists.
 */
#include "lobby/session/lobby_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lobby/session/chat_message.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/test_time.h"

using namespace palvestrine;
using namespace std::chrono_literals;
using Kind = LobbyEventKind;

namespace {

// Drains a connection's events into one growing list.
class Events {
 public:
  explicit Events(LobbyConnection& connection) : connection_(connection) {}

  // Polls until `ready` holds for the events so far (false after `timeout`).
  bool WaitFor(const std::function<bool(const std::vector<LobbyEvent>&)>& ready,
               std::chrono::milliseconds timeout = 10s) {
    // The steady clock keeps the deadline right even if the system time is set during a test.
    const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(timeout);
    for (;;) {
      // Draining and checking come before the deadline test, so the condition is tried at least
      // once, and events that came in during the last sleep still count.
      Drain();
      if (ready(all_)) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
  }
  // Looks at everything gathered so far, so it returns at once if the kind was seen earlier. To
  // wait for a second event of a kind, use WaitFor with a count, as the reconnect test does.
  bool WaitForKind(Kind kind, std::chrono::milliseconds timeout = 10s) {
    return WaitFor([&](const auto&) { return Count(kind) > 0; }, timeout);
  }
  // Keeps draining for `duration` (to see that nothing more arrives).
  void Settle(std::chrono::milliseconds duration) {
    // The sleep is not scaled and nothing is drained until it ends; the events stay in the
    // connection's queue meanwhile.
    std::this_thread::sleep_for(duration);
    Drain();
  }
  void Drain() {
    // The returned vector lives until the loop ends, so its events can be moved out of it instead
    // of copied.
    for (auto& e : connection_.TakeEvents()) all_.push_back(std::move(e));
  }

  int Count(Kind kind) const {
    int n = 0;
    for (const auto& e : all_) n += e.kind == kind;
    return n;
  }
  std::vector<std::string> Texts(Kind kind) const {
    std::vector<std::string> out;
    for (const auto& e : all_)
      if (e.kind == kind) out.push_back(e.text);
    return out;
  }
  // A reference to the growing list: a later Drain adds to it and may move its elements, so keep
  // no pointer to a single event across a wait.
  const std::vector<LobbyEvent>& all() const { return all_; }

 private:
  // Not owned; the connection must be alive at every Drain.
  LobbyConnection& connection_;
  std::vector<LobbyEvent> all_;
};

// Limits short enough for a test to outlast. With no answer the heartbeat gives up after 100 + 400
// = 500 ms, before the idle limit of 800 ms.
LobbyTimings Fast() {
  LobbyTimings t;
  t.heartbeatInterval = 100ms;
  t.heartbeatTimeout = 400ms;
  t.idleTimeout = 800ms;
  return t;
}

}  // namespace

TEST(LobbyConnection, ConnectsWritesLinesAndStopsOnDisconnect) {
  test::FakeLobbyServer server;
  LobbyConnection connection;
  Events events(connection);
  EXPECT_TRUE(std::isinf(connection.SecondsSinceReceive()));

  // A line handed over before Connect is discarded, not kept for later: the exact comparison with
  // server.Received() below would show it.
  connection.SendLine("DROPPED BEFORE CONNECT");
  ASSERT_TRUE(connection.Connect("127.0.0.1", server.port()));
  ASSERT_TRUE(events.WaitForKind(Kind::Connected));
  EXPECT_EQ(events.Texts(Kind::Connected), std::vector<std::string>{"127.0.0.1:" + std::to_string(server.port())});
  EXPECT_TRUE(connection.IsConnected());
  EXPECT_LT(connection.SecondsSinceReceive(), 60.0);

  // An empty line is neither written nor reported, which is why exactly two LineSent events are
  // expected after three calls.
  connection.SendLine("");
  connection.SendLine("JOIN main");
  connection.SendLine("SAY main hello  there");
  ASSERT_TRUE(server.WaitForLine("SAY main hello  there"));
  // The server may have the line before its LineSent event has been drained here, so the events
  // need a wait of their own.
  ASSERT_TRUE(events.WaitFor([&](const auto&) { return events.Count(Kind::LineSent) == 2; }));
  EXPECT_EQ(events.Texts(Kind::LineSent), (std::vector<std::string>{"JOIN main", "SAY main hello  there"}));
  EXPECT_EQ(server.Received(), (std::vector<std::string>{"JOIN main", "SAY main hello  there"}));

  // Disconnect returns only when the connection is down and its last event is queued, so the
  // checks below need one Drain and no waiting.
  connection.Disconnect();
  EXPECT_FALSE(connection.IsConnected());
  EXPECT_TRUE(std::isinf(connection.SecondsSinceReceive()));
  events.Drain();
  EXPECT_EQ(events.Texts(Kind::Disconnected), std::vector<std::string>{"network thread stopped"});
  EXPECT_EQ(events.all().back().kind, Kind::Disconnected);
  EXPECT_TRUE(server.WaitForClientCloses(1));
  connection.Disconnect();  // harmless when nothing runs
}

TEST(LobbyConnection, CutsTheByteStreamIntoLines) {
  test::FakeLobbyServer server;
  server
      .SendBytes("A\r\n\r\nB\n")  // CR LF, an empty line
      .SendBytes("C\rD\n")        // a CR inside a line stays
      .SendBytes("SPL")           // a line split across receives
      .Pause(150ms)
      .SendBytes("IT\r\n\n\n\r\n")  // nothing but empty lines after it
      .SendBytes("END\r\r\n");      // only one final CR is removed
  LobbyConnection connection;
  Events events(connection);
  ASSERT_TRUE(connection.Connect("127.0.0.1", server.port()));
  // The last line of the script is the fifth that counts. Were an empty line reported, the count
  // would pass 5 or the texts below would differ.
  ASSERT_TRUE(events.WaitFor([&](const auto&) { return events.Count(Kind::LineReceived) == 5; }));
  EXPECT_EQ(events.Texts(Kind::LineReceived), (std::vector<std::string>{"A", "B", "C\rD", "SPLIT", "END\r"}));
  EXPECT_LT(connection.SecondsSinceReceive(), 60.0);
}

TEST(LobbyConnection, AnswersExactlyPingWithPong) {
  test::FakeLobbyServer server;
  // Only the third of these four lines is the bare word in capitals. The lower-case one and the
  // one with an argument must reach the events unanswered.
  server.SendLine("ping").SendLine("PING extra").SendBytes("PING\r\n").SendLine("AFTER");
  LobbyConnection connection;
  Events events(connection);
  ASSERT_TRUE(connection.Connect("127.0.0.1", server.port()));
  ASSERT_TRUE(events.WaitFor([&](const auto&) { return events.Count(Kind::LineReceived) == 4; }));
  ASSERT_TRUE(server.WaitForLine("PONG"));
  EXPECT_EQ(events.Texts(Kind::LineReceived), (std::vector<std::string>{"ping", "PING extra", "PING", "AFTER"}));
  ASSERT_TRUE(events.WaitForKind(Kind::LineSent));
  EXPECT_EQ(events.Texts(Kind::LineSent), std::vector<std::string>{"PONG"});
  // The PONG is reported right after the PING it answers.
  const auto& all = events.all();
  // Written as i + 1 < size so that all[i + 1] exists and an empty list cannot wrap the unsigned
  // subtraction.
  for (size_t i = 0; i + 1 < all.size(); ++i) {
    if (all[i].kind == Kind::LineReceived && all[i].text == "PING") {
      EXPECT_EQ(all[i + 1].text, "PONG");
    }
  }
  // Gives a wrong extra PONG time to arrive before the exact comparison.
  events.Settle(100ms);
  EXPECT_EQ(server.Received(), std::vector<std::string>{"PONG"});
}

// A server repeating PING as fast as it can is answered at most once a
// second: a PONG a line would pass its flood limit. Every PING still reaches
// the main thread.
TEST(LobbyConnection, AFloodOfPingsIsAnsweredOnceASecond) {
  test::FakeLobbyServer server;
  std::string pings;
  for (int i = 0; i < 2000; ++i) pings += "PING\r\n";
  // The greeting, 2000 PINGs and AFTER make the 2002 received lines awaited below.
  server.SendLine("TASSERVER 0.38 * 8201 0").SendBytes(pings).SendLine("AFTER").AwaitLine("DONE");
  LobbyConnection connection;
  Events events(connection);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(connection.Connect("127.0.0.1", server.port()));
  ASSERT_TRUE(events.WaitFor([&](const auto&) { return events.Count(Kind::LineReceived) == 2002; }));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Lines arrive in the order they were written, so once the server has DONE it also has each PONG
  // sent before it, and the count is final.
  connection.SendLine("DONE");
  ASSERT_TRUE(server.WaitForLine("DONE"));
  const std::vector<std::string> received = server.Received();
  const auto pongs = std::count(received.begin(), received.end(), "PONG");
  EXPECT_GE(pongs, 1);
  // One answer at the start and one more for each full second: a run of 0.4 s allows 1, a run of
  // 2.3 s allows 3. The time is taken from before Connect, so it covers the whole flood.
  EXPECT_LE(pongs, 1 + static_cast<long>(seconds));
}

// A chat line of half a megabyte reaches the main thread as its words and
// what a history keeps of its text, with the count of the rest; the lines
// around it come whole, and a PING behind it is answered.
TEST(LobbyConnection, AHugeChatLineArrivesCutWithItsLength) {
  // 524288 bytes, half the default line limit of 1 MiB, so the line is cut and does not end the
  // connection.
  const std::string text(512 << 10, 'w');
  test::FakeLobbyServer server;
  server.SendLine("SAID main bob before").SendBytes("SAID main alice " + text + "\r\n").SendLine("PING");
  server.SendLine("CLIENTS main " + std::string(200 << 10, 'u')).SendLine("SAID main bob after");
  LobbyConnection connection;
  Events events(connection);
  ASSERT_TRUE(connection.Connect("127.0.0.1", server.port()));
  ASSERT_TRUE(events.WaitFor([&](const auto&) { return events.Count(Kind::LineReceived) == 5; }));
  ASSERT_TRUE(server.WaitForLine("PONG"));
  std::vector<LobbyEvent> lines;
  for (const LobbyEvent& e : events.all())
    if (e.kind == Kind::LineReceived) lines.push_back(e);
  // 16 is the length of "SAID main alice ", the words ahead of the text; kChatLineBytes is what
  // stays of the text itself.
  const size_t kept = 16 + kChatLineBytes;
  EXPECT_EQ(lines[0].text, "SAID main bob before");
  EXPECT_EQ(lines[1].text, ("SAID main alice " + text).substr(0, kept));
  // The 16 cancels out, leaving 524288 - kChatLineBytes dropped bytes. The line end is not
  // counted.
  EXPECT_EQ(lines[1].dropped, 16 + text.size() - kept);
  EXPECT_EQ(lines[2].text, "PING");
  // 13 is the length of "CLIENTS main ", so 13 + 204800 = 204813 bytes arrive. This is no chat
  // line and is kept whole despite its length.
  EXPECT_EQ(lines[3].text.size(), 13u + (200u << 10));
  EXPECT_EQ(lines[4].text, "SAID main bob after");
  for (const size_t i : {size_t{0}, size_t{2}, size_t{3}, size_t{4}}) EXPECT_EQ(lines[i].dropped, 0u) << i;
  EXPECT_EQ(events.Count(Kind::Disconnected), 0);
}

TEST(LobbyConnection, AnAnsweringServerOutlivesTheHeartbeatAndIdleLimits) {
  test::FakeLobbyServer server;  // answers PING with PONG
  LobbyConnection connection;
  connection.SetTimings(Fast());
  Events events(connection);
  ASSERT_TRUE(connection.Connect("127.0.0.1", server.port()));
  ASSERT_TRUE(events.WaitForKind(Kind::Connected));
  events.Settle(1500ms);  // almost twice the idle limit
  EXPECT_EQ(events.Count(Kind::Disconnected), 0);
  EXPECT_TRUE(connection.IsConnected());
  int pings = 0;
  for (const auto& line : server.Received()) pings += line == "PING";
  // At one PING per 100 ms about 15 fit in the 1500 ms; asking for 5 leaves room for a slow
  // machine.
  EXPECT_GE(pings, 5);
  EXPECT_GE(events.Count(Kind::LineReceived), 4);  // the PONGs came back
}

TEST(LobbyConnection, ASilentServerEndsInTheHeartbeatTimeout) {
  test::FakeLobbyServer server;
  server.AnswerPing(false);
  LobbyConnection connection;
  LobbyTimings timings = Fast();
  // Moved far out of the way so that only the heartbeat can end this connection.
  timings.idleTimeout = 30s;
  connection.SetTimings(timings);
  Events events(connection);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(connection.Connect("127.0.0.1", server.port()));
  ASSERT_TRUE(events.WaitForKind(Kind::Disconnected));
  // The first PING goes out after one interval and the timeout runs from there, so the end cannot
  // come before 100 + 400 = 500 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - start, timings.heartbeatInterval + timings.heartbeatTimeout);
  EXPECT_EQ(events.Texts(Kind::Disconnected),
            std::vector<std::string>{"heartbeat timeout: no server traffic after PING"});
  EXPECT_EQ(events.all().back().kind, Kind::Disconnected);
  EXPECT_GE(server.Received().size(), 2u);  // PINGs went on while one was pending
  for (const auto& line : server.Received()) EXPECT_EQ(line, "PING");
  EXPECT_TRUE(server.WaitForClientCloses(1));
  EXPECT_FALSE(connection.IsConnected());
  // The thread has ended by now; a second Disconnected event would show up in this pause.
  events.Settle(100ms);
  EXPECT_EQ(events.Count(Kind::Disconnected), 1);
}

TEST(LobbyConnection, NoTrafficAtAllEndsInTheIdleTimeout) {
  test::FakeLobbyServer server;
  LobbyConnection connection;
  LobbyTimings timings;
  // The heartbeat settings keep their defaults, and the idle limit strikes before a first PING is
  // due, so the server receives nothing at all.
  timings.idleTimeout = 300ms;
  connection.SetTimings(timings);
  Events events(connection);
  ASSERT_TRUE(connection.Connect("127.0.0.1", server.port()));
  ASSERT_TRUE(events.WaitForKind(Kind::Disconnected));
  EXPECT_EQ(events.Texts(Kind::Disconnected), std::vector<std::string>{"connection idle timeout"});
  EXPECT_TRUE(server.Received().empty());
}

TEST(LobbyConnection, AServerThatClosesEndsTheConnection) {
  test::FakeLobbyServer server;
  server.SendLine("TASSERVER 0.38 * 8201 0").CloseConnection();
  LobbyConnection connection;
  Events events(connection);
  ASSERT_TRUE(connection.Connect("127.0.0.1", server.port()));
  ASSERT_TRUE(events.WaitForKind(Kind::Disconnected));
  // The line sent just before the close is still delivered, between Connected and Disconnected;
  // closing does not discard what was already received.
  ASSERT_EQ(events.all().size(), 3u);
  EXPECT_EQ(events.all()[0].kind, Kind::Connected);
  EXPECT_EQ(events.all()[1].text, "TASSERVER 0.38 * 8201 0");
  EXPECT_EQ(events.all()[2].text, "server closed connection");
  events.Settle(50ms);
  EXPECT_FALSE(connection.IsConnected());
  // Lines queued after the thread ended stay queued and go nowhere.
  connection.SendLine("LATE");
  events.Settle(150ms);
  EXPECT_EQ(events.all().size(), 3u);
}

TEST(LobbyConnection, FailuresBeforeConnectingGiveExactlyOneError) {
  struct Case {
    const char* name;
    int port;
    LobbyTimings timings;
    std::string error;
  };
  // Must outlive the loop: its port has to stay open and unanswering while the second case runs
  // into its 300 ms connect limit.
  test::StalledListener stalled;
  LobbyTimings shortConnect;
  shortConnect.connectTimeout = 300ms;
  const Case cases[] = {
      {"refused", test::UnusedLoopbackPort(), {}, "connect failed: connection refused"},
      {"no answer", stalled.port(), shortConnect, "connect failed: connection timed out"},
      {"bad service", -1, {}, "getaddrinfo failed: Servname not supported for ai_socktype"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LobbyConnection connection;
    connection.SetTimings(c.timings);
    Events events(connection);
    // Connect returns true even for port -1. Failures to resolve or to connect are found on the
    // connection's thread and come as an Error event, not as the return value.
    ASSERT_TRUE(connection.Connect("127.0.0.1", c.port));
    ASSERT_TRUE(events.WaitForKind(Kind::Error));
    events.Settle(200ms);
    // The Error stands alone: no Connected came before it.
    ASSERT_EQ(events.all().size(), 1u);
    EXPECT_EQ(events.all()[0].text, c.error);
    EXPECT_FALSE(connection.IsConnected());
    connection.Disconnect();
    events.Drain();
    EXPECT_EQ(events.all().size(), 1u);  // no Disconnected follows a failed connect
  }
}

TEST(LobbyConnection, DisconnectInterruptsAPendingConnect) {
  test::StalledListener stalled;
  LobbyConnection connection;  // the full 5 s connect limit
  Events events(connection);
  ASSERT_TRUE(connection.Connect("127.0.0.1", stalled.port()));
  // Lets the thread get into the pending connect, so that Disconnect has something to interrupt.
  std::this_thread::sleep_for(100ms);
  const auto start = std::chrono::steady_clock::now();
  connection.Disconnect();
  // Well under the 5 s connect limit, so passing means the wait was cut short and did not simply
  // run out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  events.Drain();
  ASSERT_EQ(events.all().size(), 1u);
  EXPECT_EQ(events.all()[0].kind, Kind::Error);
  // rfind with position 0 tests for a prefix. The rest of the message, which tells why the connect
  // ended, is left open.
  EXPECT_EQ(events.all()[0].text.rfind("connect failed: ", 0), 0u);
}

TEST(LobbyConnection, ReconnectEndsTheOldThreadFirst) {
  test::FakeLobbyServer server;
  server.SendLine("HELLO");
  LobbyConnection connection;
  Events events(connection);
  ASSERT_TRUE(connection.Connect("127.0.0.1", server.port()));
  ASSERT_TRUE(events.WaitForKind(Kind::LineReceived));
  connection.SendLine("FIRST");
  ASSERT_TRUE(server.WaitForLine("FIRST"));

  // Connect on a running connection first stops the old thread, then starts anew. Events of the
  // old connection that were not yet taken stay in the queue ahead of the new ones.
  ASSERT_TRUE(connection.Connect("127.0.0.1", server.port()));
  // The list still holds the first HELLO, so the second one brings the count to 2.
  ASSERT_TRUE(events.WaitFor([&](const auto&) { return events.Count(Kind::LineReceived) == 2; }));
  std::vector<Kind> kinds;
  for (const auto& e : events.all()) kinds.push_back(e.kind);
  // The single order to expect: the old connection's LineSent and Disconnected both come before
  // the new Connected.
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Connected, Kind::LineReceived, Kind::LineSent, Kind::Disconnected,
                                      Kind::Connected, Kind::LineReceived}));
  EXPECT_EQ(events.Texts(Kind::Disconnected), std::vector<std::string>{"network thread stopped"});
  ASSERT_TRUE(server.WaitForConnections(2));
  connection.SendLine("SECOND");
  ASSERT_TRUE(server.WaitForLine("SECOND"));
  // Index 1 is the second connection; FIRST must not be sent again on it.
  EXPECT_EQ(server.ReceivedOn(1), std::vector<std::string>{"SECOND"});
}

TEST(LobbyConnection, ALineOverTheLimitEndsTheConnection) {
  struct Case {
    const char* name;
    size_t limit;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // The first case sends 1048577 bytes with no line end: the limit applies to an unfinished line
  // too, or the buffer could grow without bound. In the second, a line of exactly 40 bytes passes
  // with its CR not counted, the one of 41 ends the connection, and NEVER is not delivered.
  const Case cases[] = {
      {"default limit, no line end", size_t{1} << 20, std::string((size_t{1} << 20) + 1, 'x'), {}},
      // Long enough for the greeting and the answer to STLS in the clear.
      {"complete line over a short limit",
       40,
       std::string(40, '0') + "\r\n" + std::string(41, '1') + "\nNEVER\n",
       {std::string(40, '0')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeLobbyServer server;
    server.SendBytes(c.bytes);
    LobbyConnection connection;
    LobbyTimings timings;
    timings.maxLineBytes = c.limit;
    connection.SetTimings(timings);
    Events events(connection);
    ASSERT_TRUE(connection.Connect("127.0.0.1", server.port()));
    ASSERT_TRUE(events.WaitForKind(Kind::Disconnected));
    EXPECT_EQ(events.Texts(Kind::Disconnected),
              std::vector<std::string>{"server sent a line longer than " + std::to_string(c.limit) + " bytes"});
    EXPECT_EQ(events.Texts(Kind::LineReceived), c.lines);
    EXPECT_TRUE(server.WaitForClientCloses(1));
  }
}

TEST(LobbyConnection, ALineWithALineBreakIsRefused) {
  test::FakeLobbyServer server;
  LobbyConnection connection;
  Events events(connection);
  ASSERT_TRUE(connection.Connect("127.0.0.1", server.port()));
  ASSERT_TRUE(events.WaitForKind(Kind::Connected));
  // Sent as it stands, this would reach the server as two commands, and the pasted second part
  // would leave the battle. The whole line is refused, not cut at the break.
  connection.SendLine("SAY main pasted\nLEAVEBATTLE");
  connection.SendLine("SAY main other\rLEAVEBATTLE");
  connection.SendLine("SAY main fine");
  ASSERT_TRUE(server.WaitForLine("SAY main fine"));
  events.Settle(50ms);
  EXPECT_EQ(server.Received(), std::vector<std::string>{"SAY main fine"});
  // Each refusal gives an Error event but does not end the connection.
  EXPECT_EQ(events.Count(Kind::Error), 2);
  EXPECT_TRUE(connection.IsConnected());
}

TEST(LobbyConnection, LinesWithControlCharactersOrOverTheLimitAreRefused) {
  test::FakeLobbyServer server;
  LobbyConnection connection;
  LobbyTimings timings;
  timings.maxLineBytes = 64;
  connection.SetTimings(timings);
  Events events(connection);
  ASSERT_TRUE(connection.Connect("127.0.0.1", server.port()));
  ASSERT_TRUE(events.WaitForKind(Kind::Connected));
  // The explicit length of 20 keeps the NUL and what follows it; a string built from the bare
  // literal would stop there. The others hold ESC, DEL and U+009B, a control character that takes
  // two bytes in UTF-8. The last is 9 + 56 = 65 bytes, one over the limit.
  const std::string refused[] = {
      std::string("GETUSERINFO nul\0name", 20), "GETUSERINFO esc\x1b[2Jname", "SAY main del\x7f", "SAY main c1\xc2\x9b",
      "SAY main " + std::string(56, 'x'),  // 65 bytes
  };
  for (const std::string& line : refused) connection.SendLine(line);
  connection.SendLine("OPENBATTLE 0 0 * 8452 16 0 0 1 recoil\t105.1\tMap\tTitle\tGame");  // TAB separates fields
  connection.SendLine("SAY main " + std::string(55, 'x'));                                // 64 bytes
  // This is the last line sent, so a refused line that had slipped through would have reached the
  // server before it.
  ASSERT_TRUE(server.WaitForLineStartingWith("SAY main xxx"));
  events.Settle(50ms);
  EXPECT_EQ(server.Received(),
            (std::vector<std::string>{"OPENBATTLE 0 0 * 8452 16 0 0 1 recoil\t105.1\tMap\tTitle\tGame",
                                      "SAY main " + std::string(55, 'x')}));
  EXPECT_EQ(events.Count(Kind::Error), 5);
  // Refusals are reported in the order of the calls, so the line that is too long comes last.
  EXPECT_EQ(events.Texts(Kind::Error).back(), "refused to send a line of 65 bytes; the limit is 64");
  EXPECT_TRUE(connection.IsConnected());
}

// The main thread does not take events: the connection stops reading at its
// queue limit (TCP pushes back on the server) and the pause does not count as
// a silent server. Everything arrives, in order, once the events are taken.
TEST(LobbyConnection, AFullEventQueueStopsReadingUntilTheEventsAreTaken) {
  constexpr int kLines = 50000;
  test::FakeLobbyServer server;
  // In parts, each its own write: the first comes at once.
  for (int part = 0; part < kLines; part += 1000) {
    std::string flood;
    for (int i = part; i < part + 1000; ++i) flood += "SAID main u " + std::to_string(i) + "\n";
    server.SendBytes(flood);
  }
  LobbyConnection connection;
  LobbyTimings timings = Fast();
  timings.maxQueuedEvents = 500;
  connection.SetTimings(timings);
  // No Events helper here: its draining would keep the queue from filling.
  ASSERT_TRUE(connection.Connect("127.0.0.1", server.port()));
  // The queue full (after the handshake, which a busy machine may make
  // slow), then longer than the idle and heartbeat limits.
  const auto full = std::chrono::steady_clock::now() + test_time::Scaled(30s);
  while (connection.QueuedEvents() < 500 && std::chrono::steady_clock::now() < full) std::this_thread::sleep_for(5ms);
  // Longer than the 800 ms idle limit and the 500 ms the heartbeat allows, so a pause wrongly
  // taken for silence would have ended the connection by now.
  std::this_thread::sleep_for(1500ms);
  // One receive (4 KiB) may overshoot the limit, with the rest of a TLS
  // record (16 KiB) it completes.
  EXPECT_LE(connection.QueuedEvents(), 500u + (16384u + 4096u) / 10u);
  EXPECT_TRUE(connection.IsConnected());

  std::vector<std::string> lines;
  const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(30s);
  while (lines.size() < kLines && std::chrono::steady_clock::now() < deadline) {
    for (const LobbyEvent& e : connection.TakeEvents(100)) {
      ASSERT_NE(e.kind, Kind::Disconnected) << e.text;
      // Once reading resumes the heartbeat may send PINGs, and the server's PONGs would mix with
      // the numbered lines.
      if (e.kind == Kind::LineReceived && e.text != "PONG") lines.push_back(e.text);
    }
  }
  ASSERT_EQ(lines.size(), static_cast<size_t>(kLines));
  // The size check already catches a lost line; a sample every 997 lines is enough to show a shift
  // in the order.
  for (int i = 0; i < kLines; i += 997) EXPECT_EQ(lines[static_cast<size_t>(i)], "SAID main u " + std::to_string(i));
}

// Events are taken in batches of bounded text: a long line comes alone, short
// lines together, and all of them in order.
TEST(LobbyConnection, EventsAreTakenInBatchesOfBoundedText) {
  // Long lines of a command the connection keeps whole (a chat line's text
  // would be cut).
  const std::string big(100 << 10, 'x');
  std::vector<std::string> sent = {"SAID main u a"};
  for (int i = 0; i < 3; ++i) sent.push_back("CLIENTS main u" + std::to_string(i) + big);
  sent.insert(sent.end(), {"SAID main u b", "SAID main u c"});
  std::string script;
  for (const std::string& line : sent) script += line + "\n";
  test::FakeLobbyServer server;
  server.SendBytes(script);
  LobbyConnection connection;
  ASSERT_TRUE(connection.Connect("127.0.0.1", server.port()));
  const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(30s);
  // One more than the lines sent, for the Connected event. Everything must be queued first,
  // because the loop below takes an empty batch for the end.
  while (connection.QueuedEvents() < sent.size() + 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  constexpr size_t kBytes = 64 << 10;
  std::vector<std::string> lines;
  size_t batches = 0;
  for (std::vector<LobbyEvent> batch; !(batch = connection.TakeEvents(256, kBytes)).empty(); ++batches) {
    size_t bytes = 0;
    for (const LobbyEvent& e : batch) {
      bytes += e.text.size();
      if (e.kind == Kind::LineReceived && e.text != "PONG") lines.push_back(e.text);
    }
    // The bound gives way only for a single event, since a line larger than the bound could
    // otherwise never be taken.
    EXPECT_TRUE(batch.size() == 1 || bytes <= kBytes) << batch.size() << " events of " << bytes << " bytes";
  }
  EXPECT_EQ(lines, sent);
  // The three long lines need a batch each and the short line ahead of them another, which makes
  // 4.
  EXPECT_GE(batches, 4u) << "each long line alone";
}

// A peer that greets, offers no TLS and never reads: once the socket buffers
// are full, the disconnect says why.
TEST(LobbyConnection, AServerThatStopsReadingEndsTheConnectionWithTheReason) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  // Set before listen so that the accepted socket takes over the small receive buffer, and the
  // writer is held up sooner.
  const int small = 4096;
  ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port was left at zero, so the system picks a free one; getsockname below reads it back.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

  LobbyConnection connection;
  LobbyTimings timings;
  timings.writeStallTimeout = 300ms;
  // The peer never answers STLS. After this short wait the connection goes on in the clear and
  // reports Connected.
  timings.stlsAnswerTimeout = 100ms;
  connection.SetTimings(timings);
  Events events(connection);
  ASSERT_TRUE(connection.Connect("127.0.0.1", ntohs(address.sin_port)));
  const int peer = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  // "TASSERVER" and its line end are 10 bytes. MSG_NOSIGNAL makes a closed connection an error
  // here instead of a SIGPIPE that would end the test program.
  ASSERT_EQ(::send(peer, "TASSERVER\n", 10, MSG_NOSIGNAL), 10);
  ASSERT_TRUE(events.WaitForKind(Kind::Connected));
  const std::string line = "SAY main " + std::string(500000, 'x');
  // 64 lines of 500009 bytes are about 32 MB, meant to be far more than the socket buffers take.
  // Each line is below the 1 MiB limit, so none is refused.
  for (int i = 0; i < 64; ++i) connection.SendLine(line);
  ASSERT_TRUE(events.WaitForKind(Kind::Disconnected, 30s));
  const std::string reason = events.Texts(Kind::Disconnected).front();
  // Only the start and the words after the number are compared, as the count of unsent bytes
  // depends on how much the socket buffers took.
  EXPECT_EQ(reason.rfind("server stopped reading; ", 0), 0u) << reason;
  EXPECT_NE(reason.find(" bytes could not be sent"), std::string::npos) << reason;
  ::close(peer);
  ::close(listener);
}
