// The connection's security as the player meets it, through the window
// against the scripted lobby server: the first meeting's fingerprint on the
// Login page while a proxy records the wire (the password's digest never
// crosses it), a changed certificate that stops the login until the player
// accepts it there, and a server without TLS that is logged in to only after
// the player says so, the answer kept for that server; a trust file that
// cannot be read asks the player too, and what it held is kept aside.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lobby/session/password_digest.h"
#include "tests/support/dumped_player.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/read_file.h"
#include "tests/support/recording_proxy.h"
#include "tests/support/temp_dir.h"
#include "tests/support/view_dump.h"
#include "tests/support/write_file.h"

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

namespace {

// The fingerprint in the two rows the Login page draws it in.
std::vector<std::string> FingerprintRows(const std::string& fingerprint) {
  return {fingerprint.substr(0, 48), fingerprint.substr(48)};
}

std::filesystem::path TrustFile(const std::filesystem::path& dir) {
  return dir / "config" / "Marvolund" / "server_trust.json";
}

std::string Key(int port) { return "127.0.0.1:" + std::to_string(port); }

}  // namespace

TEST(PlayerTls, TheFirstMeetingShowsTheFingerprintAndTheDigestNeverCrossesTheWire) {
  test::TempDir dir;
  auto server = std::make_unique<test::FakeLobbyServer>();
  test::ScriptLogin(*server, {});
  test::RecordingProxy proxy(server->port());
  test::DumpedPlayer p(dir.path(), proxy.port());
  ASSERT_TRUE(p.player->WaitForWindow(120s)) << p.player->Output();
  std::vector<std::string> shown = {"TLS: first connection to " + Key(proxy.port())};
  for (const std::string& row : FingerprintRows(test::SelfSignedCertificate().fingerprint)) shown.push_back(row);
  test::PlayRows(p, server,
                 {{.name = "logged in over TLS",
                   .titles = {"connected | logged in"},
                   .received = {"LOGIN bob " + palvestrine::PasswordDigest("hunter2") + " ", "JOIN main"},
                   .shown = shown}});
  EXPECT_THAT(test::ReadFile(TrustFile(dir.path())), HasSubstr(test::SelfSignedCertificate().fingerprint));
  const std::string wire = proxy.FromClient() + proxy.FromServer();
  EXPECT_THAT(proxy.FromClient(), HasSubstr("STLS\n"));
  EXPECT_THAT(wire, Not(HasSubstr(palvestrine::PasswordDigest("hunter2"))));
  EXPECT_THAT(wire, Not(HasSubstr("LOGIN")));
  EXPECT_THAT(wire, Not(HasSubstr("ACCEPTED")));
  EXPECT_EQ(p.player->KeyUntilItQuits("F10"), 0);
}

TEST(PlayerTls, AChangedCertificateStopsTheLoginUntilThePlayerAcceptsIt) {
  test::TempDir dir;
  auto server = std::make_unique<test::FakeLobbyServer>();
  server->Certificate(test::SelfSignedCertificate(1));
  test::ScriptLogin(*server, {});
  const std::string kept = test::SelfSignedCertificate(0).fingerprint;
  const std::string now = test::SelfSignedCertificate(1).fingerprint;
  test::WriteFile(TrustFile(dir.path()),
                  R"({"servers": {")" + Key(server->port()) + R"(": {"certificate_sha256": ")" + kept + R"("}}})");
  test::DumpedPlayer p(dir.path(), server->port());
  ASSERT_TRUE(p.player->WaitForWindow(120s)) << p.player->Output();
  std::vector<std::string> both = {"The certificate of " + Key(server->port()) + " has changed",
                                   "Accept new certificate"};
  for (const std::string& fingerprint : {kept, now})
    for (const std::string& row : FingerprintRows(fingerprint)) both.push_back(row);
  test::PlayRows(p, server,
                 {{.name = "the login stops",
                   .titles = {"disconnected | the server's certificate has changed: not logged in"},
                   .notReceived = {"LOGIN"},
                   .shown = both},
                  {.name = "the player accepts the new one",
                   .player = [](test::DumpedPlayer& d) { return d.Click("AcceptCertificate", 0); },
                   .titles = {"connected | logged in"},
                   .received = {"LOGIN bob "},
                   .notShown = {"Accept new certificate"}}});
  EXPECT_THAT(test::ReadFile(TrustFile(dir.path())), HasSubstr(now));
  EXPECT_EQ(p.player->KeyUntilItQuits("F10"), 0);
}

TEST(PlayerTls, AServerWithoutTlsIsLoggedInToOnlyWhenThePlayerSaysSoAndTheAnswerIsKept) {
  test::TempDir dir;
  auto server = std::make_unique<test::FakeLobbyServer>();
  server->Security(test::FakeLobbyServer::Tls::Refused);
  test::ScriptLogin(*server, {});
  test::DumpedPlayer p(dir.path(), server->port());
  ASSERT_TRUE(p.player->WaitForWindow(120s)) << p.player->Output();
  const std::string allowed = "You allowed logging in to " + Key(server->port()) + " without TLS";
  test::PlayRows(p, server,
                 {{.name = "the question",
                   .titles = {"disconnected | the server offers no TLS: not logged in"},
                   .notReceived = {"LOGIN"},
                   .shown = {Key(server->port()) + " offers no TLS", "Log in without TLS"}},
                  {.name = "the player's leave",
                   .player = [](test::DumpedPlayer& d) { return d.Click("LoginWithoutTls", 0); },
                   .titles = {"connected | logged in"},
                   .received = {"LOGIN bob "},
                   .shown = {allowed}},
                  {.name = "kept for the next login",
                   .player = [](test::DumpedPlayer& d) { return d.Click("Logout", 0) && d.Click("Login", 0); },
                   .titles = {"connected | logged in"},
                   .received = {"LOGIN bob "},
                   .shown = {allowed},
                   .notShown = {"Log in without TLS"},
                   .holds = [&] { return server->Connections() == 3; }}});
  EXPECT_THAT(test::ReadFile(TrustFile(dir.path())), HasSubstr("\"without_tls\": true"));
  EXPECT_EQ(p.player->KeyUntilItQuits("F10"), 0);
}

TEST(PlayerTls, ATrustFileThatCannotBeReadAsksThePlayerAndWhatItHeldIsKeptAside) {
  test::TempDir dir;
  auto server = std::make_unique<test::FakeLobbyServer>();
  test::ScriptLogin(*server, {});
  const std::string fingerprint = test::SelfSignedCertificate().fingerprint;
  // Cut short: the server is in it, but what it kept cannot be read.
  const std::string corrupt = R"({"servers": {"other.example:8200": {"without_tls": true}, ")" + Key(server->port()) +
                              R"(": {"certificate_sha256": ")" + fingerprint.substr(0, 20);
  test::WriteFile(TrustFile(dir.path()), corrupt);
  test::DumpedPlayer p(dir.path(), server->port());
  ASSERT_TRUE(p.player->WaitForWindow(120s)) << p.player->Output();
  std::vector<std::string> asked = {"Accept new certificate"};
  for (const std::string& row : FingerprintRows(fingerprint)) asked.push_back(row);
  const std::string why = "could not be checked, so your password was not sent: the server trust file " +
                          TrustFile(dir.path()).string() + " could not be read (it is not json)";
  test::PlayRows(p, server,
                 {{.name = "asked, never logged in silently",
                   .titles = {"disconnected | the server trust file could not be read: not logged in"},
                   .notReceived = {"LOGIN"},
                   .shown = asked,
                   .holds = [&] { return test::DumpShowsWrapped(p.Regions(), why); }},
                  {.name = "the player accepts the certificate",
                   .player = [](test::DumpedPlayer& d) { return d.Click("AcceptCertificate", 0); },
                   .titles = {"connected | logged in"},
                   .received = {"LOGIN bob "},
                   .notShown = {"Accept new certificate"},
                   .holds =
                       [&] {
                         return test::JoinedDumpedTexts(p.Regions(), " ")
                                    .find("the server trust file that could not be read is kept as ") !=
                                std::string::npos;
                       }}});
  EXPECT_EQ(test::ReadFile(TrustFile(dir.path()).string() + ".bad"), corrupt);
  EXPECT_THAT(test::ReadFile(TrustFile(dir.path())), HasSubstr(fingerprint));
  EXPECT_THAT(p.SessionLog(), HasSubstr("the server trust file that could not be read is kept as " +
                                        TrustFile(dir.path()).string() + ".bad"));
  EXPECT_EQ(p.player->KeyUntilItQuits("F10"), 0);
}
