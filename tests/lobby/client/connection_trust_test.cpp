// The account's judgement of each connection against the scripted server
// over real sockets: a certificate kept at the first meeting, a changed one
// that stops a login and the automatic reconnect until the player accepts
// it, a server without TLS logged in to only with the player's leave (kept),
// TLS failures said with their reason while the reconnect goes on, register,
// confirm and hosting through TLS, where the credentials never cross in the
// clear, and a trust file that does not read whole: a server it may name is
// asked about, and the file is moved aside before anything is kept.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/lobby/client/live_session.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/write_file.h"

using namespace palvestrine;
using namespace test;
using testing::HasSubstr;
using Verdict = ConnectionTrust::Verdict;

namespace {

class TrustSession : public LiveSession {
 protected:
  TrustSession() {
    server.SendLine("TASSERVER 0.38 * 8201 0").AwaitLine("LOGIN").SendLine("ACCEPTED bob");
    client.settings.server_host = "127.0.0.1";
    client.settings.server_port = server.port();
  }
  std::filesystem::path TrustFile() const { return home.dir.path() / "config" / "Marvolund" / "server_trust.json"; }
  std::string Key() const { return "127.0.0.1:" + std::to_string(server.port()); }
  // What the trust file keeps for the server ("" when nothing).
  std::string KeptCertificate() const {
    const nlohmann::json doc = nlohmann::json::parse(ReadFile(TrustFile()), nullptr, false);
    if (!doc.is_object() || !doc.contains("servers") || !doc["servers"].contains(Key())) return "";
    return doc["servers"][Key()].value("certificate_sha256", "");
  }
  bool KeptWithoutTls() const {
    const nlohmann::json doc = nlohmann::json::parse(ReadFile(TrustFile()), nullptr, false);
    return doc.is_object() && doc.contains("servers") && doc["servers"].contains(Key()) &&
           doc["servers"][Key()].value("without_tls", false);
  }
  bool SentOn(int connection, const std::string& prefix) const {
    const std::vector<std::string> lines = server.ReceivedOn(connection);
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  bool LoggedWith(const std::string& text) const {
    const auto& log = client.lobbyState.protocolLog;
    return std::any_of(log.begin(), log.end(), [&](const auto& m) { return m.text.find(text) != std::string::npos; });
  }
  // Logged in on connection `count` (counted from 1).
  bool LoggedInOn(int count) {
    return PumpUntil([&] { return server.Connections() >= count && client.lobbyState.loggedIn; }) &&
           server.Connections() == count;
  }
  bool RefusedOn(int count) {
    return PumpUntil([&] { return server.Connections() >= count && client.account.Trust().Refused(); });
  }
  // The reconnect's next attempt, now.
  void Reconnect() {
    ASSERT_TRUE(PumpUntil([&] { return client.account.ReconnectDue() > 0; }));
    now = client.account.ReconnectDue();
  }
  const ConnectionTrust::Note& Note() const { return client.account.Trust().LastNote(); }

  FakeLobbyServer server;
};

}  // namespace

TEST_F(TrustSession, TheFirstMeetingKeepsTheCertificateOwnerOnly) {
  ConnectTo(server.port());
  ASSERT_TRUE(LoggedInOn(1));
  EXPECT_EQ(Note().verdict, Verdict::FirstMeeting);
  EXPECT_EQ(Note().fingerprint, SelfSignedCertificate().fingerprint);
  EXPECT_EQ(KeptCertificate(), SelfSignedCertificate().fingerprint);
  struct stat st {};
  ASSERT_EQ(::stat(TrustFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(server.ReceivedInTheClear(0), std::vector<std::string>{"STLS"});
  EXPECT_TRUE(SentOn(0, "LOGIN bob "));
  EXPECT_TRUE(Logged("TLS (" + Note().protocol + "): first connection to " + Key() + "; its certificate (SHA-256 " +
                     SelfSignedCertificate().fingerprint + ") is kept in " + TrustFile().string()));

  // The same certificate next time: logged in without a word.
  client.account.Logout();
  client.account.Login();
  ASSERT_TRUE(LoggedInOn(2));
  EXPECT_EQ(Note().verdict, Verdict::Kept);
}

TEST_F(TrustSession, AChangedCertificateStopsALoginAndTheReconnectUntilThePlayerAcceptsIt) {
  struct Case {
    const char* name;
    bool reconnect;
  };
  for (const Case c : {Case{"a login", false}, Case{"the automatic reconnect", true}}) {
    SCOPED_TRACE(c.name);
    const int first = server.Connections() + 1;
    server.Certificate(SelfSignedCertificate(c.reconnect ? 1 : 0));
    client.account.Login();
    ASSERT_TRUE(LoggedInOn(first));
    const std::string kept = KeptCertificate();
    ASSERT_FALSE(kept.empty());
    const std::string other = SelfSignedCertificate(c.reconnect ? 0 : 1).fingerprint;
    server.Certificate(SelfSignedCertificate(c.reconnect ? 0 : 1));
    client.SetShownPage(LobbyTab::Battles);
    client.TakeNotices();
    if (c.reconnect) {
      server.CloseNow();
      Reconnect();
    } else {
      client.account.Logout();
      client.account.Login();
    }
    ASSERT_TRUE(RefusedOn(first + 1));
    EXPECT_EQ(Note().verdict, Verdict::Changed);
    EXPECT_EQ(Note().kept, kept);
    EXPECT_EQ(Note().fingerprint, other);
    EXPECT_FALSE(SentOn(first, "LOGIN"));
    EXPECT_FALSE(client.connection.IsConnected());
    EXPECT_FALSE(client.lobbyState.loggedIn);
    EXPECT_FALSE(client.account.Reconnecting());
    EXPECT_EQ(client.account.ConnectionStatusText(),
              "disconnected | the server's certificate has changed: not logged in");
    EXPECT_TRUE(client.account.Trust().AsksAboutCertificate(client.account.TrustKey()));
    EXPECT_THAT(NotificationTitles(), testing::Contains("Certificate changed"));
    EXPECT_EQ(KeptCertificate(), kept);
    // Nothing more is tried on its own.
    now += 120;
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(server.Connections(), first + 1);

    client.account.AcceptNewCertificate();
    ASSERT_TRUE(LoggedInOn(first + 2));
    EXPECT_EQ(KeptCertificate(), other);
    EXPECT_FALSE(client.account.Trust().AsksAboutCertificate(client.account.TrustKey()));
    client.account.Logout();
  }
}

TEST_F(TrustSession, AnAuthorityVouchingForTheHostIsTrustedAsWell) {
  const std::filesystem::path authorities = home.dir.path() / "authorities.pem";
  WriteFile(authorities, TestAuthorityCertificate().certificatePem);
  ScopedEnv env;
  env.Set("SSL_CERT_FILE", authorities.string());
  ConnectTo(server.port());
  ASSERT_TRUE(LoggedInOn(1));
  client.account.Logout();
  // A new certificate the authority vouches for the host: no question.
  server.Certificate(VouchedCertificate());
  client.account.Login();
  ASSERT_TRUE(LoggedInOn(2));
  EXPECT_EQ(Note().verdict, Verdict::Vouched);
  EXPECT_EQ(KeptCertificate(), VouchedCertificate().fingerprint);
  client.account.Logout();
  // One it vouches for another host is a changed certificate.
  server.Certificate(VouchedCertificateForAnotherHost());
  client.account.Login();
  ASSERT_TRUE(RefusedOn(3));
  EXPECT_EQ(Note().verdict, Verdict::Changed);
}

TEST_F(TrustSession, AServerWithoutTlsIsLoggedInToOnlyWithThePlayersLeaveKeptForIt) {
  struct Case {
    const char* name;
    FakeLobbyServer::Tls tls;
    // The server showed a certificate on an earlier connection.
    bool hadTls;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"refused", FakeLobbyServer::Tls::Refused, false, "\"FAILED TLS is not available on this server\""},
      {"no answer", FakeLobbyServer::Tls::Silent, false, "did not answer STLS within 300 ms"},
      {"refused where TLS was before", FakeLobbyServer::Tls::Refused, true, "FAILED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(TrustFile());
    client.account.Clear();
    FakeLobbyServer plain;
    plain.Security(c.tls).SendLine("TASSERVER 0.38 * 8201 0").AwaitLine("LOGIN").SendLine("ACCEPTED bob");
    if (c.hadTls)
      WriteFile(TrustFile(), R"({"servers": {"127.0.0.1:)" + std::to_string(plain.port()) +
                                 R"(": {"certificate_sha256": ")" + SelfSignedCertificate().fingerprint + R"("}}})");
    LobbyTimings timings;
    timings.stlsAnswerTimeout = std::chrono::milliseconds(300);
    client.connection.SetTimings(timings);
    ConnectTo(plain.port());
    ASSERT_TRUE(PumpUntil([&] { return client.account.Trust().AsksAboutTls(client.account.TrustKey()); }));
    EXPECT_EQ(Note().verdict, Verdict::WithoutTls);
    EXPECT_THAT(Note().withoutTlsReason, HasSubstr(c.reason));
    EXPECT_EQ(Note().hadTls, c.hadTls);
    EXPECT_EQ(client.account.ConnectionStatusText(), "disconnected | the server offers no TLS: not logged in");
    EXPECT_TRUE(plain.WaitForClientCloses(1));
    EXPECT_EQ(plain.ReceivedInTheClear(0), std::vector<std::string>{"STLS"});

    client.account.LoginWithoutTls();
    ASSERT_TRUE(PumpUntil([&] { return plain.Connections() >= 2 && client.lobbyState.loggedIn; }));
    EXPECT_EQ(Note().verdict, Verdict::WithoutTlsAllowed);
    // The leave is the server's, kept: the next login goes without a
    // question, unless the server showed a certificate before, where TLS may
    // be kept away by someone between: then it held for that login only.
    EXPECT_EQ(client.account.Trust().AllowedWithoutTls(client.account.TrustKey()), !c.hadTls);
    client.account.Logout();
    client.account.Clear();
    client.account.Login();
    if (c.hadTls) {
      ASSERT_TRUE(PumpUntil([&] { return client.account.Trust().AsksAboutTls(client.account.TrustKey()); }));
      EXPECT_TRUE(plain.WaitForClientCloses(3));
      EXPECT_EQ(plain.ReceivedInTheClear(2), std::vector<std::string>{"STLS"});
      client.account.LoginWithoutTls();
      ASSERT_TRUE(PumpUntil([&] { return plain.Connections() >= 4 && client.lobbyState.loggedIn; }));
    } else {
      ASSERT_TRUE(PumpUntil([&] { return plain.Connections() >= 3 && client.lobbyState.loggedIn; }));
      EXPECT_EQ(plain.Connections(), 3);
    }
    client.account.Logout();
    EXPECT_EQ(server.Connections(), 0);
  }
}

TEST_F(TrustSession, ALeaveToGoWithoutTlsEndsWhenTheServerShowsACertificate) {
  // The player once let the server go without TLS; it is then met with TLS.
  WriteFile(TrustFile(),
            R"({"servers": {"127.0.0.1:)" + std::to_string(server.port()) + R"(": {"without_tls": true}}})");
  ConnectTo(server.port());
  ASSERT_TRUE(LoggedInOn(1));
  EXPECT_EQ(Note().verdict, Verdict::FirstMeeting);
  EXPECT_FALSE(client.account.Trust().AllowedWithoutTls(client.account.TrustKey()));
  // Someone between now answers STLS with FAILED: the old leave does not
  // send the password in the clear; the player is asked.
  server.Security(FakeLobbyServer::Tls::Refused);
  client.account.Logout();
  client.account.Clear();
  client.account.Login();
  ASSERT_TRUE(PumpUntil([&] { return client.account.Trust().AsksAboutTls(client.account.TrustKey()); }));
  EXPECT_EQ(Note().verdict, Verdict::WithoutTls);
  EXPECT_TRUE(Note().hadTls);
  EXPECT_FALSE(client.lobbyState.loggedIn);
  EXPECT_TRUE(server.WaitForClientCloses(2));
  EXPECT_EQ(server.ReceivedInTheClear(1), std::vector<std::string>{"STLS"});
}

TEST_F(TrustSession, TheGreetingOfAServerLeftUnreadLogsInNowhere) {
  ConnectTo(server.port());
  ASSERT_TRUE(LoggedInOn(1));
  client.account.Logout();
  client.account.Clear();
  FakeLobbyServer plain;
  plain.Security(FakeLobbyServer::Tls::Refused)
      .Pause(std::chrono::milliseconds(300))
      .SendLine("TASSERVER 0.38 * 8201 0")
      .AwaitLine("LOGIN")
      .SendLine("ACCEPTED bob");
  // The player connects, and connects elsewhere before a frame reads the
  // first server's Connected and greeting.
  ConnectTo(server.port());
  const auto until = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(20));
  while (client.connection.QueuedEvents() < 2 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GE(client.connection.QueuedEvents(), 2u);
  ConnectTo(plain.port());
  ASSERT_TRUE(PumpUntil([&] { return client.account.Trust().AsksAboutTls(client.account.TrustKey()); }));
  EXPECT_TRUE(plain.WaitForClientCloses(1));
  // The second server heard nothing but the question for TLS.
  EXPECT_EQ(plain.ReceivedInTheClear(0), std::vector<std::string>{"STLS"});
  EXPECT_EQ(plain.ReceivedOn(0), std::vector<std::string>{});
}

// Before the fix of this class the connection had no TLS at all: these are
// what its reconnect meets when TLS breaks, in the middle of a line and of
// the handshake, and when garbage comes in its place.
TEST_F(LiveSession, TlsBrokenAnywhereIsSaidAndTheReconnectGoesOnUntilALogin) {
  FakeLobbyServer server;
  server.Faults({FakeLobbyServer::Fault::None, FakeLobbyServer::Fault::CutHandshake, FakeLobbyServer::Fault::Garbage})
      .SendLine("TASSERVER 0.38 * 8201 0")
      .AwaitLine("LOGIN")
      .SendLine("ACCEPTED bob")
      .AwaitLine("JOIN main")
      .SendCutRecord("SAID main alice cut in the middle of its record", 20);
  ConnectTo(server.port());
  ASSERT_TRUE(PumpUntil([&] { return client.lobbyState.loggedIn; }));
  // The record cut mid-line ends the connection: nothing of its line is read.
  ASSERT_TRUE(PumpUntil([&] { return !client.lobbyState.connected; }));
  EXPECT_FALSE(Logged("SAID main alice cut in the middle of its record"));
  const auto attempt = [&](int connections) {
    now = client.account.ReconnectDue();
    return PumpUntil([&] { return server.Connections() >= connections && client.account.ReconnectDue() > 0; });
  };
  ASSERT_TRUE(PumpUntil([&] { return client.account.ReconnectDue() > 0; }));
  ASSERT_TRUE(attempt(2));
  EXPECT_THAT(client.account.Problem(), HasSubstr("no secure connection to 127.0.0.1:" + std::to_string(server.port()) +
                                                  ": the server closed the connection during the TLS handshake"));
  ASSERT_TRUE(attempt(3));
  EXPECT_THAT(client.account.Problem(), HasSubstr(": the TLS handshake failed ("));
  EXPECT_TRUE(client.account.Reconnecting());
  now = client.account.ReconnectDue();
  ASSERT_TRUE(PumpUntil([&] { return server.Connections() >= 4 && client.lobbyState.loggedIn; }));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(server.ReceivedInTheClear(i), std::vector<std::string>{"STLS"}) << i;
}

TEST_F(LiveSession, RegisterConfirmAndHostGoThroughTlsAndHostingInTheClearIsRefused) {
  FakeLobbyServer server;
  server.SendLine("TASSERVER 0.38 * 8201 0")
      .Reply("REGISTER", {"REGISTRATIONACCEPTED"})
      .Reply("LOGIN", {"AGREEMENT Be kind.", "AGREEMENTEND"})
      .Reply("CONFIRMAGREEMENT", {"ACCEPTED bob"})
      .Reply("OPENBATTLE", {"BATTLEOPENED 9 0 0 bob 127.0.0.1 8452 8 0 0 0 recoil\t105.1\tRed Rock\tOstrel hosted "
                            "battle\tVelmarch 1.4",
                            "OPENBATTLE 9", "REQUESTBATTLESTATUS"});
  client.settings.server_host = "127.0.0.1";
  client.settings.server_port = server.port();
  client.account.Register();
  ASSERT_TRUE(PumpUntil([&] { return client.account.AgreementComplete(); }));
  client.account.SetVerificationCode("1234");
  client.account.ConfirmAgreement();
  ASSERT_TRUE(PumpUntil([&] { return client.lobbyState.loggedIn; }));
  client.SetShownPage(LobbyTab::Battles);
  client.TakeNotices();
  client.choices.Host();
  // The server's answer puts the player in the room, the Room page shown.
  ASSERT_TRUE(PumpUntil([&] { return client.room.JoinedBattleId() == 9; }));
  EXPECT_THAT(Apply(), testing::Contains(testing::Field(&ClientNotice::page, LobbyTab::Room)));
  // One copy of what the server heard: each call gives a new one.
  const std::vector<std::string> heard = server.Received();
  for (const char* sent : {"REGISTER bob ", "LOGIN bob ", "CONFIRMAGREEMENT 1234", "OPENBATTLE "})
    EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [&](const std::string& l) { return l.rfind(sent, 0) == 0; }))
        << sent;
  EXPECT_EQ(server.ReceivedInTheClear(0), std::vector<std::string>{"STLS"});
  client.account.Logout();

  // The same over a server without TLS, the player's leave given: the
  // server refuses to host, and the player is told why.
  FakeLobbyServer plain;
  plain.Security(FakeLobbyServer::Tls::Refused).SendLine("TASSERVER 0.38 * 8201 0").Reply("LOGIN", {"ACCEPTED bob"});
  ConnectTo(plain.port());
  ASSERT_TRUE(PumpUntil([&] { return client.account.Trust().AsksAboutTls(client.account.TrustKey()); }));
  client.account.LoginWithoutTls();
  ASSERT_TRUE(PumpUntil([&] { return client.lobbyState.loggedIn; }));
  client.SetShownPage(LobbyTab::Battles);
  client.TakeNotices();
  client.choices.Host();
  ASSERT_TRUE(PumpUntil([&] {
    return Logged(
        "server message: A TLS connection is required to host battles. Please "
        "upgrade your client.");
  }));
  EXPECT_EQ(client.room.JoinedBattleId(), -1);
}

TEST_F(TrustSession, ATrustFileThatDoesNotReadWholeNeverLetsAServerPassAsNewAndLosesNothing) {
  struct Case {
    const char* name;
    std::string bytes;
    // In the note's doubt, and a line of the Log page ("" when none).
    std::string doubt;
    std::string skipped = {};
    bool fifo = false;
    // The server's own entry read: it is logged in to without a question.
    bool kept = false;
  };
  const std::string fingerprint = SelfSignedCertificate().fingerprint;
  const std::vector<Case> cases = {
      {"not json", "{\"servers\": {\"" + Key() + "\": {\"certificate_sha256\": \"" + fingerprint, "(it is not json)"},
      {"its own entry wrong", R"({"servers": {")" + Key() + R"(": {"certificate_sha256": "ab:cd"}}})", "1 entry",
       "\"" + Key() + "\" is skipped (\"certificate_sha256\" is not a SHA-256 fingerprint"},
      {"another's entry wrong", R"({"servers": {"other.example:1": {"without_tls": 5}}})", "1 entry",
       "\"other.example:1\" is skipped (\"without_tls\" is not true or false)"},
      {"its own entry good, another's wrong",
       R"({"servers": {"other.example:1": {"without_tls": 5}, ")" + Key() + R"(": {"certificate_sha256": ")" +
           fingerprint + R"("}}})",
       "", "\"other.example:1\" is skipped", false, true},
      {"too deep", R"({"servers": {"a:1": {"x": )" + std::string(20, '[') + std::string(20, ']') + "}}}",
       "nested deeper"},
      {"too large", std::string(ServerTrust::kMaxFileBytes + 1, ' '), "larger"},
      // Never read: it would block.
      {"a FIFO", "", "is not a regular file", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client.account.Logout();
    client.account.Clear();
    client.lobbyState.protocolLog.clear();
    for (const char* suffix : {"", ".bad"}) std::filesystem::remove(TrustFile().string() + suffix);
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(TrustFile().c_str(), 0600), 0);
    } else {
      WriteFile(TrustFile(), c.bytes);
    }
    const int first = server.Connections() + 1;
    ConnectTo(server.port());
    if (!c.skipped.empty()) {
      EXPECT_TRUE(PumpUntil([&] { return LoggedWith(c.skipped); }));
    }
    if (c.kept) {
      ASSERT_TRUE(LoggedInOn(first));
      EXPECT_EQ(Note().verdict, Verdict::Kept);
      EXPECT_EQ(ReadFile(TrustFile()), c.bytes);
      continue;
    }
    // Asked, as for a changed certificate: nothing sent, the file as it was.
    ASSERT_TRUE(RefusedOn(first));
    EXPECT_EQ(Note().verdict, Verdict::Unverified);
    EXPECT_EQ(Note().fingerprint, fingerprint);
    EXPECT_THAT(Note().doubt, HasSubstr(c.doubt));
    EXPECT_FALSE(SentOn(first - 1, "LOGIN"));
    EXPECT_FALSE(client.lobbyState.loggedIn);
    EXPECT_FALSE(client.account.Reconnecting());
    EXPECT_EQ(client.account.ConnectionStatusText(),
              "disconnected | the server trust file could not be read: not logged in");
    EXPECT_TRUE(client.account.Trust().AsksAboutCertificate(client.account.TrustKey()));
    EXPECT_TRUE(Logged("TLS (" + Note().protocol + "): " + Key() + " is not in the trust file, but " + Note().doubt +
                       ", so it may be one met before: its certificate (SHA-256 " + fingerprint +
                       ") is not taken without the player's word; the password was not sent"));
    if (c.fifo) {
      EXPECT_TRUE(std::filesystem::is_fifo(TrustFile()));
    } else {
      EXPECT_EQ(ReadFile(TrustFile()), c.bytes);
    }

    // The player accepts it: logged in, the old file kept aside whole.
    client.account.AcceptNewCertificate();
    ASSERT_TRUE(LoggedInOn(first + 1));
    EXPECT_EQ(Note().verdict, Verdict::Kept);
    if (c.fifo) {
      EXPECT_TRUE(std::filesystem::is_fifo(TrustFile()));
      EXPECT_THAT(Note().fileProblem, HasSubstr("is not a regular file"));
      EXPECT_TRUE(LoggedWith("; it could not be moved aside ('" + TrustFile().string() +
                             "' is not a regular file), so this holds for this run only"));
    } else {
      EXPECT_EQ(ReadFile(TrustFile().string() + ".bad"), c.bytes);
      EXPECT_EQ(KeptCertificate(), fingerprint);
      EXPECT_TRUE(Logged("the server trust file that could not be read is kept as " + TrustFile().string() + ".bad"));
      EXPECT_THAT(Note().fileProblem, HasSubstr("is kept as " + TrustFile().string() + ".bad"));
    }
  }
}
