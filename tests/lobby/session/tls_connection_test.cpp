// The connection's STLS and TLS against the scripted server: nothing but
// STLS crosses in the clear, records cut anywhere give the same lines, a
// server without TLS is said so and goes on in the clear, every failure of
// the handshake ends the connection with its reason and no line, and an
// authority's word counts only for the host it names.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lobby/session/lobby_connection.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"
#include "tests/support/write_file.h"

using namespace palvestrine;
using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::StartsWith;
using Kind = LobbyEventKind;

namespace {

// The connection's events until `done` holds for them (or the guard ends).
std::vector<LobbyEvent> EventsUntil(LobbyConnection& connection,
                                    const std::function<bool(const std::vector<LobbyEvent>&)>& done) {
  // Polls every 5 ms and gathers into a list that starts empty at each call, so `done` judges only
  // what this call has taken. When the guard of 20 scaled seconds ends first, the list comes back
  // as it stands without a failure. Callers must therefore assert on its contents.
  std::vector<LobbyEvent> events;
  const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(20s);
  while (!done(events) && std::chrono::steady_clock::now() < deadline) {
    for (LobbyEvent& e : connection.TakeEvents()) events.push_back(std::move(e));
    std::this_thread::sleep_for(5ms);
  }
  return events;
}

// Keeps the order of arrival, since the tests compare the result with whole scripts. No event of
// the kind gives an empty list, which the waiting predicates rely on.
std::vector<std::string> Texts(const std::vector<LobbyEvent>& events, Kind kind) {
  std::vector<std::string> texts;
  for (const LobbyEvent& e : events)
    if (e.kind == kind) texts.push_back(e.text);
  return texts;
}

// The pointer is borrowed from the first Connected event, so it may be used only while that event,
// or a copy of it, lives. Null means either that no Connected event came or that it carried no
// security, and callers assert on it before reading.
const ConnectionSecurity* SecurityOf(const std::vector<LobbyEvent>& events) {
  for (const LobbyEvent& e : events)
    if (e.kind == Kind::Connected) return e.security.get();
  return nullptr;
}

// Lines shorter and longer than a record's piece and a receive (a list of
// names is kept whole).
const std::vector<std::string> kLines = {"SAID main alice hello", "CLIENTS main " + std::string(5000, 'b'),
                                         "CLIENTS main " + std::string(20000, 'c'), "ADDUSER carol DE 0 1 SPADS"};

}  // namespace

TEST(TlsConnection, OnlyStlsCrossesInTheClearAndRecordsCutAnywhereGiveTheSameLines) {
  for (const size_t piece : {size_t{0}, size_t{13}, size_t{1000}}) {
    SCOPED_TRACE(piece);
    test::FakeLobbyServer server;
    server.CutRecordsInto(piece);
    // The script is laid down before the client connects. The longest line has 13 + 20000
    // characters, more than the 16384 bytes one TLS record can carry, so it spans records whatever
    // the piece size.
    for (const std::string& line : kLines) server.SendLine(line);
    // This line is held back until the client has spoken, so its arrival shows that both
    // directions work after the long lines.
    server.AwaitLine("SAY").SendLine("SAID main bob after");
    LobbyConnection connection;
    ASSERT_TRUE(connection.Connect("127.0.0.1", server.port()));
    std::vector<LobbyEvent> events =
        EventsUntil(connection, [](const auto& e) { return Texts(e, Kind::LineReceived).size() >= kLines.size(); });
    connection.SendLine("SAY main hi");
    ASSERT_TRUE(server.WaitForLine("SAY main hi"));
    // The earlier lines are not in this call's list, so a single new line ends the wait.
    const std::vector<LobbyEvent> more =
        EventsUntil(connection, [](const auto& e) { return !Texts(e, Kind::LineReceived).empty(); });
    // Joined in order, the two lists let the checks below see one conversation, with Connected at
    // its front.
    events.insert(events.end(), more.begin(), more.end());

    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().kind, Kind::Connected);
    const ConnectionSecurity* security = SecurityOf(events);
    ASSERT_NE(security, nullptr);
    EXPECT_TRUE(security->tls);
    EXPECT_EQ(security->fingerprint, test::SelfSignedCertificate().fingerprint);
    // A self-signed certificate does not stop the connection: TLS is on and the fingerprint is
    // known, but no authority stands behind it.
    EXPECT_FALSE(security->vouched);
    // The prefix fits TLSv1.2 and TLSv1.3 alike, so the test does not depend on which one the two
    // ends agree on.
    EXPECT_THAT(security->protocol, StartsWith("TLSv1."));
    EXPECT_EQ(security->host, "127.0.0.1");
    EXPECT_EQ(security->port, server.port());
    std::vector<std::string> expected = kLines;
    expected.push_back("SAID main bob after");
    std::vector<std::string> lines = Texts(events, Kind::LineReceived);
    // PONG is not in the script and may land between any two lines, so it is dropped before the
    // exact comparison.
    std::erase(lines, "PONG");
    // Compared with == and reported by count, because a failing matcher would print lines of up to
    // 20013 characters.
    EXPECT_TRUE(lines == expected) << testing::PrintToString(lines.size());
    // Equality with the whole list matters here: the SAY below did reach the server, so its
    // absence from this list shows that it went encrypted.
    EXPECT_EQ(server.ReceivedInTheClear(0), std::vector<std::string>{"STLS"});
    EXPECT_THAT(server.Received(), testing::Contains("SAY main hi"));
  }
}

TEST(TlsConnection, AServerWithoutTlsIsSaidSoAndTheConversationGoesOnInTheClear) {
  struct Case {
    const char* name;
    test::FakeLobbyServer::Tls tls;
    std::string reason;
  };
  const Case cases[] = {
      {"refused", test::FakeLobbyServer::Tls::Refused,
       "the server answered STLS with \"FAILED TLS is not available on this server\""},
      {"no answer", test::FakeLobbyServer::Tls::Silent, "the server did not answer STLS within 300 ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeLobbyServer server;
    server.Security(c.tls).SendLine("TASSERVER 0.38 * 8201 0").SendLine("MOTD hello");
    LobbyConnection connection;
    LobbyTimings timings;
    // The expected reason of the "no answer" case spells out this figure, so the two must change
    // together.
    timings.stlsAnswerTimeout = 300ms;
    connection.SetTimings(timings);
    ASSERT_TRUE(connection.Connect("127.0.0.1", server.port()));
    std::vector<LobbyEvent> events =
        EventsUntil(connection, [](const auto& e) { return Texts(e, Kind::LineReceived).size() >= 2; });
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().kind, Kind::Connected);
    const ConnectionSecurity* security = SecurityOf(events);
    ASSERT_NE(security, nullptr);
    EXPECT_FALSE(security->tls);
    EXPECT_TRUE(security->fingerprint.empty());
    EXPECT_EQ(security->withoutTlsReason, c.reason);
    // The greeting first, as on any connection; the refusal after it.
    const std::vector<std::string> lines = Texts(events, Kind::LineReceived);
    EXPECT_EQ(lines.front(), "TASSERVER 0.38 * 8201 0");
    // Looked for at any position, because the server's refusal may stand in the same list.
    EXPECT_THAT(lines, testing::Contains("MOTD hello"));
    connection.SendLine("SAY main plain");
    ASSERT_TRUE(server.WaitForLine("SAY main plain"));
    // The same connection carries both: after STLS comes to nothing, the next line follows it
    // unencrypted, with no reconnect.
    EXPECT_EQ(server.ReceivedInTheClear(0), (std::vector<std::string>{"STLS", "SAY main plain"}));
  }
}

TEST(TlsConnection, AFailedHandshakeEndsTheConnectionWithItsReasonAndNoLine) {
  // `error` is only the beginning of the expected text. The "garbage" case stops at the open
  // parenthesis, since the detail that follows is left unchecked.
  struct Case {
    const char* name;
    test::FakeLobbyServer::Fault fault;
    std::string error;
  };
  const Case cases[] = {
      {"cut mid-handshake", test::FakeLobbyServer::Fault::CutHandshake,
       "TLS failed: the server closed the connection during the TLS handshake"},
      {"garbage", test::FakeLobbyServer::Fault::Garbage, "TLS failed: the TLS handshake failed ("},
      // The line would be read as the server's, its credentials sent in the
      // clear: a man in the middle's trick.
      {"a line after the yes", test::FakeLobbyServer::Fault::LineAfterYes,
       "TLS failed: the server sent more bytes right after agreeing to TLS, before the handshake"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeLobbyServer server;
    server.Faults({c.fault}).SendLine("TASSERVER 0.38 * 8201 0");
    LobbyConnection connection;
    ASSERT_TRUE(connection.Connect("127.0.0.1", server.port()));
    std::vector<LobbyEvent> events = EventsUntil(connection, [](const auto& e) { return !e.empty(); });
    // The wait above ends at the first event. This pause gives a later line or a second ending
    // time to show up, so that the count of one means something.
    std::this_thread::sleep_for(100ms);
    for (LobbyEvent& e : connection.TakeEvents()) events.push_back(std::move(e));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::Error);
    EXPECT_THAT(events[0].text, StartsWith(c.error));
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_TRUE(server.Received().empty());
  }
}

TEST(TlsConnection, AServerThatSaysNothingEndsTheWaitForItsGreeting) {
  // A bare socket stands in for the scripted server. The kernel completes the TCP connection from
  // the listen backlog without an accept, so Connect succeeds and then no byte ever comes.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still zero from the initialiser, so the system picks a free one, and getsockname
  // below reads it back for Connect.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  LobbyConnection connection;
  LobbyTimings timings;
  // This limit covers the wait for the greeting too, and its figure returns in the expected error
  // text.
  timings.tlsTimeout = 300ms;
  connection.SetTimings(timings);
  ASSERT_TRUE(connection.Connect("127.0.0.1", ntohs(address.sin_port)));
  const std::vector<LobbyEvent> events = EventsUntil(connection, [](const auto& e) { return !e.empty(); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].text, "TLS failed: no greeting from the server within 300 ms");
  ::close(listener);
}

// The rest of a line's record never comes: nothing of the line is read.
TEST(TlsConnection, ARecordCutMidLineGivesNothingOfItsLine) {
  test::FakeLobbyServer server;
  // TLS authenticates a record as a whole, so a record that arrives in part yields no plaintext at
  // all, not even the first characters of the line.
  server.SendLine("SAID main alice whole").SendCutRecord("SAID main alice cut short", 12);
  LobbyConnection connection;
  ASSERT_TRUE(connection.Connect("127.0.0.1", server.port()));
  // Waiting for the end of the connection, not for a line, makes sure that anything read from the
  // cut record would be in the list.
  const std::vector<LobbyEvent> events =
      EventsUntil(connection, [](const auto& e) { return !Texts(e, Kind::Disconnected).empty(); });
  EXPECT_EQ(Texts(events, Kind::LineReceived), std::vector<std::string>{"SAID main alice whole"});
  EXPECT_EQ(Texts(events, Kind::Disconnected), std::vector<std::string>{"server closed connection"});
}

TEST(TlsConnection, AnAuthorityVouchesOnlyForTheHostItNames) {
  test::TempDir dir;
  const std::filesystem::path authorities = dir.path() / "authorities.pem";
  test::WriteFile(authorities, test::TestAuthorityCertificate().certificatePem);
  // `trusted` says whether the client can find the test authority, `vouched` what it must then
  // report. Only the first row has both a known authority and the right host, so only there is
  // `vouched` true.
  struct Case {
    const char* name;
    const test::TestCertificate* certificate;
    bool trusted;
    bool vouched;
  };
  const Case cases[] = {
      {"signed for this host", &test::VouchedCertificate(), true, true},
      {"signed for another host", &test::VouchedCertificateForAnotherHost(), true, false},
      {"signed for this host, the authority unknown", &test::VouchedCertificate(), false, false},
      {"self-signed", &test::SelfSignedCertificate(), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedEnv env;
    // OpenSSL finds its default authorities through these two variables, so they are set before
    // the connection is made. No none.pem is written, which leaves the untrusted case without an
    // authority.
    env.Set("SSL_CERT_FILE", c.trusted ? authorities.string() : (dir.path() / "none.pem").string());
    // Pointing the directory here as well keeps the machine's own authorities out of the result.
    // OpenSSL looks in it for files named by subject hash, so authorities.pem is not picked up
    // this way.
    env.Set("SSL_CERT_DIR", dir.path().string());
    test::FakeLobbyServer server;
    server.Certificate(*c.certificate);
    LobbyConnection connection;
    ASSERT_TRUE(connection.Connect("127.0.0.1", server.port()));
    const std::vector<LobbyEvent> events = EventsUntil(connection, [](const auto& e) { return !e.empty(); });
    const ConnectionSecurity* security = SecurityOf(events);
    ASSERT_NE(security, nullptr);
    // TLS holds in all four cases, vouched or not: the authority's word changes what is reported,
    // not whether the connection stands.
    EXPECT_TRUE(security->tls);
    EXPECT_EQ(security->fingerprint, c.certificate->fingerprint);
    EXPECT_EQ(security->vouched, c.vouched);
    connection.Disconnect();
  }
}
