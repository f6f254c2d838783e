// Each state group's one reset: what it clears and what it keeps.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lobby/client/account/account.h"
#include "lobby/client/autohost/autohost_talk.h"
#include "lobby/client/downloads/content_progress.h"
#include "lobby/client/room/battle_room.h"
#include "lobby/session/password_digest.h"
#include "tests/lobby/client/recording_services.h"

using namespace palvestrine;

namespace {

// An account on a connection the server has not greeted yet, as bob with a
// stored password; the lines it sends are kept.
struct AccountOnAConnection {
  // Leaves the account on a connected session whose greeting has not come, so a login,
  // registration or confirmation waits in it until HandleTasServer runs. The wiring holds the
  // addresses of this object's own members, which must therefore outlive any use of the account.
  AccountOnAConnection() {
    session.connected = true;
    settings.username = "bob";
    SetPassword(settings, "hunter2");
    Account::Wiring wiring;
    wiring.services = &services;
    wiring.session = &session;
    wiring.settings = &settings;
    account = Account(std::move(wiring));
  }
  // A copy's account would still be wired to the services, session and settings of the object it
  // was copied from, so copying is ruled out.
  AccountOnAConnection(const AccountOnAConnection&) = delete;
  AccountOnAConnection& operator=(const AccountOnAConnection&) = delete;

  test::RecordingServices services;
  // An alias of the list inside services, which has to be declared before it so that the reference
  // binds to a constructed member.
  std::vector<std::string>& sent = services.sent;
  LobbyState session;
  Settings settings;
  Account account;
};

}  // namespace

// Every field is first moved off its cleared value, so an expectation below can fail if the reset
// misses it. The ids go back to -1 and the flags to false, while the team, the ready state and the
// start rects stay.
TEST(StateGroups, TheRoomResetLeavesTheRoomButKeepsTheLocalStatus) {
  BattleRoom room;
  room.Enter(7);
  room.SetPendingBattleId(9);
  room.SetRejoinPending(true);
  room.SetStatusRequestPending(true);
  room.SetEditAwaitingHost(true);
  room.SetLocalTeam(3);
  room.SetLocalReady(true);
  room.PutStartRect(StartRect{});
  room.Reset();
  EXPECT_EQ(room.JoinedBattleId(), -1);
  EXPECT_EQ(room.PendingBattleId(), -1);
  EXPECT_FALSE(room.RejoinPending());
  EXPECT_FALSE(room.StatusRequestPending());
  EXPECT_FALSE(room.EditAwaitingHost());
  EXPECT_EQ(room.LocalTeam(), 3);
  EXPECT_TRUE(room.LocalReady());
  EXPECT_EQ(room.StartRects().size(), 1u);
}

TEST(StateGroups, EnteringARoomEndsTheJoinAndTheRejoin) {
  BattleRoom room;
  room.SetPendingBattleId(7);
  room.SetRejoinPending(true);
  room.Enter(7);
  EXPECT_EQ(room.JoinedBattleId(), 7);
  EXPECT_EQ(room.PendingBattleId(), -1);
  EXPECT_FALSE(room.RejoinPending());
  // A join to battle 9 asked for while still in battle 7: LeaveForJoin drops the joined id but
  // must keep the pending one, or the answer to the join would have nothing to match.
  room.SetPendingBattleId(9);
  room.LeaveForJoin();
  EXPECT_EQ(room.JoinedBattleId(), -1);
  EXPECT_EQ(room.PendingBattleId(), 9);
}

TEST(StateGroups, TheAutohostResetEndsTheRequestsButKeepsTheCoolDown) {
  test::RecordingServices services;
  // The clock is set before the vote because the cool-down's end is counted from it, which the
  // last check of the reset relies on.
  services.now = 3.0;
  const std::vector<std::string>& sent = services.sent;
  AutohostTalk::Wiring wiring;
  wiring.services = &services;
  AutohostTalk talk(wiring);
  talk.Vote(true);  // the cool-down starts
  talk.SetAutobalance(true);
  talk.SetAutoLaunchOnStart(true);
  talk.NoteStartRequested();
  talk.EndReconnectRequest(true);
  talk.AwaitReconnectAnswer(true, 5.0);
  talk.OpenVotePrompt(9.0);
  // Only the vote has sent a line by now; the switches, the reconnect calls and the vote prompt
  // change local state alone.
  EXPECT_EQ(sent, std::vector<std::string>{"SAYBATTLE !vote y"});
  talk.Reset();
  EXPECT_FALSE(talk.AutobalanceOn() || talk.StartRequested() || talk.VotePromptOpen());
  EXPECT_FALSE(talk.ReconnectPending() || talk.ReconnectAsSpectator() || talk.ReconnectAuthorized());
  EXPECT_EQ(talk.ReconnectDeadline(), 0.0);
  EXPECT_EQ(talk.VotePromptExpiry(), 0.0);
  EXPECT_TRUE(talk.AutoLaunchOnStart());
  EXPECT_EQ(talk.VoteCooldownUntil(), 3.0 + AutohostTalk::kVoteCooldownSeconds);

  // The reset object is still usable: a new request can be awaited, and ending it with true clears
  // the pending flag and leaves the authorization set.
  talk.AwaitReconnectAnswer(false, 5.0);
  talk.EndReconnectRequest(true);
  EXPECT_FALSE(talk.ReconnectPending());
  EXPECT_TRUE(talk.ReconnectAuthorized());
}

TEST(StateGroups, TheReconnectRuleFiresOnceForAStoredLogin) {
  struct Case {
    const char* name;
    bool hadCredentials;
    bool alreadyScheduled;  // at 9.0, so due at 11.0
    // What the second ScheduleReconnect call returns, not whether a reconnect is outstanding: in
    // the last case it is false although one stays due at 11.0.
    bool scheduled;
    double due;
  };
  const Case cases[] = {
      {"logged in with stored credentials", true, false, true, 12.0},
      {"no stored credentials", false, false, false, 0.0},
      {"one already scheduled", true, true, false, 11.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Account account;
    if (c.alreadyScheduled) {
      ASSERT_TRUE(account.ScheduleReconnect(true, 9.0));
    }
    // A new reconnect is due two seconds after the given time, so 10.0 gives 12.0. One scheduled
    // at 9.0 keeps its 11.0, so repeated disconnects can't keep pushing it back.
    EXPECT_EQ(account.ScheduleReconnect(c.hadCredentials, 10.0), c.scheduled);
    EXPECT_EQ(account.ReconnectDue(), c.due);
    EXPECT_EQ(account.LoginPending(), c.scheduled || c.alreadyScheduled);
  }
  AccountOnAConnection connection;
  Account& account = connection.account;
  // Nothing is queued yet, so this greeting only marks the handshake as seen. That gives
  // TakeDueReconnect something to clear below.
  account.HandleTasServer(ProtocolLine{});
  ASSERT_TRUE(account.HandshakeSeen());
  ASSERT_TRUE(account.ScheduleReconnect(true, 10.0));
  EXPECT_FALSE(account.TakeDueReconnect(11.9, false));  // not yet
  // Being connected refuses the reconnect without using it up: the next call, at the same time,
  // still gets it.
  EXPECT_FALSE(account.TakeDueReconnect(12.0, true));   // connected again meanwhile
  EXPECT_TRUE(account.TakeDueReconnect(12.0, false));
  EXPECT_FALSE(account.HandshakeSeen());
  EXPECT_FALSE(account.TakeDueReconnect(20.0, false));  // taken: fires once

  // Taking the reconnect cleared the handshake, so this registration waits instead of being sent.
  // The confirmation is tested after a separate reset because the two replace each other in the
  // queue.
  account.Register();
  ASSERT_TRUE(account.RegistrationPending());
  account.ScheduleReconnect(true, 30.0);
  account.Reset();
  EXPECT_FALSE(account.LoginPending() || account.RegistrationPending() || account.ConfirmationPending());
  EXPECT_EQ(account.ReconnectDue(), 0.0);
  account.ConfirmAgreement();
  ASSERT_TRUE(account.ConfirmationPending());
  account.Reset();
  EXPECT_FALSE(account.ConfirmationPending());
  EXPECT_TRUE(connection.sent.empty());
}

// Terms past their bytes: the line that crosses the bound is cut there, the
// lines after it are not kept, and the terms shown say so first.
TEST(StateGroups, TheAgreementIsKeptToItsBytes) {
  Account account;
  // Four of these lines are just over the bound. With the notice's 128 KiB, each has 32769 bytes,
  // three take 98307, and the fourth is cut to the remaining 32765. Lines five and six are
  // dropped, and line breaks don't count.
  const std::string quarter(Account::kMaxAgreementBytes / 4 + 1, 'a');
  for (int i = 0; i < 6; ++i) account.AddAgreementLine(quarter);
  ASSERT_EQ(account.AgreementLines().size(), 4u);
  EXPECT_EQ(account.AgreementLines().back().size(), Account::kMaxAgreementBytes - 3 * quarter.size());
  EXPECT_TRUE(account.AgreementCut());
  account.CompleteAgreement();
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test.
  EXPECT_EQ(account.AgreementText().rfind(
                "The server's terms run past 4000 lines or 128 KiB: only their beginning is shown.\n\n" + quarter, 0),
            0u);
}

// The server's terms: kept up to the cap, replaced by a new agreement after
// a complete one, gone with the login.
TEST(StateGroups, TheAgreementIsCappedReplacedAndForgottenAtTheLogin) {
  Account account;
  // These lines are short enough that the line cap is reached before the byte bound. The first
  // ones are kept and the five extra at the end are dropped.
  for (size_t i = 0; i < Account::kMaxAgreementLines + 5; ++i) account.AddAgreementLine("line " + std::to_string(i));
  EXPECT_EQ(account.AgreementLines().size(), Account::kMaxAgreementLines);
  EXPECT_EQ(account.AgreementLines().back(), "line " + std::to_string(Account::kMaxAgreementLines - 1));
  EXPECT_TRUE(account.AgreementText().empty()) << "shown once complete";
  account.CompleteAgreement();
  EXPECT_TRUE(account.AgreementComplete());
  account.AddAgreementLine("New terms");
  EXPECT_FALSE(account.AgreementComplete());
  EXPECT_EQ(account.AgreementLines(), std::vector<std::string>{"New terms"});
  account.CompleteAgreement();
  // The exact match also shows that the notice about cut terms did not carry over from the capped
  // agreement.
  EXPECT_EQ(account.AgreementText(), "New terms");

  account.LoginDenied("Bad password");
  EXPECT_EQ(account.Problem(), "login denied: Bad password");
  EXPECT_EQ(account.AgreementText(), "New terms") << "still to be read after a denial";
  account.LoginAccepted(100.0);
  EXPECT_TRUE(account.Problem().empty());
  EXPECT_TRUE(account.AgreementLines().empty() && account.AgreementText().empty());
  EXPECT_EQ(account.ChannelListDue(), 100.0 + Account::kChannelListSeconds);
}

// The channel list is asked again once per interval, only while logged in.
TEST(StateGroups, TheChannelListIsDueOncePerIntervalWhileLoggedIn) {
  Account account;
  EXPECT_FALSE(account.TakeDueChannelList(1000.0, true)) << "none before the login";
  account.LoginAccepted(0.0);
  const double due = Account::kChannelListSeconds;
  EXPECT_FALSE(account.TakeDueChannelList(due - 0.5, true));
  // A refusal while logged out does not use up the interval, so the next call at the same time
  // succeeds.
  EXPECT_FALSE(account.TakeDueChannelList(due, false)) << "logged out meanwhile";
  EXPECT_TRUE(account.TakeDueChannelList(due, true));
  EXPECT_FALSE(account.TakeDueChannelList(due + 1.0, true)) << "taken";
  EXPECT_TRUE(account.TakeDueChannelList(2 * due + 1.0, true));
  account.Reset();
  EXPECT_FALSE(account.TakeDueChannelList(1e6, true));
}

// A greeting takes at most one queued action: a registration, else a
// confirmation, else the login, which alone waits behind the others.
TEST(StateGroups, AGreetingTakesOneQueuedActionInTurn) {
  AccountOnAConnection connection;
  Account& account = connection.account;
  // The login is queued first but does not decide the order; it stays queued when the registration
  // and the confirmation come after it.
  account.Login();
  account.Register();
  account.ConfirmAgreement();
  EXPECT_FALSE(account.RegistrationPending()) << "a confirmation replaces a waiting registration";
  EXPECT_TRUE(connection.sent.empty()) << "all wait for the greeting";
  account.HandleTasServer(ProtocolLine{});
  EXPECT_TRUE(account.HandshakeSeen());
  // A server takes the code only after a login brought its terms up on the
  // connection: the login goes first, the code follows the terms.
  ASSERT_EQ(connection.sent.size(), 1u);
  EXPECT_EQ(connection.sent[0].rfind("LOGIN bob ", 0), 0u) << connection.sent[0];
  EXPECT_TRUE(account.ConfirmationPending());
  account.HandleAgreementEnd(ProtocolLine{});
  EXPECT_EQ(connection.sent.back(), "CONFIRMAGREEMENT");
  EXPECT_FALSE(account.ConfirmationPending());
  // Once the terms are up, Confirm Code sends at once.
  account.SetVerificationCode("4711");
  // No greeting or end of terms is awaited this time, and the code set above is appended to the
  // command.
  account.ConfirmAgreement();
  EXPECT_EQ(connection.sent.back(), "CONFIRMAGREEMENT 4711");
  ASSERT_EQ(connection.sent.size(), 3u);

  EXPECT_FALSE(account.LoginPending()) << "the login went with the confirmation";

  account.ForgetHandshake();  // the next connection
  account.Login();
  account.ConfirmAgreement();
  account.Register();
  EXPECT_FALSE(account.ConfirmationPending()) << "a registration replaces a waiting confirmation";
  // Only the registration goes out, as the fourth line. The login stays queued and needs another
  // greeting, which the next block supplies.
  account.HandleTasServer(ProtocolLine{});
  ASSERT_EQ(connection.sent.size(), 4u);
  EXPECT_EQ(connection.sent[3], "REGISTER bob " + PasswordDigest("hunter2"));
  EXPECT_FALSE(account.RegistrationPending());
  EXPECT_TRUE(account.LoginPending());

  account.ForgetHandshake();
  account.HandleTasServer(ProtocolLine{});
  ASSERT_EQ(connection.sent.size(), 5u);
  EXPECT_EQ(connection.sent[4].rfind("LOGIN bob ", 0), 0u) << connection.sent[4];
  EXPECT_FALSE(account.LoginPending());
  account.ForgetHandshake();
  account.HandleTasServer(ProtocolLine{});
  EXPECT_EQ(connection.sent.size(), 5u) << "nothing queued";

  // Without the new account's name and password the page says what to do.
  connection.settings.username.clear();
  // The request is refused outright: nothing is sent, nothing is left waiting for a later
  // greeting, and the reason goes to Problem.
  account.ConfirmAgreement();
  EXPECT_EQ(connection.sent.size(), 5u);
  EXPECT_FALSE(account.ConfirmationPending());
  EXPECT_EQ(account.Problem().rfind("Confirm Code needs the new account's user name and password", 0), 0u);
}

TEST(StateGroups, TheProgressResetForgetsTheWaitingMapButKeepsThePercents) {
  ContentProgress progress;
  progress.mapPercent = 40;
  // All four flags are set beforehand, so the combined check after the reset fails if even one of
  // them survives.
  progress.mapDownloadPending = progress.pendingMapIndexAsked = true;
  progress.pendingMapIndexArrived = progress.pendingMapWaitReported = true;
  progress.pendingMapName = "Red Rock";
  progress.Reset();
  EXPECT_FALSE(progress.mapDownloadPending || progress.pendingMapIndexAsked || progress.pendingMapIndexArrived ||
               progress.pendingMapWaitReported);
  EXPECT_TRUE(progress.pendingMapName.empty());
  EXPECT_EQ(progress.mapPercent, 40);
}
