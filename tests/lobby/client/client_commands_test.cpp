// The client's connection commands without a server: the automatic
// reconnect, the server address and presets, the Login page's fields as
// typed, the page buttons' captions, the agreement without a code, logout
// and a lost session's lists.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lobby/session/line_masking.h"
#include "tests/lobby/client/room_steps.h"
#include "tests/support/fake_lobby_server.h"

using test::ClientRoomTest;
using test::OpenedLine;

using namespace palvestrine;

namespace {

// Fixture for the tests below: the room fixture with its client aimed at the loopback address and
// a port with no listener. The constructor does this before any test body runs, because pumping
// past a due reconnect starts a real connect.
class ClientCommands : public ClientRoomTest {
 protected:
  ClientCommands() {
    // Nothing here may reach beyond this machine.
    client.settings.server_host = "127.0.0.1";
    client.settings.server_port = test::UnusedLoopbackPort();
  }
};

}  // namespace

// Drives the reconnect with the test's own clock: `now` is a plain number passed to Pump, so the
// delays cost no real waiting. Only the answer to the connect itself takes real time.
TEST_F(ClientCommands, TheAutomaticReconnectFiresOnceWhenDue) {
  // The first attempt is due 2 s on. Pumping at the unchanged time must therefore log nothing, and
  // pumping after `now += 2.0` must fire it.
  ASSERT_TRUE(client.account.ScheduleReconnect(true, now, client.account.ServerAddressText()));
  client.room.SetPendingBattleId(7);
  client.Pump(now);
  EXPECT_FALSE(LoggedLine("auto reconnecting to rejoin battle 7"));
  now += 2.0;
  client.Pump(now);
  EXPECT_TRUE(LoggedLine("auto reconnecting to rejoin battle 7"));
  // A due time of 0.0 means nothing is scheduled. Firing clears it before the result of the
  // connect is known, and leaves a login pending for the greeting to come.
  EXPECT_EQ(client.account.ReconnectDue(), 0.0);
  EXPECT_TRUE(client.account.LoginPending());
  // The refused connect schedules the next attempt, 4 s on; this one fired once.
  const auto refused = [&] {
    // rfind with position 0 can match only at the start of the line, so this is a prefix test.
    for (const std::string& line : Logged())
      if (line.rfind("ERROR connect failed", 0) == 0) return true;
    return false;
  };
  // The refusal arrives outside this test's control, so the loop polls for it: at most 400 rounds
  // of 5 ms, about two seconds of real time. The loop stops at the first refusal, so `now` is
  // still the time of the Pump that brought it. That makes the `now + 4.0` check below exact and
  // keeps the second attempt from falling due.
  for (int i = 0; i < 400 && !refused(); ++i) {
    now += 0.1;
    client.Pump(now);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(refused());
  EXPECT_DOUBLE_EQ(client.account.ReconnectDue(), now + 4.0);
  int reconnects = 0;
  // The prefix comparison yields true or false, which adds 1 or 0 to the count.
  for (const std::string& line : Logged()) reconnects += line.rfind("auto reconnecting", 0) == 0;
  EXPECT_EQ(reconnects, 1);
}

// One text gives both host and port. Blanks around it, a scheme in front and a path behind are
// dropped; a port that is absent or cannot be read leaves the current one in place.
TEST_F(ClientCommands, ServerAddressesAsTyped) {
  struct Case {
    const char* text;
    const char* host;
    int port;
  };
  // The two kinds of large port differ: 99999 is lowered to 65535, while 99999999999 counts as
  // unreadable and leaves 1234. Leading zeros do no harm, so the long 8202 is read. With "[::1]:x"
  // the whole text stays the host, since what follows the last colon is no number. A blank text
  // clears the host and sets port 0.
  for (const Case& c :
       {Case{"  lobby.example.org:8300/path  ", "lobby.example.org", 8300},
        Case{"tcp://lobby.example.org:99999", "lobby.example.org", 65535},
        Case{"lobby.example.org:", "lobby.example.org", 1234}, Case{"[::1]:x", "[::1]:x", 1234},
        Case{"[::1]:8201", "[::1]", 8201}, Case{"plain-host", "plain-host", 1234},
        Case{"h:00000000000000008202", "h", 8202}, Case{"h:99999999999", "h", 1234}, Case{" \t ", "", 0}}) {
    // Set anew for each case, so a kept port shows as 1234 and a host that was not taken shows as
    // "old".
    client.settings.server_host = "old";
    client.settings.server_port = 1234;
    client.account.ApplyServerAddress(c.text);
    EXPECT_EQ(client.settings.server_host, c.host) << c.text;
    EXPECT_EQ(client.settings.server_port, c.port) << c.text;
    // The settings and the lobby state each hold their own host and port, so both pairs are
    // checked.
    EXPECT_EQ(client.lobbyState.serverHost, c.host) << c.text;
    EXPECT_EQ(client.lobbyState.serverPort, c.port) << c.text;
  }
  client.account.ApplyServerAddress("lobby.example.org:8300");
  EXPECT_EQ(client.account.ServerAddressText(), "lobby.example.org:8300");
  EXPECT_FALSE(std::filesystem::exists(home.SettingsFile())) << "typing does not save";
}

// The separate fields are taken more literally than the single address: the host keeps its blanks,
// and an unreadable port becomes 0 instead of keeping the old one.
TEST_F(ClientCommands, TypedHostAndPortReachTheSettingsAndTheSessionUnsaved) {
  struct Case {
    const char* host;
    const char* port;
    int expectedPort;
  };
  // 65536 and 99999 are lowered to 65535, but 99999999999 gives 0, as do an empty text, "8a" and
  // "-1". "00080" is read as 80.
  for (const Case& c :
       {Case{"lobby.example.org", "8300", 8300}, Case{"", "8200", 8200}, Case{" spaced ", "00080", 80},
        Case{"h", "65535", 65535}, Case{"h", "65536", 65535}, Case{"h", "99999", 65535}, Case{"h", "0", 0},
        Case{"h", "", 0}, Case{"h", "8a", 0}, Case{"h", "-1", 0}, Case{"h", "99999999999", 0}}) {
    SCOPED_TRACE(std::string(c.host) + " " + c.port);
    // 1234 is none of the expected ports, so a setter that left either copy alone would fail the
    // case.
    client.settings.server_port = 1234;
    client.lobbyState.serverPort = 1234;
    client.account.SetServerHost(c.host);
    client.account.SetServerPort(c.port);
    EXPECT_EQ(client.settings.server_host, c.host);
    EXPECT_EQ(client.lobbyState.serverHost, c.host);
    EXPECT_EQ(client.settings.server_port, c.expectedPort);
    EXPECT_EQ(client.lobbyState.serverPort, c.expectedPort);
    EXPECT_EQ(client.account.ServerAddressText(), std::string(c.host) + ":" + std::to_string(c.expectedPort));
  }
  EXPECT_FALSE(std::filesystem::exists(home.SettingsFile())) << "typing does not save";
  EXPECT_TRUE(Logged().empty());
}

// Follows a typed name, password and e-mail address into the settings, then tries a login to see
// which of them it insists on.
TEST_F(ClientCommands, TypedCredentialsTakeEffectAndThePasswordOnlyAsItsDigest) {
  struct Case {
    const char* name;
    const char* password;
    const char* loginLog;
  };
  // An empty name blocks the login, whereas an empty password does not: the third case is still
  // queued.
  for (const Case& c : {Case{"alice", "s3cret pass", "login queued until connected"},
                        Case{"", "s3cret pass", "login blocked: username is empty"},
                        Case{"carol", "", "login queued until connected"}}) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.password);
    client.settings.file_password_digest = "stored";
    client.account.SetUserName(c.name);
    client.account.SetTypedPassword(c.password);
    client.account.SetRegistrationEmail(std::string(c.name) + "@example.org");
    EXPECT_EQ(client.settings.username, c.name);
    EXPECT_EQ(client.lobbyState.loginName, c.name);
    EXPECT_EQ(client.settings.registration_email, std::string(c.name) + "@example.org");
    EXPECT_EQ(HasPassword(client.settings), *c.password != '\0');
    // An empty password must leave an empty digest, not the digest of an empty text; otherwise
    // HasPassword could not tell that nothing was typed.
    EXPECT_EQ(client.settings.password_digest, *c.password ? PasswordDigest(c.password) : std::string());
    // A wrong password never replaces the stored one: it waits for the server.
    EXPECT_TRUE(client.settings.password_awaits_server);
    EXPECT_EQ(client.settings.file_password_digest, "stored");
    client.account.Login();
    EXPECT_EQ(Logged().back(), c.loginLog);
    // Drops the login queued by this round, so the next case starts without one.
    client.account.Logout();
  }
  // Searches the log of all three rounds, so the typed password may not show up in any entry,
  // whichever call wrote it.
  for (const std::string& line : Logged()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

// While a session is logged in, the user's own name is the one the server accepted; after a logout
// it is the one typed in the settings.
TEST_F(ClientCommands, AUserNameTypedWhileLoggedInWaitsForTheNextLogin) {
  EnterRoom();
  client.account.SetUserName("alice");
  EXPECT_EQ(client.settings.username, "alice");
  EXPECT_EQ(client.OwnName(), "Bob");
  EXPECT_TRUE(client.IsSelf("Bob"));
  EXPECT_FALSE(client.IsSelf("alice")) << "another player in the room is not the user";
  // A mention of the typed name is no mention of the user.
  const size_t noticesBefore = Notes().size();
  Feed({"SAIDBATTLE Host hello alice"});
  EXPECT_EQ(Notes().size(), noticesBefore);
  client.account.Logout();
  client.account.SetUserName("carol");
  EXPECT_EQ(client.OwnName(), "carol");
  EXPECT_TRUE(client.IsSelf("carol"));
}

// An empty list of captions is refused and leaves the stored ones alone.
TEST_F(ClientCommands, PageButtonCaptionsAreSavedUnlessThereAreNone) {
  struct Case {
    std::vector<std::string> labels;
    bool taken;
    const char* log;
  };
  // The order matters: the last case repeats the refusal after captions were taken, so it shows
  // that "Home" and "Talk" survive it.
  for (const Case& c : {Case{{}, false, "lobby top buttons unchanged: field is empty"},
                        Case{{"Home", "Talk"}, true, "updated lobby top buttons"},
                        Case{{}, false, "lobby top buttons unchanged: field is empty"}}) {
    // Copied before the call, because the call may replace the captions that a refusal is compared
    // with.
    const std::vector<std::string> stored = client.settings.lobby_top_buttons;
    EXPECT_EQ(client.SetLobbyTopButtons(c.labels), c.taken);
    EXPECT_EQ(client.settings.lobby_top_buttons, c.taken ? c.labels : stored);
    EXPECT_EQ(Logged().back(), c.log);
  }
  // Read back from the file, which must still hold the second case's captions.
  EXPECT_EQ(LoadSettings().lobby_top_buttons, (std::vector<std::string>{"Home", "Talk"}));
}

// Unlike a typed address, a chosen preset is written to the settings file at once.
TEST_F(ClientCommands, APresetIsSavedAndLoggedButDoesNotReconnect) {
  client.account.ApplyServerPreset(1);
  EXPECT_EQ(client.account.ServerAddressText(), std::string(kGameServerHost) + ":8200");
  // Compares the whole log, so an additional line, such as one about connecting, would fail here.
  EXPECT_EQ(Logged(), std::vector<std::string>{"lobby source set to " + std::string(kGameServerHost) + ":8200"});
  EXPECT_EQ(LoadSettings().server_host, kGameServerHost);
  client.account.ApplyServerPreset(5);
  EXPECT_EQ(client.account.ServerAddressText(), std::string(kDefaultServerHost) + ":8200");
  EXPECT_EQ(LoadSettings().server_host, kDefaultServerHost);
  EXPECT_FALSE(client.connection.IsConnected());
  EXPECT_TRUE(Sent().empty());
}

TEST_F(ClientCommands, ConfirmWithoutACodeSendsTheAgreementAloneAndShowsARefusal) {
  Greet();
  Feed({"AGREEMENT Play fair.", "AGREEMENTEND"});
  client.account.ConfirmAgreement();
  EXPECT_EQ(Sent(), std::vector<std::string>{"CONFIRMAGREEMENT"});
  EXPECT_EQ(MaskSentLine(Sent()[0], client.settings), "> CONFIRMAGREEMENT");
  Feed({"DENIED verification code required"});
  EXPECT_TRUE(LoggedLine("login/confirmation denied: verification code required"));

  // With a code, the code goes along.
  client.account.SetVerificationCode("4711");
  // The denial has not used up the agreement: it can be confirmed again on the same connection.
  client.account.ConfirmAgreement();
  EXPECT_EQ(Sent().back(), "CONFIRMAGREEMENT 4711");
}

// Sets the pending requests by hand first, so that each value found cleared at the end was cleared
// by the logout.
TEST_F(ClientCommands, LogoutForgetsTheRoomAndEveryPendingRequest) {
  EnterRoom();
  LeaveBattleMapWaiting();
  // The joined room is 12 and the pending one 8, two different numbers that must both end as -1,
  // which stands for no room.
  ASSERT_EQ(client.room.JoinedBattleId(), 12);
  client.room.SetPendingBattleId(8);
  client.room.SetRejoinPending(true);
  client.room.SetStatusRequestPending(true);
  // A registration waits for the greeting of a socket opened again.
  client.account.ForgetHandshake();
  // With the greeting forgotten, Register can only queue; had it been sent at once, there would be
  // no pending registration for the logout to clear.
  client.account.Register();
  ASSERT_TRUE(client.account.RegistrationPending());
  ASSERT_TRUE(client.account.ScheduleReconnect(true, now, client.account.ServerAddressText()));
  for (const char* name : {"alice", "bob", "carol"}) client.lobbyState.UpsertBattleMember(BattleMember{name});
  client.account.Logout();
  EXPECT_EQ(client.room.JoinedBattleId(), -1);
  EXPECT_EQ(client.room.PendingBattleId(), -1);
  EXPECT_FALSE(client.room.RejoinPending() || client.room.StatusRequestPending() ||
               client.account.RegistrationPending() || client.account.ConfirmationPending() ||
               client.account.LoginPending() || client.contentDownloads.Progress().mapDownloadPending ||
               client.account.HandshakeSeen());
  EXPECT_TRUE(client.contentDownloads.Progress().pendingMapName.empty());
  EXPECT_EQ(client.account.ReconnectDue(), 0.0);
  EXPECT_FALSE(client.lobbyState.connected || client.lobbyState.loggedIn);
  EXPECT_TRUE(client.lobbyState.battleMembers.empty());
  EXPECT_EQ(Logged().back(), "logged out");
  // The thread's last word schedules nothing: the session is over.
  client.HandleDisconnected("network thread stopped");
  EXPECT_EQ(client.account.ReconnectDue(), 0.0);
  EXPECT_EQ(client.account.ConnectionStatusText(), "disconnected");
}

// A dropped connection, unlike a logout, keeps what the user may still want to read, but clears
// the lists that a new login fills again.
TEST_F(ClientCommands, ALostSessionForgetsWhatTheServerSendsAgain) {
  LogIn();
  Feed({"ADDUSER alice DE 0 1 Marvolund", "ADDUSER bob DE 0 2 Marvolund", "JOIN main", "CLIENTS main alice bob",
        "SAID main alice hello", "BATTLEOPENED 20 0 0 alice 10.0.0.7 8452 8 0 0 55 recoil\t105.1\tRed Rock"});
  // These stop the test if the setup did not take, since the checks for empty lists below would
  // then pass without proving anything.
  ASSERT_EQ(client.lobbyState.users.size(), 2u);
  ASSERT_EQ(client.lobbyState.battles.size(), 1u);
  ASSERT_EQ(client.lobbyState.FindChannel("main")->members.size(), 2u);
  client.HandleDisconnected("connection reset by peer");
  EXPECT_TRUE(client.lobbyState.users.empty());
  EXPECT_EQ(client.lobbyState.FindUser("alice"), nullptr);
  EXPECT_TRUE(client.lobbyState.battles.empty());
  EXPECT_TRUE(client.battleList.battles.empty());
  // The index from user to battle must go together with the battles, or it would name rooms that
  // are no longer listed.
  EXPECT_TRUE(client.room.BattleByUser().empty());
  const LobbyChannel* main = client.lobbyState.FindChannel("main");
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->members.empty());
  ASSERT_EQ(main->messages.size(), 1u) << "the chat stays readable";
  // The new session lists only who the server announces again.
  Feed({"TASSERVER 0.38 * 8201 0", "ACCEPTED bob", "ADDUSER bob DE 0 2 Marvolund"});
  // Bob is announced again and alice is not, so a leftover from the first session would make two
  // users here.
  ASSERT_EQ(client.lobbyState.users.size(), 1u);
  EXPECT_EQ(client.lobbyState.users[0].name, "bob");
}
