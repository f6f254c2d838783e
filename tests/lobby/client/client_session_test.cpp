// The account (greeting, login, registration, agreement), users, channels,
// chat, rings, a dropped session and the status line, at the client.
#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lobby/session/field_bounds.h"
#include "lobby/session/line_masking.h"
#include "tests/lobby/client/room_steps.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/read_file.h"
#include "tests/support/secret_lines.h"

using test::ClientRoomTest;
using test::OpenedLine;
using test::StatusWord;

// Adds nothing to the room fixture; it only gives these tests a suite name of their own.
// GoogleTest builds a new fixture for each test, so no client state passes from one test to the
// next.
class ClientSessionTest : public ClientRoomTest {};

using namespace palvestrine;

// ---------------------------------------------------------------------------
// Greeting, login, registration and agreement
TEST_F(ClientSessionTest, TheGreetingFiresOneQueuedActionInTheOrderRegistrationConfirmationLogin) {
  // `queue` runs while the client is connected but not yet greeted, and `sent` is what the
  // greeting must then release. At most one line goes out in each case.
  struct Case {
    const char* name;
    std::function<void(LobbyClient&)> queue;
    std::vector<std::string> sent;
  };
  const std::string login = LoginLine("bob", "hunter2");
  const std::string reg = "REGISTER bob " + PasswordDigest("hunter2") + " bob@example.org";
  const std::vector<Case> cases = {
      {"nothing queued", [](LobbyClient&) {}, {}},
      {"login", [](LobbyClient& w) { w.account.Login(); }, {login}},
      {"registration before login",
       [](LobbyClient& w) {
         // Login is called first on purpose: the registration still wins, so the choice does not
         // depend on the order of the calls.
         w.account.Login();
         w.account.Register();
       },
       {reg}},
      {"confirmation before login",
       [](LobbyClient& w) {
         // Here the login goes out although a confirmation is queued too. The code has to wait,
         // because the terms it answers have not been shown on this connection.
         w.account.Login();
         w.account.SetVerificationCode("4711");
         w.account.ConfirmAgreement();
       },
       // The code follows the terms the login brings up on this connection.
       {login}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new client for each case, since a greeting already seen or a line already queued would
    // carry over into the next one.
    LobbyClient w;
    LikeFixtureClient(w);
    w.settings.registration_email = "bob@example.org";
    // Set by hand with no socket behind it. The account actions then queue for the greeting
    // instead of starting a connect, and what the greeting releases can be read from the
    // connection's queue.
    w.lobbyState.connected = true;
    c.queue(w);
    const bool loginWasPending = w.account.LoginPending();
    w.HandleServerLine("TASSERVER 0.38 * 8201 0");
    EXPECT_TRUE(w.account.HandshakeSeen());
    EXPECT_EQ(w.connection.QueuedLines(), c.sent);
    EXPECT_FALSE(w.account.RegistrationPending());
    // A confirmation waits for the terms its login brings up.
    EXPECT_EQ(w.account.ConfirmationPending(), std::string(c.name) == "confirmation before login");
    // A login behind a registration or confirmation waits for a later greeting.
    EXPECT_EQ(w.account.LoginPending(), loginWasPending && c.sent.size() == 1 && c.sent[0] != login);
  }
}

// Each refusal is brought about by one missing thing at a time, and must leave neither a line sent
// nor a request pending that a later greeting would release.
TEST_F(ClientSessionTest, AccountActionsRefuseWhatTheyCannotSend) {
  client.settings.username = "";
  client.account.Login();
  client.account.Register();
  client.settings.username = "bob";
  // The name is back, so the password alone is now missing.
  SetPassword(client.settings, "");
  client.account.Register();
  client.lobbyState.loggedIn = true;
  client.lobbyState.loginName = "Bob";
  // The log names the account by the session's spelling, "Bob", and not by the "bob" in the
  // settings.
  client.account.Login();
  EXPECT_EQ(Logged(), (std::vector<std::string>{
                          "login blocked: username is empty", "registration blocked: username is empty",
                          "registration blocked: password is empty", "login ignored: already logged in as Bob"}));
  EXPECT_TRUE(Sent().empty());
  EXPECT_FALSE(client.account.LoginPending() || client.account.RegistrationPending() ||
               client.account.ConfirmationPending());
}

// Accepting a login ends all waiting account requests, clears the battles of an earlier session
// and takes over the name as the server writes it.
TEST_F(ClientSessionTest, AcceptedSetsUpTheSessionAndStoresTheServersSpelling) {
  // Three blank battles stand for an earlier session's list. Both the lobby state and the page's
  // list must be rid of them, and -1 means that no battle is selected.
  client.lobbyState.battles.resize(3);
  client.battleList.Assign(client.lobbyState.battles);
  // A registration waits for a greeting that has not come.
  client.lobbyState.connected = true;
  client.account.Register();
  ASSERT_TRUE(client.account.RegistrationPending());
  Feed({"ACCEPTED Bob"});
  EXPECT_TRUE(client.lobbyState.loggedIn);
  EXPECT_EQ(client.lobbyState.loginName, "Bob");
  EXPECT_EQ(client.settings.username, "Bob");
  EXPECT_FALSE(client.account.RegistrationPending() || client.account.ConfirmationPending());
  EXPECT_TRUE(client.lobbyState.battles.empty());
  EXPECT_EQ(client.battleList.selected, -1);
  // The exact lines and their order: the status, the join of main, then the request for the
  // channels.
  EXPECT_EQ(Sent(), (std::vector<std::string>{"MYSTATUS 0", "JOIN main", "CHANNELS"}));
  EXPECT_EQ(Page(), LobbyTab::Login);
  // Parses the file itself, so the name must have been written to disk and not just changed in
  // memory.
  const auto saved = nlohmann::json::parse(test::ReadFile(home.SettingsFile()));
  EXPECT_EQ(saved["username"], "Bob");

  // Without a name the stored user name stays the login name.
  client.lobbyState.loggedIn = false;
  // Still no greeting on this client, so the confirmation queues, and the bare ACCEPTED has
  // something to clear.
  client.account.ConfirmAgreement();
  ASSERT_TRUE(client.account.ConfirmationPending());
  Feed({"ACCEPTED"});
  EXPECT_EQ(client.lobbyState.loginName, "Bob");
  EXPECT_FALSE(client.account.ConfirmationPending());
}

// A denial ends the login and the waiting confirmation, and its reason goes to the log.
TEST_F(ClientSessionTest, DeniedLogsTheReasonAndKeepsTheConnection) {
  struct Case {
    const char* line;
    const char* logged;
  };
  // The reason is whatever follows the command word. With nothing there, or just a blank, a fixed
  // text takes its place.
  for (const Case c : {Case{"DENIED Bad username or password", "login/confirmation denied: Bad username or password"},
                       Case{"DENIED", "login/confirmation denied: server denied request"},
                       Case{"DENIED ", "login/confirmation denied: server denied request"}}) {
    // The confirmation waits for a greeting that has not come.
    client.lobbyState.connected = true;
    // Set in every round, so that the denial has a login to undo.
    client.lobbyState.loggedIn = true;
    client.account.ConfirmAgreement();
    ASSERT_TRUE(client.account.ConfirmationPending());
    Feed({c.line});
    EXPECT_FALSE(client.lobbyState.loggedIn);
    EXPECT_FALSE(client.account.ConfirmationPending());
    EXPECT_EQ(Logged().back(), c.logged);
  }
  client.lobbyState.loggedIn = true;
  // Command words are matched with their case: none of these three is read, so the login set above
  // stays and the log does not grow.
  Feed({"denied whatever", "accepted bob", "Accepted bob"});
  EXPECT_TRUE(client.lobbyState.loggedIn);
  // Three cases with two entries each, one for the queued confirmation and one for the denial.
  EXPECT_EQ(Logged().size(), 6u) << "each case's queued confirmation and denial, nothing for the lower-case lines";
  EXPECT_TRUE(Sent().empty());
}

// Walks through a whole registration: queue, greeting, acceptance, terms, code. Each answer from
// the server leads to the next step or tells the user what to do.
TEST_F(ClientSessionTest, RegistrationAndAgreementGuideTheUser) {
  client.lobbyState.connected = true;
  client.account.Register();
  Feed({"TASSERVER 0.38 * 8201 0", "REGISTRATIONACCEPTED", "AGREEMENT Terms line one", "AGREEMENT Terms line two",
        "AGREEMENTEND"});
  // The greeting releases REGISTER, and its acceptance brings on the LOGIN without another call.
  // No e-mail address is set, so REGISTER ends after the digest.
  EXPECT_EQ(Sent(),
            (std::vector<std::string>{"REGISTER bob " + PasswordDigest("hunter2"), LoginLine("bob", "hunter2")}));
  // Each AGREEMENT line logs the same advice, so two lines of terms give two equal entries before
  // the one for AGREEMENTEND.
  EXPECT_EQ(Logged(),
            (std::vector<std::string>{
                "registration queued until server handshake",
                "registration accepted: check your email for the verification code, then enter it and press Confirm "
                "Code",
                "server agreement received; wait for AGREEMENTEND, then press Confirm Code",
                "server agreement received; wait for AGREEMENTEND, then press Confirm Code",
                "server agreement complete: enter the email verification code and press Confirm Code"}));
  client.account.SetVerificationCode("123456");
  client.account.ConfirmAgreement();
  EXPECT_EQ(Sent().back(), "CONFIRMAGREEMENT 123456");
  EXPECT_TRUE(Notes().empty());
}

// Every refusal raises exactly one notification; the wording of the reason decides which of the
// two kinds it is.
TEST_F(ClientSessionTest, ARefusedRegistrationRaisesOneNotificationWithItsReason) {
  struct Case {
    const char* line;
    const char* reason;
    bool emailMissing;
  };
  // The reason must say that an address is needed, in any letter case. "email is invalid" mentions
  // one but does not ask for it, so it gets the general notification. A bare command gets a fixed
  // reason.
  for (const Case c : {Case{"REGISTRATIONDENIED Email address required", "Email address required", true},
                       Case{"REGISTRATIONDENIED You must give an EMAIL", "You must give an EMAIL", true},
                       Case{"REGISTRATIONDENIED Name taken", "Name taken", false},
                       Case{"REGISTRATIONDENIED email is invalid", "email is invalid", false},
                       Case{"REGISTRATIONDENIED", "server refused registration", false}}) {
    // Emptied each round, so that the count of one below belongs to this case alone.
    notes.clear();
    // The registration waits for a greeting that has not come.
    client.lobbyState.connected = true;
    // The denial clears the pending registration, so every case has to queue a new one.
    client.account.Register();
    ASSERT_TRUE(client.account.RegistrationPending());
    Feed({c.line});
    EXPECT_FALSE(client.account.RegistrationPending());
    EXPECT_EQ(Logged().back(), std::string("registration denied: ") + c.reason);
    // A missing e-mail address has its own notification, and no second one.
    ASSERT_EQ(Notes().size(), 1u) << c.line;
    EXPECT_EQ(Notes()[0].level, 3);
    if (c.emailMissing) {
      EXPECT_EQ(Notes()[0].title, "Email required");
      EXPECT_EQ(Notes()[0].text, "This lobby server requires an email address to register.");
      EXPECT_EQ(Notes()[0].milliseconds, 7000);
    } else {
      EXPECT_EQ(Notes()[0].title, "Registration denied") << c.line;
      EXPECT_EQ(Notes()[0].text, c.reason) << c.line;
    }
  }
}

// A refusal of the rank request as such switches ranks off and turns the unknown rank, -1, into 0
// wherever it is kept.
TEST_F(ClientSessionTest, ARefusedGetUserInfoMeansTheServerHasNoRanks) {
  struct Case {
    const char* line;
    bool unsupported;
  };
  // Two things must come together: the answer names GETUSERINFO, in any letter case, and refuses
  // the command itself. "no such user" concerns one account and a refused LOGIN another command,
  // so neither counts.
  for (const Case c :
       {Case{"FAILED GETUSERINFO: permission denied", true}, Case{"FAILED getuserinfo unsupported by Quillmere", true},
        Case{"FAILED GetUserInfo Not Authorized", true}, Case{"FAILED LOGIN permission denied", false},
        Case{"FAILED GETUSERINFO: no such user", false}, Case{"FAILED", false}}) {
    LobbyClient w;
    // Alice's rank is unknown and carol's is known, so the change to 0 must reach the first and
    // spare the second.
    w.lobbyState.UpsertUser(LobbyUser{"alice", "", false, false, -1});
    w.lobbyState.UpsertUser(LobbyUser{"carol", "", false, false, 5});
    BattleMember member;
    member.name = "alice";
    w.lobbyState.battleMembers.push_back(member);
    // The room remembers members apart from the current member list, so a rank has three places to
    // be corrected: the user, the member and this copy.
    w.room.RememberMember("alice", member);
    w.HandleServerLine(c.line);
    EXPECT_EQ(w.account.RanksUnsupported(), c.unsupported) << c.line;
    const int expected = c.unsupported ? 0 : -1;
    EXPECT_EQ(w.lobbyState.users[0].rank, expected);
    EXPECT_EQ(w.lobbyState.users[1].rank, 5);
    EXPECT_EQ(w.lobbyState.battleMembers[0].rank, expected);
    EXPECT_EQ(w.room.LastMemberByUser().at("alice").rank, expected);
    if (c.unsupported) {
      EXPECT_EQ(w.lobbyState.protocolLog.back().text,
                "Quillmere does not expose user ranks; showing its default rank 0");
      // Users announced later get rank 0 and are not asked: the answer
      // would bring nothing, and thousands of requests pass the server's
      // flood limit.
      w.HandleServerLine("ADDUSER dave DE 0 1");
      EXPECT_EQ(w.lobbyState.FindUser("dave")->rank, 0);
      EXPECT_TRUE(w.connection.QueuedLines().empty());
    }
  }
}

// ---------------------------------------------------------------------------
// Users and channels

TEST_F(ClientSessionTest, DistinctAccountsWithTheSameNameKeyStayApart) {
  // "[AB]Foo" and "ABFoo" differ just in the brackets. Every line must reach the account with
  // exactly the name it gives, and never the other.
  LogIn();
  // Status word 1 sets the in-game bit and 2 the away bit, so a status given to the wrong account
  // would show. USERINFO then gives a rank to ABFoo alone.
  Feed({"ADDUSER [AB]Foo DE 0 11", "ADDUSER ABFoo US 0 12", "CLIENTSTATUS [AB]Foo 1", "CLIENTSTATUS ABFoo 2",
        "USERINFO ABFoo x y 6"});
  ASSERT_EQ(client.lobbyState.users.size(), 2u);
  const LobbyUser* tagged = client.lobbyState.FindUser("[AB]Foo");
  const LobbyUser* plain = client.lobbyState.FindUser("ABFoo");
  EXPECT_EQ(tagged->info, "DE 0 11");
  EXPECT_TRUE(tagged->inGame);
  EXPECT_FALSE(tagged->away);
  // The rank bits in status word 1 are zero, which counts as a known rank of 0 and replaces the
  // unknown one.
  EXPECT_EQ(tagged->rank, 0);
  EXPECT_EQ(plain->info, "US 0 12");
  EXPECT_TRUE(plain->away);
  EXPECT_EQ(plain->rank, 6);
  EXPECT_EQ(SentSinceLogin(), (std::vector<std::string>{"GETUSERINFO [AB]Foo", "GETUSERINFO ABFoo"}));
  // Removal goes by the exact name too, so the account with the brackets must stay.
  Feed({"REMOVEUSER ABFoo"});
  ASSERT_EQ(client.lobbyState.users.size(), 1u);
  EXPECT_EQ(client.lobbyState.users[0].name, "[AB]Foo");
}

TEST_F(ClientSessionTest, AddUserStoresTheInfoAndAsksForTheRankOncePerConnection) {
  // Connect is called further down and really opens a socket, so the address must be on this
  // machine.
  client.settings.server_host = "127.0.0.1";
  client.settings.server_port = test::UnusedLoopbackPort();
  // Alice is announced twice, which gives one entry and one request. The first line has no info
  // and the second fills it in.
  Feed({"ADDUSER alice", "ADDUSER alice DE 0 7 Marvolund", "ADDUSER bob2 FR"});
  EXPECT_EQ(client.lobbyState.users.size(), 2u);
  EXPECT_EQ(client.lobbyState.FindUser("alice")->info, "DE 0 7 Marvolund");
  EXPECT_EQ(client.lobbyState.FindUser("alice")->rank, -1);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"GETUSERINFO alice", "GETUSERINFO bob2"}));
  // A later announcement without info must not wipe the info already stored.
  Feed({"USERINFO alice a b 4", "ADDUSER alice"});
  EXPECT_EQ(client.lobbyState.FindUser("alice")->rank, 4);  // never lowered by a later ADDUSER
  EXPECT_EQ(client.lobbyState.FindUser("alice")->info, "DE 0 7 Marvolund");

  client.account.Connect();  // a new connection asks again
  // The set of names already asked about belongs to one connection. If it outlived the connect,
  // alice would not be asked about again.
  EXPECT_TRUE(client.account.UserInfoRequested().empty());
  Feed({"ADDUSER alice"});
  EXPECT_EQ(Sent(), std::vector<std::string>{"GETUSERINFO alice"});
  // Ends the connect started above before the fixture is taken down.
  client.connection.Disconnect();
}

// The rank requests of a login burst wait for room under the flood limit;
// once the server refuses one, those still waiting go unsent.
TEST_F(ClientSessionTest, RankRequestsWaitingWhenTheServerRefusesOneAreDropped) {
  // Feeds the refusal while two rank requests and a chat line share one queue; just the requests
  // may disappear from it.
  client.settings.server_host = "127.0.0.1";
  client.settings.server_port = test::UnusedLoopbackPort();
  Feed({"ADDUSER alice", "ADDUSER bob2"});
  // Queued behind the rank requests, so dropping those must pick them out and not simply empty the
  // queue.
  client.connection.SendLine("SAY main typed");
  EXPECT_EQ(client.connection.QueuedLines(),
            (std::vector<std::string>{"GETUSERINFO alice", "GETUSERINFO bob2", "SAY main typed"}));
  Feed({"FAILED GETUSERINFO: permission denied"});
  // Pumping after the refusal must not bring the dropped requests back either.
  client.Pump(0.0);
  EXPECT_EQ(client.connection.QueuedLines(), std::vector<std::string>{"SAY main typed"});
  client.connection.Disconnect();
}

// Bit 0 of the status word is in game, bit 1 is away and bits 2 to 4 are the rank, 0 to 7.
TEST_F(ClientSessionTest, ClientStatusDecodesTheWord) {
  struct Case {
    const char* word;
    bool inGame;
    bool away;
    int rank;
  };
  // 12 is binary 01100: neither flag, rank 3. 29 is 11101: in game, not away, rank 7. A word that
  // is no number counts as 0, and -1 has all bits set, which gives both flags and rank 7.
  for (const Case c : {Case{"12", false, false, 3}, Case{"3", true, true, 0}, Case{"29", true, false, 7},
                       Case{"zz", false, false, 0}, Case{"-1", true, true, 7}}) {
    // Every case starts from both flags set and rank 5. No case expects rank 5, so a word that was
    // not applied cannot pass.
    client.lobbyState.UpsertUser(LobbyUser{"alice", "DE", true, true, 5});
    BattleMember member;
    member.name = "alice";
    member.rank = 5;
    client.lobbyState.battleMembers = {member};
    client.room.RememberMember("alice", member);
    Feed({std::string("CLIENTSTATUS alice ") + c.word});
    const LobbyUser* alice = client.lobbyState.FindUser("alice");
    EXPECT_EQ(alice->inGame, c.inGame) << c.word;
    EXPECT_EQ(alice->away, c.away) << c.word;
    EXPECT_EQ(alice->rank, c.rank) << c.word;
    // The status word says nothing about the info, so it must stay.
    EXPECT_EQ(alice->info, "DE");
    EXPECT_EQ(client.lobbyState.battleMembers[0].rank, c.rank);
    EXPECT_EQ(client.room.LastMemberByUser().at("alice").rank, c.rank);
  }
}

// USERINFO and CLIENTSTATUS both carry a rank, but only the second may touch the flags.
TEST_F(ClientSessionTest, ARankAnswerChangesOnlyTheRank) {
  Feed({"ADDUSER alice DE", "CLIENTSTATUS alice 3"});
  BattleMember member;
  member.name = "alice";
  client.lobbyState.battleMembers = {member};
  client.room.RememberMember("alice", member);
  // A second remembered entry under another spelling. Names are compared exactly, so it keeps its
  // unknown rank, -1.
  client.room.RememberMember("Alice", member);
  Feed({"USERINFO alice x y 5"});
  const LobbyUser* alice = client.lobbyState.FindUser("alice");
  EXPECT_TRUE(alice->inGame);
  EXPECT_TRUE(alice->away);
  EXPECT_EQ(alice->info, "DE");
  EXPECT_EQ(alice->rank, 5);
  EXPECT_EQ(client.lobbyState.battleMembers[0].rank, 5);
  EXPECT_EQ(client.room.LastMemberByUser().at("alice").rank, 5);
  EXPECT_EQ(client.room.LastMemberByUser().at("Alice").rank, -1);

  // A negative rank, a word in place of a number and a missing field each leave the 5 learned
  // before.
  for (const char* ignored : {"USERINFO alice x y -1", "USERINFO alice x y five", "USERINFO alice x y"}) {
    Feed({ignored});
    EXPECT_EQ(client.lobbyState.FindUser("alice")->rank, 5) << ignored;
  }
  // An answer for a user who is gone brings nobody back.
  Feed({"REMOVEUSER alice", "USERINFO alice x y 2"});
  EXPECT_TRUE(client.lobbyState.users.empty());
}

TEST_F(ClientSessionTest, ChannelsAndTheirMembers) {
  // With no channel on screen, the first one joined becomes the current one; those that follow do
  // not take its place.
  client.lobbyState.currentChannel = "";
  // Each channel is listed once, in the order of its first mention: main comes from JOIN and is
  // skipped in CHANNELS. A CHANNELS line without names adds and removes nothing.
  Feed({"JOIN main", "CHANNEL dev", "CHANNELS newbies main help", "CHANNELS"});
  EXPECT_EQ(client.lobbyState.currentChannel, "main");
  std::vector<std::string> names;
  for (const auto& c : client.lobbyState.channels) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"main", "dev", "newbies", "help"}));

  // A member list may come in several lines in a row; a new list replaces it.
  Feed({"CLIENTS main alice bob", "CLIENTS main carol bob", "JOINED main dave", "LEFT main bob", "LEFT nowhere bob"});
  // Worked through: the two lists in a row give alice, bob and carol, with bob once. Dave joins
  // and bob leaves, so alice, carol and dave remain, in that order.
  EXPECT_EQ(client.lobbyState.FindChannel("main")->members, (std::vector<std::string>{"alice", "carol", "dave"}));
  // Leaving an unknown channel does not create it, whereas the JOINED further down does create
  // "fresh".
  EXPECT_EQ(client.lobbyState.FindChannel("nowhere"), nullptr);
  // The chat line between ends the run of CLIENTS lines, so the next one starts a new list and
  // erin alone is left.
  Feed({"SAID main alice hi", "CLIENTS main erin"});
  EXPECT_EQ(client.lobbyState.FindChannel("main")->members, std::vector<std::string>{"erin"});
  Feed({"JOINED fresh frank"});
  EXPECT_EQ(client.lobbyState.FindChannel("fresh")->members, std::vector<std::string>{"frank"});
  EXPECT_EQ(client.lobbyState.currentChannel, "main");
  EXPECT_TRUE(Sent().empty());
}

// ---------------------------------------------------------------------------
// Chat, private messages and rings

TEST_F(ClientSessionTest, ChannelAndBattleChatIsRecordedWithTheTextAfterTheWords) {
  // In room 12: a room's chat is heard only in a room.
  EnterRoom();
  // Counted after entering the room, so the checks do not depend on what entering may have
  // written.
  const size_t before = client.chat.Messages().size();
  const size_t roomBefore = client.lobbyState.FindOrAddChannel("battle").messages.size();
  // Covers the four chat commands and the room's own channel. The text is kept as sent, with the
  // two blanks in "hello  there", and the EX forms get "* " in front.
  Feed({"SAID main alice hello  there", "SAIDEX main alice waves", "SAIDBATTLE carol gl hf", "SAIDBATTLEEX carol grins",
        "JOIN __battle__12", "SAID __battle__12 autohost Map changed"});
  struct Expected {
    const char* channel;
    const char* author;
    const char* text;
  };
  const std::vector<Expected> expected = {{"main", "alice", "hello  there"},
                                          {"main", "alice", "* waves"},
                                          {"battle", "carol", "gl hf"},
                                          {"battle", "carol", "* grins"},
                                          {"__battle__12", "autohost", "Map changed"}};
  ASSERT_EQ(client.chat.Messages().size(), before + expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // Indexed from the count taken before, so the order of the messages is checked along with
    // their content.
    const auto& message = client.chat.Messages()[before + i];
    EXPECT_EQ(message.channel, expected[i].channel);
    EXPECT_EQ(message.author, expected[i].author);
    EXPECT_EQ(message.text, expected[i].text);
    EXPECT_FALSE(message.fromServer);
    EXPECT_TRUE(std::regex_match(std::string(message.time), std::regex(R"(\d\d:\d\d:\d\d)")));
  }
  // The plain line and the EX line each count as one unread message.
  EXPECT_EQ(client.lobbyState.FindChannel("main")->unread, 2);
  // The battle channel's line is also the room's (and only once in the chat list).
  const LobbyChannel* room = client.lobbyState.FindChannel("battle");
  // Three more than before: the two battle lines and a copy of the autohost's. The chat list grew
  // by five and not six, so that copy was not entered there again.
  ASSERT_EQ(room->messages.size(), roomBefore + 3);
  EXPECT_EQ(room->messages[roomBefore + 2].author, "autohost");
  EXPECT_EQ(room->messages[roomBefore + 2].text, "Map changed");
  EXPECT_EQ(client.lobbyState.FindChannel("__battle__12")->messages.size(), 1u);
  EXPECT_TRUE(SentSinceLogin().empty());
  EXPECT_TRUE(Notes().empty());
}

// A server may name any channel: a line to one the user is not in (nor asked
// to join, nor has on screen, nor is the joined room's) makes no conversation
// and no line of the chat list, and the Log page names the channel once.
TEST_F(ClientSessionTest, ALineToAChannelTheUserIsNotInMakesNoConversation) {
  // Sets up each reason for keeping a line: a channel joined, one asked for, one on screen and the
  // joined room's own, with channels beside them that have none.
  EnterRoom();
  // Choosing two targets in turn leaves "asked" as one the user turned to earlier and "main" as
  // the one on screen.
  client.chat.SelectTarget("asked");
  client.chat.SelectTarget("main");
  const size_t before = client.chat.Messages().size();
  Feed({"JOIN dev", "CHANNELS listed", "SAID dev alice joined", "SAID listed alice only listed",
        "SAID nowhere alice invented", "SAID nowhere alice again", "SAIDEX nowhere alice waves",
        "SAID main alice on screen", "SAID asked alice asked for", "SAID __battle__12 Host the room",
        "SAID __battle__9 Host another room"});
  struct Case {
    const char* channel;
    size_t lines;
  };
  // "listed" is the case to watch: it exists because CHANNELS named it, but being named is not
  // being in it, so it keeps no lines.
  for (const Case c : {Case{"dev", 1}, Case{"listed", 0}, Case{"main", 1}, Case{"asked", 1}, Case{"__battle__12", 1}}) {
    const LobbyChannel* channel = client.lobbyState.FindChannel(c.channel);
    ASSERT_NE(channel, nullptr) << c.channel;
    EXPECT_EQ(channel->messages.size(), c.lines) << c.channel;
  }
  EXPECT_EQ(client.lobbyState.FindChannel("nowhere"), nullptr);
  EXPECT_EQ(client.lobbyState.FindChannel("__battle__9"), nullptr);
  // Four lines are kept, one each for dev, main, asked and room 12; the refused ones must not
  // reach the chat list either.
  EXPECT_EQ(client.chat.Messages().size() - before, 4u);
  const std::vector<std::string> logged = Logged();
  // Three lines went to "nowhere", but the log may name it just once, or a server could fill the
  // log this way.
  for (const std::string name : {"listed", "nowhere", "__battle__9"}) {
    const std::string said = "lines to #" + name + ", which this client is not in, are not kept";
    EXPECT_EQ(std::count(logged.begin(), logged.end(), said), 1) << name;
  }
}

// A server names at most kMaxChannels channels; the Log page says so once.
// A channel it puts the player in, or answers the player's join of, counts
// beside them, up to kMaxJoinedChannels more.
TEST_F(ClientSessionTest, AServerNamesAtMostTheChannelCap) {
  LogIn();
  std::string channels = "CHANNELS";
  // Fifty names more than the cap, all in one line.
  for (size_t i = 0; i < kMaxChannels + 50; ++i) channels += " c" + std::to_string(i);
  Feed({channels, "JOIN late", "CLIENTS later alice", "SAID late alice hi", "JOINFAILED asked no entry"});
  // The two beyond the cap are "late", which the server joined the player to, and "asked", whose
  // join it answered. The member list for "later" belongs to neither kind, so that channel is not
  // made.
  EXPECT_EQ(client.lobbyState.channels.size(), kMaxChannels + 2);
  ASSERT_NE(client.lobbyState.FindChannel("late"), nullptr);
  EXPECT_TRUE(client.lobbyState.FindChannel("late")->joined);
  EXPECT_EQ(client.lobbyState.FindChannel("late")->messages.size(), 1u);
  EXPECT_NE(client.lobbyState.FindChannel("asked"), nullptr);
  EXPECT_EQ(client.lobbyState.FindChannel("later"), nullptr);
  std::vector<std::string> logged = Logged();
  EXPECT_EQ(
      std::count(logged.begin(), logged.end(),
                 "the server names more than " + std::to_string(kMaxChannels) + " channels; the others are not listed"),
      1);
  // The bound holds for the channels the player is put in too.
  std::vector<std::string> joins;
  // "late" and "asked" already use two of the extra places, so kMaxJoinedChannels - 2 of these
  // fit. The other twelve are turned away with a single log line.
  for (size_t i = 0; i < kMaxJoinedChannels + 10; ++i) joins.push_back("JOIN forced" + std::to_string(i));
  Feed(joins);
  EXPECT_EQ(client.lobbyState.channels.size(), kMaxChannels + kMaxJoinedChannels);
  logged = Logged();
  EXPECT_EQ(std::count_if(
                logged.begin(), logged.end(),
                [](const std::string& line) { return line.rfind("the server puts this client in more than", 0) == 0; }),
            1);
}

// One window of two seconds is shared by RING commands and by chat lines that mention the user
// together with a ring word, whoever sends them.
TEST_F(ClientSessionTest, RingsAreLimitedToOneNotificationInTwoSeconds) {
  // In a room, which hears the room lines.
  EnterRoom();
  struct Step {
    double at;
    const char* line;
    bool notified;
  };
  // A dropped ring does not start the window anew: 100.0 notifies, 101.5 is dropped and 102.5
  // still notifies, 2.5 s after the last one shown. Likewise 106.0 falls in the window opened at
  // 105.0, and the same line passes at 108.5. Names and ring words match in any letter case.
  const std::vector<Step> steps = {
      {100.0, "RING alice", true},
      {101.5, "RING alice", false},  // dropped, not delayed
      {102.0, "RING Bob", false},    // the own name
      {102.5, "RING carol", true},
      {103.0, "SAID main alice ring bob!", false},  // a mention inside the window
      {105.0, "SAID main alice hey bob, ring", true},
      {106.0, "SAIDBATTLE dave RING BOB", false},
      {107.0, "SAID main alice bob ring!", false},   // "ring!" is not a ring word
      {107.5, "SAID main Bob ring Bob", false},      // the own message
      {108.0, "SAIDPRIVATE alice ring bob", false},  // private messages have their own notification
      {108.5, "SAIDBATTLE dave RING BOB", true},
  };
  size_t rings = 0;
  for (const Step& s : steps) {
    // The clock must be moved before the line is fed, because the window is measured at the time
    // the line is handled.
    now = s.at;
    const size_t before = Notes().size();
    Feed({s.line});
    // The title is checked as well as the count, since the private message at 108.0 may raise a
    // notification of another kind.
    const bool ring = Notes().size() > before && Notes().back().title == "Ring";
    EXPECT_EQ(ring, s.notified) << s.line << " at " << s.at;
    rings += ring;
  }
  EXPECT_EQ(rings, 4u);
  EXPECT_TRUE(LoggedLine("ring notification from alice"));
  EXPECT_TRUE(LoggedLine("ring notification from carol"));
  EXPECT_TRUE(LoggedLine("ring notification from alice: hey bob, ring"));
  EXPECT_TRUE(LoggedLine("ring notification from dave: RING BOB"));
  for (const auto& n : Notes()) {
    if (n.title == "Ring") {
      EXPECT_EQ(n.milliseconds, 7000);
    }
  }
}

// A bare RING and a mention in chat have different texts, and the chat text is shortened to 96
// characters.
TEST_F(ClientSessionTest, TheRingNotificationTexts) {
  LogIn("Bob");
  Feed({"RING alice"});
  EXPECT_EQ(Notes().back().text, "alice rang you");
  // Past the two-second window; otherwise the second ring would be dropped and the text below
  // never shown.
  now += 3;
  // "ring bob " has 9 characters and 120 follow, so 129 are cut to 96: the 9 and 87 of the y's.
  // The name in front is not counted in the 96.
  const std::string text = "ring bob " + std::string(120, 'y');
  Feed({"SAID main carol " + text});
  EXPECT_EQ(Notes().back().text, "carol: " + text.substr(0, 96));
  EXPECT_EQ(Logged().back(), "ring notification from carol: " + text.substr(0, 96));
}

// ---------------------------------------------------------------------------
// The event pump and the connection status

TEST_F(ClientSessionTest, SentLinesAreLoggedWithTheirSecretsMasked) {
  // Masking is tested directly, without a client. The settings given here supply the fields that a
  // line lacks.
  Settings s;
  s.username = "fallback";
  s.registration_email = "me@example.org";
  struct Case {
    std::string line;
    std::string logged;
  };
  const std::string digest = PasswordDigest("hunter2");
  // A LOGIN without a password word is shown with the name from the settings, and a REGISTER
  // without an address with the settings' address. A CONFIRMAGREEMENT or JOINBATTLE without its
  // last word holds no secret and stays as it is.
  for (const Case& c :
       std::vector<Case>{{LoginLine("bob", "hunter2"), "> LOGIN bob ******** 0 *"},
                         {"LOGIN onlyname", "> LOGIN fallback ******** 0 *"},
                         {"REGISTER bob " + digest + " bob@example.org", "> REGISTER bob ******** bob@example.org"},
                         {"REGISTER bob " + digest, "> REGISTER bob ******** me@example.org"},
                         {"CONFIRMAGREEMENT 123456", "> CONFIRMAGREEMENT ********"},
                         {"CONFIRMAGREEMENT", "> CONFIRMAGREEMENT"},
                         {"JOINBATTLE 12 * 0badc0de", "> JOINBATTLE 12 * ********"},
                         {"JOINBATTLE 12 *", "> JOINBATTLE 12 *"},
                         {"PING", "> PING"},
                         {"SAY main hi", "> SAY main hi"}}) {
    EXPECT_EQ(MaskSentLine(c.line, s), c.logged) << c.line;
  }
}

// Sent and received lines are masked by two different functions; the table's direction picks the
// one to test.
TEST_F(ClientSessionTest, EverySecretOfTheTableIsMaskedInTheLogWhicheverWayItGoes) {
  Settings s;
  s.username = "fallback";
  for (const test::SecretLine& c : test::SecretLines()) {
    SCOPED_TRACE(c.name + ": " + c.line);
    const std::string shown = c.direction == LineDirection::Sent ? MaskSentLine(c.line, s) : MaskReceivedLine(c.line);
    EXPECT_EQ(shown, c.shown);
    // Searched for on its own as well, so an expected text in the table that itself held the
    // secret would not pass unnoticed.
    for (const std::string& secret : c.secrets) EXPECT_EQ(shown.find(secret), std::string::npos) << secret;
  }
}

// The end of one session can be reported twice. Both reports are logged, but the second must
// neither push the reconnect back nor count as another attempt.
TEST_F(ClientSessionTest, ADroppedLoggedInSessionSchedulesOneReconnectAndRejoin) {
  client.lobbyState.connected = client.lobbyState.loggedIn = true;
  client.room.Enter(7);
  client.autohost.AwaitReconnectAnswer(false, 5);
  client.room.SetStatusRequestPending(true);
  client.room.SetEditAwaitingHost(true);
  EXPECT_EQ(client.account.ConnectionStatusText(), "connected | logged in | room 7");
  // The first call ends the login and schedules the reconnect; the second finds that already done
  // and must leave it alone.
  client.HandleDisconnected("connection reset by peer");
  client.HandleDisconnected("network thread stopped");
  EXPECT_EQ(Logged(),
            (std::vector<std::string>{
                "DISCONNECTED connection reset by peer", "room state is stale; will rejoin room 7 after relogin",
                "DISCONNECTED network thread stopped", "room state is stale; will rejoin room 7 after relogin"}));
  // The disconnect line is marked as coming from the server and the note about the room as the
  // client's own.
  EXPECT_TRUE(client.lobbyState.protocolLog[0].fromServer);
  EXPECT_FALSE(client.lobbyState.protocolLog[1].fromServer);
  EXPECT_FALSE(client.autohost.ReconnectPending() || client.room.StatusRequestPending() ||
               client.room.EditAwaitingHost());
  EXPECT_EQ(client.autohost.ReconnectDeadline(), 0.0);
  EXPECT_TRUE(client.account.LoginPending());
  EXPECT_DOUBLE_EQ(client.account.ReconnectDue(), now + 2.0);
  // The room's number is kept on purpose: it tells the client which room to rejoin after the new
  // login.
  EXPECT_EQ(client.room.JoinedBattleId(), 7);
  EXPECT_EQ(client.account.ConnectionStatusText(), "reconnecting in 2s (attempt 1) | will rejoin room 7");
  // The countdown rounds up. With 1.5 s left it still says 2s, and after another 0.6 s, with 0.9 s
  // left, it says 1s.
  now += 0.5;
  EXPECT_EQ(client.account.ConnectionStatusText(), "reconnecting in 2s (attempt 1) | will rejoin room 7");
  now += 0.6;
  EXPECT_EQ(client.account.ConnectionStatusText(), "reconnecting in 1s (attempt 1) | will rejoin room 7");
  // A blocked action logs the status line as its reason, so the user sees the countdown there too.
  EXPECT_FALSE(client.account.RequireLoggedIn("leave battle"));
  EXPECT_EQ(Logged().back(), "leave battle blocked: reconnecting in 1s (attempt 1) | will rejoin room 7");
}

// Sets the state behind each wording by hand. The order of the steps counts, since the account and
// the room are reset before being filled again.
TEST_F(ClientSessionTest, TheStatusLine) {
  struct Case {
    bool connected, loggedIn, loginPending, rejoin;
    int joined, pending;
    const char* text;
  };
  // Restoring and joining both have a pending room; the rejoin flag decides which word is shown.
  for (const Case c : {Case{false, false, false, false, -1, -1, "disconnected"},
                       Case{true, false, true, false, -1, -1, "connected | waiting for login handshake"},
                       Case{true, false, false, false, -1, -1, "connected | not logged in"},
                       Case{true, true, false, false, -1, -1, "connected | logged in"},
                       Case{true, true, false, true, 3, 3, "connected | logged in | restoring room 3"},
                       Case{true, true, false, false, -1, 4, "connected | logged in | joining room 4"}}) {
    client.lobbyState.connected = c.connected;
    client.lobbyState.loggedIn = c.loggedIn;
    // Clears what the case before left pending, such as the queued login of the second one.
    client.account.Reset();
    if (c.loginPending) client.account.Login();  // waits for the greeting
    ASSERT_EQ(client.account.LoginPending(), c.loginPending);
    client.room.Reset();
    if (c.joined >= 0) client.room.Enter(c.joined);
    client.room.SetRejoinPending(c.rejoin);
    client.room.SetPendingBattleId(c.pending);
    EXPECT_EQ(client.account.ConnectionStatusText(), c.text);
    // Both flags are needed: a connection without a login is refused too.
    EXPECT_EQ(client.account.RequireLoggedIn("x"), c.connected && c.loggedIn);
  }
}

// A user name that is no single printable word (control bytes, broken UTF-8,
// C1 controls) is never echoed back to the server.
TEST_F(ClientSessionTest, NamesThatCannotBeSentBackAreNotAskedAbout) {
  // Only "good" may appear in a request. The others hold an escape sequence, a stray byte 0xFF, a
  // C1 control written as UTF-8 and a zero byte.
  LogIn();
  // The last line is built with an explicit length, because a string made from the plain literal
  // would end at its zero byte.
  Feed({"ADDUSER good DE 0 1", "ADDUSER bad\x1b[2J DE 0 2", "ADDUSER broken\xff DE 0 3", "ADDUSER c1\xc2\x9b DE 0 4",
        std::string("ADDUSER nul\0x DE 0 5", 19)});
  EXPECT_EQ(SentSinceLogin(), std::vector<std::string>{"GETUSERINFO good"});
  // The name is refused just for sending; the user list keeps it as received.
  EXPECT_NE(client.lobbyState.FindUser("broken\xff"), nullptr);  // still listed
}

// Control bytes and broken UTF-8 become \x and two hex digits, so a server cannot steer the
// terminal that prints the log. The tab is left as it is.
TEST_F(ClientSessionTest, ServerTextIsLoggedWithItsControlBytesEscaped) {
  client.AppendLog("< SAID main x \x1b]0;owned\x07 bad\xff tab\tkept", true);
  const std::string shown = "< SAID main x \\x1B]0;owned\\x07 bad\\xFF tab\tkept";
  EXPECT_TRUE(LoggedLine(shown));
  // `printed` collects the lines as they are put out; they must carry the same escaped text as the
  // log on the page.
  ASSERT_FALSE(printed.empty());
  EXPECT_EQ(printed.back(), shown);
}

// A text of several lines (a sync's verdict) is logged a line at a time, not
// as one line with its breaks escaped.
TEST_F(ClientSessionTest, TheLinesOfAVerdictAreLoggedOneByOne) {
  const size_t before = client.lobbyState.protocolLog.size();
  // The empty line in the middle and the break at the end make no entries, so three lines result.
  // Escaping still applies within each of them.
  client.AppendLog("sync failed\nmap: not found\x1b[2J\n\ngame Delta arrived\n", false);
  const std::vector<std::string> lines = {"sync failed", "map: not found\\x1B[2J", "game Delta arrived"};
  ASSERT_EQ(client.lobbyState.protocolLog.size(), before + lines.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(client.lobbyState.protocolLog[before + i].text, lines[i]);
  // At least three lines must be there before `end() - 3` may be formed.
  ASSERT_GE(printed.size(), lines.size());
  EXPECT_EQ(std::vector<std::string>(printed.end() - 3, printed.end()), lines);
}

// An overlong server line is cut and says so, in the log file too.
TEST_F(ClientSessionTest, AnOverlongServerLineIsLoggedCut) {
  // 18 bytes of command, channel and name, then 1,048,576 of text.
  client.AppendLog("< SAID main alice " + std::string(1 << 20, 'w'), true);
  const std::string cut(client.lobbyState.protocolLog.back().text);
  // The limit covers the note about the cut as well, not just the text kept in front of it.
  EXPECT_LE(cut.size(), palvestrine::kChatLineBytes);
  EXPECT_EQ(cut.substr(0, 18), "< SAID main alice ");
  // The length given is that of the line before the cut: 1,048,576 + 18 = 1,048,594 bytes.
  EXPECT_TRUE(cut.ends_with(" ... [line cut: it was " + std::to_string((1 << 20) + 18) + " bytes long]")) << cut;
  EXPECT_EQ(printed.back(), cut);
}

// ---------------------------------------------------------------------------
// Field bounds

namespace {

// The Log page's lines that say a bound was passed.
size_t BoundNotes(const LobbyState& state, const std::string& words) {
  size_t n = 0;
  for (size_t i = 0; i < state.protocolLog.size(); ++i) n += state.protocolLog[i].text.find(words) != std::string::npos;
  return n;
}

}  // namespace

// Every word that names, in every command that names one: at the bound the
// line is read, one byte past it (and at a megabyte) it is not, changes
// nothing, is sent back in nothing, and is said once a login a command.
TEST_F(ClientSessionTest, ALineNamingSomethingPastTheBoundIsNotRead) {
  ListRoom();
  Feed(test::EnterRoomLines());
  Feed({"JOIN main"});
  // `at` is as long as a name may be, `past` is one byte longer, and `huge` is a megabyte.
  const std::string at(kMaxNameBytes, 'a');
  const std::string past = at + "b";
  const std::string huge(1 << 20, 'c');
  const std::vector<std::function<std::string(const std::string&)>> lines = {
      [](const std::string& n) { return "ADDUSER " + n + " DE 0 1"; },
      [](const std::string& n) { return "CLIENTSTATUS " + n + " 4"; },
      [](const std::string& n) { return "JOINED main " + n; },
      [](const std::string& n) { return "CLIENTS main alice " + n; },
      [](const std::string& n) { return "SAID main " + n + " hello"; },
      [](const std::string& n) { return "SAIDPRIVATE " + n + " hello"; },
      [](const std::string& n) { return "JOIN " + n; },
      [](const std::string& n) { return "JOINEDBATTLE 12 " + n; },
      [](const std::string& n) { return "CLIENTBATTLESTATUS " + n + " 0 0"; },
      [](const std::string& n) { return test::OpenedLine(40, n); },
  };
  for (const auto& line : lines) {
    for (const std::string* name : {&past, &huge}) {
      // The sizes are taken anew before each line, so the check does not depend on how full the
      // lists were at the start.
      const size_t users = client.lobbyState.users.size();
      const size_t channels = client.lobbyState.channels.size();
      const size_t battles = client.lobbyState.battles.size();
      const size_t members = client.lobbyState.battleMembers.size();
      const size_t sent = Sent().size();
      Feed({line(*name)});
      EXPECT_EQ(client.lobbyState.users.size(), users) << line("N");
      EXPECT_EQ(client.lobbyState.channels.size(), channels) << line("N");
      EXPECT_EQ(client.lobbyState.battles.size(), battles) << line("N");
      EXPECT_EQ(client.lobbyState.battleMembers.size(), members) << line("N");
      // The messages show the command with "N" in place of the name, because the real one can be a
      // megabyte long.
      EXPECT_EQ(client.lobbyState.FindChannel("main")->members.Contains(*name), false) << line("N");
      EXPECT_EQ(Sent().size(), sent) << line("N");
    }
    const std::string command = line("N").substr(0, line("N").find(' '));
    // Two overlong lines of each command were fed, yet one note is expected. " line" after the
    // command keeps SAID apart from SAIDPRIVATE in the search.
    EXPECT_EQ(BoundNotes(client.lobbyState, "a " + command + " line names something by a word of"), 1u) << command;
  }
  // At the bound every one of them is read.
  Feed({lines[0](at), lines[2](at), lines[4](at), lines[9](at)});
  // The same kinds of line with a name one byte shorter must all take effect, which shows that the
  // bound itself is still allowed.
  EXPECT_NE(client.lobbyState.FindUser(at), nullptr);
  EXPECT_TRUE(client.lobbyState.FindChannel("main")->members.Contains(at));
  EXPECT_EQ(client.lobbyState.FindChannel("main")->messages.back().author, at);
  EXPECT_NE(client.lobbyState.FindBattle(40), nullptr);
}

// A battle's texts: a title past the bound is cut, a map, game or engine
// past it keeps the battle (or its update) out; script tags past theirs are
// not kept. Each said once a login.
TEST_F(ClientSessionTest, ABattlesTextsAndTagsPastTheirBounds) {
  // Battle 12, the room entered here, later takes the script tags; battles 41 to 44 each have one
  // text that is too long.
  ListRoom();
  Feed(test::EnterRoomLines());
  // One byte past the bound, so the cut title differs from it by that byte alone.
  const std::string longText(kMaxBattleTextBytes + 1, 't');
  // 41 has the long title, 42 the long map, 43 the long game and 44 the long engine. Just the
  // title may be shortened, so 41 is listed and the other three are not.
  Feed({test::OpenedLine(41, "h41", "Map", "Game", "105.1", longText), test::OpenedLine(42, "h42", longText),
        test::OpenedLine(43, "h43", "Map", longText), test::OpenedLine(44, "h44", "Map", "Game", longText)});
  ASSERT_NE(client.lobbyState.FindBattle(41), nullptr);
  EXPECT_EQ(client.lobbyState.FindBattle(41)->title, longText.substr(0, kMaxBattleTextBytes));
  for (const int id : {42, 43, 44}) EXPECT_EQ(client.lobbyState.FindBattle(id), nullptr) << id;
  Feed({"UPDATEBATTLEINFO 41 0 0 123 " + longText});
  // The update is dropped as a whole, so the battle keeps the map it was opened with.
  EXPECT_EQ(client.lobbyState.FindBattle(41)->mapName, "Map");
  // Battle 42 and the update both had too long a map, but it is said once.
  EXPECT_EQ(BoundNotes(client.lobbyState, "a battle names its map"), 1u);

  const std::string key(kMaxScriptTagKeyBytes + 1, 'k');
  const std::string value(kMaxScriptTagValueBytes + 1, 'v');
  // Four tags in one line: an ordinary one, one with a long key, one with a long value and one
  // exactly at the value's bound. The bad ones are left out singly, without losing the good ones
  // around them.
  Feed({"SETSCRIPTTAGS game/a=1\t" + key + "=1\tgame/b=" + value +
        "\tgame/c=" + std::string(kMaxScriptTagValueBytes, 'v')});
  const auto& tags = client.lobbyState.FindBattle(12)->scriptTags;
  EXPECT_EQ(tags.count("game/a"), 1u);
  EXPECT_EQ(tags.count(key), 0u);
  EXPECT_EQ(tags.count("game/b"), 0u);
  EXPECT_EQ(tags.count("game/c"), 1u);
  EXPECT_EQ(BoundNotes(client.lobbyState, "script tag's key or value is longer"), 1u);
}

// The lists in total: a channel's members, every channel's together and the
// users stop at their bounds, said once; a replaced member list frees its
// share of the total.
TEST_F(ClientSessionTest, MemberListsAndUsersStopAtTheirBoundsInTotal) {
  LogIn();
  // Builds a member list with `count` names numbered from `from`, so two calls can be made to
  // share names or not.
  const auto clients = [](const std::string& channel, size_t from, size_t count) {
    std::string line = "CLIENTS " + channel;
    for (size_t i = from; i < from + count; ++i) line += " m" + std::to_string(i);
    return line;
  };
  // Two lists in a row add up. Together they name one and a half times the cap, with no name
  // twice, and the channel stops at the cap.
  Feed({clients("main", 0, kMaxChannelMembers / 2), clients("main", kMaxChannelMembers / 2, kMaxChannelMembers)});
  EXPECT_EQ(client.lobbyState.FindChannel("main")->members.size(), kMaxChannelMembers);
  Feed({"JOINED main late"});
  EXPECT_FALSE(client.lobbyState.FindChannel("main")->members.Contains("late"));
  // The number of full channels that the total has room for. Main is already full and is one of
  // them, so the last channel filled in the loop finds nothing left.
  const size_t channels = kMaxChannelMemberships / kMaxChannelMembers;
  for (size_t c = 1; c <= channels; ++c)
    Feed({"JOIN c" + std::to_string(c), clients("c" + std::to_string(c), 0, kMaxChannelMembers)});
  EXPECT_EQ(client.lobbyState.FindChannel("c" + std::to_string(channels))->members.size(), 0u)
      << "every channel together holds kMaxChannelMemberships";
  // The note was caused by main's own bound and by the total, but the log has it once.
  EXPECT_EQ(BoundNotes(client.lobbyState, "channel members than"), 1u);
  // A list sent again replaces the old: its share is free again.
  Feed({clients("main", 0, 10), "PING", clients("c" + std::to_string(channels), 0, 10)});
  // Main shrinks from the cap to ten members, which frees more than enough of the total for ten in
  // the last channel.
  EXPECT_EQ(client.lobbyState.FindChannel("main")->members.size(), 10u);
  EXPECT_EQ(client.lobbyState.FindChannel("c" + std::to_string(channels))->members.size(), 10u);

  // Fills the list directly instead of feeding a line for each user, and starts from the users
  // already there so that it ends exactly at the bound.
  for (size_t i = client.lobbyState.users.size(); i < kMaxUsers; ++i) {
    LobbyUser user;
    user.name = "u" + std::to_string(i);
    client.lobbyState.UpsertUser(user);
  }
  // Neither an announcement nor a status for an unlisted name may add a user now, and both
  // together leave one note.
  Feed({"ADDUSER over DE 0 1", "CLIENTSTATUS over2 0"});
  EXPECT_EQ(client.lobbyState.users.size(), kMaxUsers);
  EXPECT_EQ(client.lobbyState.FindUser("over"), nullptr);
  EXPECT_EQ(BoundNotes(client.lobbyState, "users; the others are not listed"), 1u);
}
