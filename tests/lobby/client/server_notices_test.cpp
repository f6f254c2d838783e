// What the server says beside the chat, as the player must meet it: a
// channel's notices, a line the server did not pass on (muted), a
// moderator's removal from a channel, a private line to a user who logged
// off, and the server's announcements, bounded in number.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "framework/core/utf8_text.h"
#include "lobby/client/account/announcements.h"
#include "lobby/client/chat/chat.h"
#include "lobby/session/chat_rules.h"
#include "tests/lobby/client/client_steps.h"

using namespace palvestrine;
using test::C;
using test::L;
using test::Step;

namespace {

// Feeds scripted server lines and player actions to a lobby client and compares what comes out in
// three places: the lines queued for the server, the texts kept in a conversation, and the notices
// handed back by Apply(). Most tests are tables of cases, and the cases that talk in a
// conversation begin with Reset(), which puts the client back to a fresh login and marks where the
// sent lines start to count. The order is: reset, set the page the player looks at, run the steps,
// then read the results. The page matters because the same event is written into the conversation
// on screen but raised as a notification elsewhere.
class ServerNotices : public test::LobbyClientTest {
 protected:
  // Gives an empty list both for a channel the client does not hold and for one without lines, so
  // an expected empty list does not tell the two apart.
  std::vector<std::string> Shown(const std::string& name) {
    std::vector<std::string> texts;
    if (const LobbyChannel* channel = client.lobbyState.FindChannel(name))
      for (const ChatLine& m : channel->messages) texts.emplace_back(m.text);
    return texts;
  }
  // Fresh: no channel, no line waiting, logged in as bob beside alice.
  void Reset() {
    // The old conversations go before the login, so that neither texts nor a removal kept with a
    // channel reach the next case.
    client.lobbyState.channels.clear();
    client.lobbyState.currentChannel.clear();
    client.lobbyState.unansweredLines.clear();
    LogIn();
    // Private lines go only to users the server has listed, so alice must be announced again here:
    // an earlier case may have ended with her logged off.
    Run({L("ADDUSER alice DE 0 2 Marvolund"), L("ADDUSER carol DE 0 2 Marvolund")});
    // Marked last, so the login's own commands stay out of what SentSince() returns and a case
    // lists just the lines its steps cause.
    sentBefore = client.connection.QueuedLines().size();
  }
  static bool Contains(const std::vector<std::string>& all, const std::string& one) {
    return std::find(all.begin(), all.end(), one) != all.end();
  }
};

Step Choose(const std::string& target) {
  // The name is captured by value because the step runs later, when the argument given to Choose()
  // is gone.
  return C([target](LobbyClient& c) { c.chat.SelectTarget(target); });
}
Step Say(const std::string& line) {
  // The false says the line is typed in a chat field and not in the room's. The answer of
  // SendLine() is dropped here, so tests that check it call SendLine() themselves.
  return C([line](LobbyClient& c) { c.chat.SendLine(line, false); });
}

// The client's wording for a FORCELEAVECHANNEL: channel, moderator and reason come from the server
// line, and the advice to type /join is added by the client.
const std::string kRemoved = "You were removed from #club by mod: spamming links. Type /join club to join it again.";
// What the conversation says when a line is typed while the removal stands. Such a line is not
// queued and does not come back as a refused line either.
const std::string kBlocked = "not sent: you were removed from #club; type /join club to join it again";

}  // namespace

TEST_F(ServerNotices, ChannelNoticesShowInTheirChannelAndARemovalStands) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> sent;
    // The lines of #club on the Chat page.
    std::vector<std::string> shown;
    // The lines that went back to their field.
    std::vector<std::string> restored;
    // Titles of the notifications.
    std::vector<std::string> notified;
  };
  const std::string muted = "CHANNELMESSAGE club You are muted for 9 minutes.";
  // Choosing the channel queues JOIN club and the server's JOIN confirms it, which is why the
  // expected sent lines of these cases begin with "JOIN club".
  const std::vector<Step> inClub = {Choose("club"), L("JOIN club")};
  const auto with = [&](std::vector<Step> steps) {
    steps.insert(steps.begin(), inClub.begin(), inClub.end());
    return steps;
  };
  // Plays a removal as three server lines: the command to leave, the notice to the channel, and
  // bob's LEFT. The first two each leave a text in #club, in that order, and the LEFT adds none.
  const auto removed = [&](std::vector<Step> after) {
    std::vector<Step> steps =
        with({L("FORCELEAVECHANNEL club mod spamming links"),
              L("CHANNELMESSAGE club bob has been removed from this channel by mod"), L("LEFT club bob")});
    steps.insert(steps.end(), after.begin(), after.end());
    return steps;
  };
  // A mute notice is matched to the oldest unanswered line of its channel: after "again" and
  // "third", the first notice gives back "again" and the next "third". With no line waiting, as
  // after an echo, it is shown as a plain notice. A line typed before the join is confirmed is
  // held: "early" goes out once JOIN club arrives, but a removal in that time turns it into "not
  // sent". A sent channel line appears in the conversation only when the server's SAID echoes it.
  const std::vector<Case> cases = {
      {"a notice shows in its channel",
       with({L("CHANNELMESSAGE club Topic is now: maps")}),
       {"JOIN club"},
       {"Topic is now: maps"},
       {},
       {}},
      {"a mute notice with no line of the user's is shown as it is",
       with({L(muted)}),
       {"JOIN club"},
       {"You are muted for 9 minutes."},
       {},
       {}},
      {"a muted line is refused and goes back to the field",
       with({Say("hello"), L(muted)}),
       {"JOIN club", "SAY club hello"},
       {"refused in #club: You are muted for 9 minutes.", "not sent: hello"},
       {"hello"},
       {}},
      {"the second and third line alike",
       with({Say("hello"), L(muted), Say("again"), Say("third"), L(muted), L(muted)}),
       {"JOIN club", "SAY club hello", "SAY club again", "SAY club third"},
       {"refused in #club: You are muted for 9 minutes.", "not sent: hello",
        "refused in #club: You are muted for 9 minutes.", "not sent: again",
        "refused in #club: You are muted for 9 minutes.", "not sent: third"},
       {"hello", "again", "third"},
       {}},
      {"an echoed line is not refused by a later mute",
       with({Say("hello"), L("SAID club bob hello"), L(muted)}),
       {"JOIN club", "SAY club hello"},
       {"hello", "You are muted for 9 minutes."},
       {},
       {}},
      {"a mute in another channel refuses that channel's line, said where the player is",
       with({L("JOIN dev"), Say("hello"), C([](LobbyClient& c) { c.lobbyState.currentChannel = "dev"; }), Say("hi dev"),
             C([](LobbyClient& c) { c.lobbyState.currentChannel = "club"; }),
             L("CHANNELMESSAGE dev You are muted for 9 minutes.")}),
       {"JOIN club", "SAY club hello", "SAY dev hi dev"},
       {},
       {"hi dev"},
       {"Line not sent"}},
      {"a notice to a channel the user is not in is not kept",
       with({L("CHANNELMESSAGE dev hello")}),
       {"JOIN club"},
       {},
       {},
       {}},
      {"a removal says who and why, and the next line is not sent",
       removed({Say("hello")}),
       {"JOIN club"},
       {kRemoved, "bob has been removed from this channel by mod", kBlocked},
       {},
       {}},
      {"choosing the channel again does not join it",
       removed({Choose("main"), Choose("club"), Say("hello")}),
       {"JOIN club", "JOIN main"},
       {kRemoved, "bob has been removed from this channel by mod", kBlocked},
       {},
       {}},
      {"a login after a lost connection does not join it again",
       removed({C([](LobbyClient& c) { c.HandleDisconnected("network thread stopped"); }),
                C([](LobbyClient& c) { c.lobbyState.connected = true; }), L("TASSERVER 0.38 * 8201 0"),
                L("ACCEPTED bob"), Say("hello")}),
       {"JOIN club", "LOGIN", "MYSTATUS 0", "JOIN main", "CHANNELS"},
       {kRemoved, "bob has been removed from this channel by mod", kBlocked},
       {},
       {}},
      {"/join joins it again and lines go once it is in",
       removed({Say("/join #club"), Say("early"), L("JOIN club"), Say("hello")}),
       {"JOIN club", "JOIN club", "SAY club early", "SAY club hello"},
       {kRemoved, "bob has been removed from this channel by mod"},
       {},
       {}},
      {"a removal from another channel leaves this one and is notified",
       with({L("JOIN dev"), L("FORCELEAVECHANNEL dev mod"), Say("hello")}),
       {"JOIN club", "SAY club hello"},
       {},
       {},
       {"Removed from #dev"}},
      {"lines waiting for the join are not sent",
       {Choose("club"), Say("hello"), L("FORCELEAVECHANNEL club mod spamming links"), Say("again")},
       {"JOIN club"},
       {kRemoved, "not sent: hello", kBlocked},
       {},
       {}},
      {"a removal from a channel the user is not in changes nothing",
       with({L("FORCELEAVECHANNEL dev mod"), Choose("dev")}),
       {"JOIN club", "JOIN dev"},
       {},
       {},
       {}},
      {"another account's login forgets the removal",
       removed({C([](LobbyClient& c) { c.HandleDisconnected("network thread stopped"); }), C([](LobbyClient& c) {
                  // No network thread runs here, so the connection is marked as up by hand after
                  // the disconnect. The name changes before the greeting and matches the ACCEPTED
                  // that follows, which makes this a login as someone other than bob.
                  c.lobbyState.connected = true;
                  c.settings.username = "dave";
                }),
                L("TASSERVER 0.38 * 8201 0"), L("ACCEPTED dave"), Choose("club")}),
       {"JOIN club", "LOGIN", "MYSTATUS 0", "JOIN main", "CHANNELS", "JOIN club"},
       {},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before Reset(), which logs in under this name: the case that logs in as dave
    // leaves his name in the settings, and a case run after it would otherwise start as dave.
    client.settings.username = "bob";
    Reset();
    // With the Chat page open, a refusal in the current channel is written there. The mute in #dev
    // while #club is current raises "Line not sent" instead and leaves #club without a text.
    page = LobbyTab::Chat;
    Run(c.steps);
    std::vector<std::string> sent = SentSince();
    // The login's words are its own: only its command counts here.
    for (std::string& line : sent)
      if (line.rfind("LOGIN ", 0) == 0) line = "LOGIN";
    // Compares the whole list in order, so an extra JOIN or a line sent too early fails the case
    // as surely as a missing one.
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(Shown("club"), c.shown);
    std::vector<std::string> restored, notified;
    // Both lists are filled from one Apply() call, since it hands over the waiting notices and a
    // second call would not return them again.
    for (const ClientNotice& n : Apply()) {
      if (n.kind == ClientNotice::Kind::LineRefused) restored.push_back(n.text);
      if (n.kind == ClientNotice::Kind::Notification) notified.push_back(n.title);
    }
    EXPECT_EQ(restored, c.restored);
    EXPECT_EQ(notified, c.notified);
  }
}

TEST_F(ServerNotices, APrivateLineToAUserWhoLoggedOffIsNotSent) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> sent;
    // alice's conversation.
    std::vector<std::string> shown;
    // What each typed line's send answered.
    std::vector<bool> taken;
  };
  // The text the conversation shows for a line typed to a user who is not online. It is shared by
  // the table and by the check for a user never listed.
  const auto offline = [](const std::string& user) { return user + " is offline: the line was not sent"; };
  // A private line is shown as soon as it is sent, with no echo needed, so "psst" appears in the
  // online cases. Going offline is said once, even if REMOVEUSER comes twice, but each line typed
  // afterwards gets its own refusal: three tries give one "alice is offline" and three "not sent"
  // texts.
  const std::vector<Case> cases = {
      {"a line to a user online goes", {}, {"SAYPRIVATE alice psst"}, {"psst"}, {true}},
      {"a line to a user who logged off stays",
       {L("REMOVEUSER alice")},
       {},
       {"alice is offline", offline("alice")},
       {false}},
      {"the second and third line alike",
       {L("REMOVEUSER alice")},
       {},
       {"alice is offline", offline("alice"), offline("alice"), offline("alice")},
       {false, false, false}},
      {"a user back online is talked to again",
       {L("REMOVEUSER alice"), L("ADDUSER alice DE 0 2 Marvolund")},
       {"SAYPRIVATE alice psst"},
       {"alice is offline", "psst"},
       {true}},
      {"another user leaving says nothing here", {L("REMOVEUSER carol")}, {"SAYPRIVATE alice psst"}, {"psst"}, {true}},
      {"a second REMOVEUSER says nothing more",
       {L("REMOVEUSER alice"), L("REMOVEUSER alice")},
       {},
       {"alice is offline", offline("alice")},
       {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    page = LobbyTab::Chat;
    // Opens the conversation and puts one known line in it before the case's steps, so the check
    // below can tell that earlier lines survive alice's logoff.
    Run({Choose("pm:alice"), L("SAIDPRIVATE alice hi")});
    Run(c.steps);
    std::vector<bool> taken;
    // The length of the expected answers sets how many times the line is typed: {false, false,
    // false} types it three times.
    for (size_t i = 0; i < c.taken.size(); ++i) {
      // SendLine() is called directly because its answer is checked, so the page on screen is
      // given to the client here first.
      client.SetShownPage(page);
      taken.push_back(client.chat.SendLine("psst", false));
    }
    EXPECT_EQ(SentSince(), c.sent);
    std::vector<std::string> shown = Shown("pm:alice");
    // Stops the test on an empty conversation, as front() and erase() below need at least one
    // element.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "hi");
    shown.erase(shown.begin());
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(taken, c.taken);
  }
  // A user the server never listed is not written to either.
  Reset();
  // Opening the conversation is allowed and sends nothing. It is the line typed in it that is
  // refused, as no ADDUSER named zed.
  Run({Choose("pm:zed")});
  EXPECT_FALSE(client.chat.SendLine("psst", false));
  EXPECT_TRUE(SentSince().empty());
  EXPECT_EQ(Shown("pm:zed"), std::vector<std::string>{offline("zed")});
}

TEST_F(ServerNotices, AnnouncementsComeUpWhereThePlayerIsBoundedInSizeAndCount) {
  // Pairs a raw server line with the one notification it must raise. The tab in a SERVERMSGBOX
  // line separates the message from its address and becomes a line break in the text shown.
  struct Case {
    const char* line;
    std::string title;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"BROADCAST The server restarts in 5 minutes", "Server broadcast", "The server restarts in 5 minutes"},
      {"SERVERMSGBOX Read the new rules\thttps://example.org/rules", "Server message",
       "Read the new rules\nhttps://example.org/rules"},
      {"SERVERMSGBOX Welcome back", "Server message", "Welcome back"},
      {"SERVERMSG A TLS connection is required", "Server message", "A TLS connection is required"},
  };
  LogIn();
  page = LobbyTab::Battles;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Announcements are counted over a span of time. Moving the clock by the whole span gives each
    // case a fresh count, so none is held back by those before it.
    now += Announcements::kSeconds;
    Run({L(c.line)});
    const std::vector<ClientNotice> notices = Apply();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, ClientNotice::Kind::Notification);
    EXPECT_EQ(notices[0].title, c.title);
    EXPECT_EQ(notices[0].text, c.text);
    // An announcement must not pull the player to another page.
    EXPECT_EQ(page, LobbyTab::Battles);
  }
  // A megabyte's text comes up cut to the toast's bound; an empty one not at all.
  now += Announcements::kSeconds;
  // Three lines go in and one notification is expected: the two without text, one with a trailing
  // space and one with no argument, must not use up a notification.
  Run({L("BROADCAST " + std::string(1 << 20, 'x')), L("BROADCAST "), L("SERVERMSGBOX")});
  std::vector<ClientNotice> notices = Apply();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_LE(notices[0].text.size(), Account::kShownServerMessageBytes);

  // A flood: the first few come up, one says the rest are logged, every one
  // is logged; later ones come up again.
  now += Announcements::kSeconds;
  // The clock stands still for the whole loop, so all 1000 lines fall in the same span. The three
  // commands take turns to show that they share one limit: a limit for each command would let more
  // notifications through.
  for (int i = 0; i < 1000; ++i) {
    const char* kinds[] = {"BROADCAST", "SERVERMSGBOX", "SERVERMSG"};
    Run({L(std::string(kinds[i % 3]) + " flood " + std::to_string(i))});
  }
  notices = Apply();
  // The first kShown announcements plus the one that stands for the rest. That one comes last, so
  // back() finds it.
  ASSERT_EQ(notices.size(), Announcements::kShown + 1);
  EXPECT_EQ(notices.back().title, "More server messages");
  EXPECT_EQ(notices[0].text, "flood 0");
  // Announcements held back from the screen still reach the log. The command follows from the
  // remainder by 3: 999 leaves 0, a BROADCAST, and 997 leaves 1, a SERVERMSGBOX.
  EXPECT_TRUE(Logged("server broadcast: flood 999"));
  EXPECT_TRUE(Logged("server message box: flood 997"));
  now += Announcements::kSeconds;
  Run({L("BROADCAST after")});
  notices = Apply();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text, "after");
}

namespace {

// A letter of each length, and the text whose letter starts `before` bytes
// short of `bound`: the cut at `bound` falls inside it, or after it once it
// fits.
struct Letter {
  const char* name;
  std::string bytes;
};
// Written as escaped UTF-8 bytes, so size() gives the length in bytes that the cut is reckoned in,
// one to four.
const std::vector<Letter> kLetters = {
    {"1 byte", "q"}, {"2 bytes", "\xc3\xa9"}, {"3 bytes", "\xe2\x82\xac"}, {"4 bytes", "\xf0\x9d\x84\x9e"}};

// Decodes the text from front to back and takes a replacement character as the sign of a broken
// letter. A text that really held that character would fail too, so the test texts contain none.
bool WholeLetters(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const utf8::Decoded letter = utf8::DecodeAt(text, at);
    if (letter.code == utf8::kReplacementCharacter) return false;
    at += letter.length;
  }
  return true;
}

}  // namespace

// A notification's text cut to its bound never ends inside a letter: the
// letter at the cut is shown whole when it fits, else left out.
TEST_F(ServerNotices, ANotificationsTextIsCutBetweenLetters) {
  struct Site {
    const char* name;
    // The text the site cuts begins with `head`; the steps give it `text`
    // and the site shows `shownBefore` + the cut text.
    std::string head;
    // The limit in bytes on the cut text, with `head` counted in and `shownBefore` left out.
    size_t bound;
    std::function<std::vector<Step>(const std::string& text)> steps;
    std::string title;
    std::string shownBefore;
  };
  // The client writes these words itself and they count towards the bound. The step below
  // therefore strips them from the text and lets the server send just the reason.
  const std::string removal = "You were removed from #club by mod: ";
  const std::vector<Site> sites = {
      {"a refused line", "You are muted ", kShownNoticeBytes,
       [](const std::string& text) {
         // The line is typed in #club and the player then moves to #main, so the refusal arrives
         // for a conversation that is not on screen and must come up as a notification.
         return std::vector<Step>{Choose("club"), L("JOIN club"), Say("hello"), Choose("main"),
                                  L("CHANNELMESSAGE club " + text)};
       },
       "Line not sent", "#club: "},
      {"a removal", removal, kShownNoticeBytes,
       [removal](const std::string& text) {
         return std::vector<Step>{Choose("club"), L("JOIN club"), Choose("main"),
                                  L("FORCELEAVECHANNEL club mod " + text.substr(removal.size()))};
       },
       "Removed from #club", ""},
      {"a private line", "", kShownChatLineBytes,
       [](const std::string& text) { return std::vector<Step>{L("SAIDPRIVATE alice " + text)}; }, "Private message",
       "alice: "},
      {"a ring", "ring bob ", kShownChatLineBytes,
       [](const std::string& text) {
         // Here the head is part of what alice says: a chat line that begins with "ring" and the
         // user's name raises the Ring notification, which repeats the line after her name.
         return std::vector<Step>{L("JOIN main"), L("SAID main alice " + text)};
       },
       "Ring", "alice: "},
  };
  for (const Site& site : sites) {
    for (const Letter& letter : kLetters) {
      // Runs from a letter that starts right at the bound to one that ends right on it. A 3-byte
      // letter is tried 0, 1, 2 and 3 bytes before the bound, and is shown in the last case alone.
      for (size_t before = 0; before <= letter.bytes.size(); ++before) {
        SCOPED_TRACE(std::string(site.name) + ", " + letter.name + ", " + std::to_string(before) + " bytes before");
        // Fills up so that the letter starts `before` bytes short of the bound. With a 3-byte
        // letter and `before` 2, head and filling take bound - 2 bytes, the letter would end one
        // byte past the bound, and the text shown stops at bound - 2.
        const std::string kept(site.bound - site.head.size() - before, 'a');
        // The long tail makes the text exceed the bound whatever the letter, so the cut takes
        // place in each case.
        const std::string text = site.head + kept + letter.bytes + std::string(600, 'z');
        const bool fits = before >= letter.bytes.size();
        const std::string shown =
            site.head + kept + (fits ? letter.bytes + std::string(before - letter.bytes.size(), 'z') : "");
        Reset();
        now += 10.0;
        page = LobbyTab::Battles;
        // Throws away the notices left by the reset, so those read below come from the site's
        // steps.
        Apply();
        Run(site.steps(text));
        std::vector<std::string> texts;
        for (const ClientNotice& n : Apply())
          if (n.kind == ClientNotice::Kind::Notification && n.title == site.title) texts.push_back(n.text);
        // A missing or doubled notification ends the test here, before texts[0] is read.
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_TRUE(WholeLetters(texts[0]));
        EXPECT_EQ(texts[0], site.shownBefore + shown);
      }
    }
  }
}

// Every way a typed line goes out (a channel, the room, a user; "/me" lines
// go as their text by the same ways) keeps the line until the server echoes
// or refuses it; a refusal says why where the line was typed and gives the
// line back to its field.
TEST_F(ServerNotices, ALineRefusedByAnyRouteGoesBackToItsField) {
  struct Route {
    LineRoute route;
    const char* name;
    // Into the conversation or room the line is typed in.
    std::vector<Step> enter;
    LobbyTab typedOn;
    // Where the line is kept, as the client names it.
    std::string conversation;
    // The start of the line sent to the server, up to the typed text, with its closing space.
    // `echo` is the same for the server's answer.
    std::string command;
    std::string echo;
    // The refusals the server may send, and what the conversation says.
    std::vector<std::string> refusals;
    std::string refused;
  };
  const std::string muted = "You are muted for 9 minutes.";
  std::vector<Route> routes;
  for (const LineRoute route : kLineRoutes) {
    const std::string command = SayCommandOf(route);
    // The server may name the refused command in three ways: as tab-separated fields in either
    // order, or as plain words. Each must find the same waiting line.
    const std::vector<std::string> failed = {"FAILED cmd=" + command + "\tmsg=" + muted,
                                             "FAILED msg=" + muted + "\tcmd=" + command,
                                             "FAILED " + command + " " + muted};
    switch (route) {
      case LineRoute::Channel:
        routes.push_back({route,
                          "a channel",
                          {Choose("club"), L("JOIN club")},
                          LobbyTab::Chat,
                          "club",
                          "SAY club ",
                          "SAID club bob ",
                          failed,
                          "refused in #club: " + muted});
        // A channel's line can also be refused by a plain notice to that channel, which names no
        // command.
        routes.back().refusals.push_back("CHANNELMESSAGE club " + muted);
        break;
      case LineRoute::Room:
        routes.push_back({route,
                          "the room",
                          {C([](LobbyClient& c) { c.choices.JoinById(7); }), L("JOINBATTLE 7 hash")},
                          LobbyTab::Room,
                          "battle",
                          "SAYBATTLE ",
                          "SAIDBATTLE bob ",
                          failed,
                          "refused in the room: " + muted});
        // The room has its own channel name on the server, made with the battle's id, here the 7
        // joined above. A notice to it must count as an answer to the room's line.
        routes.back().refusals.push_back("CHANNELMESSAGE __battle__7 " + muted);
        break;
      case LineRoute::Private:
        routes.push_back({route,
                          "a user",
                          {Choose("pm:alice")},
                          LobbyTab::Chat,
                          "pm:alice",
                          "SAYPRIVATE alice ",
                          "SAYPRIVATE alice ",
                          failed,
                          "refused in the conversation with alice: " + muted});
        break;
    }
  }
  // A route listed in kLineRoutes but not handled in the switch adds no entry, so it fails here
  // instead of going untested.
  ASSERT_EQ(routes.size(), std::size(kLineRoutes));
  struct Case {
    const char* name;
    // Lines typed ("> ") and server lines (a refusal "!", the echo of the
    // line before "=").
    std::vector<std::string> script;
    std::vector<std::string> restored;
  };
  // Refusals take the oldest waiting line first. In "a line echoed after another refused", "!"
  // gives back "one" although "two" was typed later, and the echo then settles "two", so "one" is
  // all that is restored.
  const std::vector<Case> cases = {
      {"a line refused goes back", {"> hello", "!"}, {"hello"}},
      {"a /me line alike", {"> /me waves", "!"}, {"/me waves"}},
      {"the second and third line alike", {"> one", "!", "> two", "> three", "!", "!"}, {"one", "two", "three"}},
      {"an echoed line is not refused by a later refusal", {"> hello", "=", "!"}, {}},
      {"a line echoed after another refused", {"> one", "> two", "!", "="}, {"one"}},
      {"a refusal with no line waiting gives nothing back", {"!"}, {}},
  };
  for (const Route& route : routes) {
    for (const std::string& refusal : route.refusals) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(route.name) + ", " + refusal + ": " + c.name);
        // Reset() leaves the room alone, so the battle joined by the run before must be left here.
        client.room.Clear();
        Reset();
        page = LobbyTab::Chat;
        Run(route.enter);
        page = route.typedOn;
        Apply();
        // Marked again after entering, so the JOIN or JOINBATTLE that entering sends is not taken
        // for a typed line.
        sentBefore = client.connection.QueuedLines().size();
        std::vector<std::string> sent, typed;
        for (const std::string& step : c.script) {
          if (step.rfind("> ", 0) == 0) {
            typed.push_back(step.substr(2));
            sent.push_back(route.command + typed.back());
            client.SetShownPage(page);
            EXPECT_TRUE(client.chat.SendLine(typed.back(), route.route == LineRoute::Room));
          } else {
            // An echo repeats the latest typed line, so a script may use "=" only after a "> "
            // line: back() on an empty list is undefined. A script may begin with "!", which does
            // not read the list.
            Run({L(step == "!" ? refusal : route.echo + typed.back())});
          }
        }
        EXPECT_EQ(SentSince(), sent);
        std::vector<std::string> restored;
        for (const ClientNotice& n : Apply()) {
          if (n.kind != ClientNotice::Kind::LineRefused) continue;
          restored.push_back(n.text);
          EXPECT_EQ(n.conversation, route.conversation);
          // A line typed in the room carries that room's serial, and a line from any other
          // conversation carries 0.
          EXPECT_EQ(n.room, route.route == LineRoute::Room ? client.room.ChatRoomSerial() : 0u);
        }
        EXPECT_EQ(restored, c.restored);
        const std::vector<std::string> shown = Shown(route.conversation);
        // Runs over the restored lines, so a case that expects none back checks no text here.
        for (const std::string& line : c.restored) {
          EXPECT_TRUE(Contains(shown, route.refused)) << route.refused;
          EXPECT_TRUE(Contains(shown, "not sent: " + line)) << line;
        }
      }
    }
  }
}

// A refusal answers only its own route's line: a room line refused leaves the
// channel's and the user's lines waiting for their own answers.
TEST_F(ServerNotices, ARefusalAnswersItsOwnRoutesLineOnly) {
  Reset();
  page = LobbyTab::Chat;
  Run({C([](LobbyClient& c) { c.choices.JoinById(7); }), L("JOINBATTLE 7 hash"), Choose("club"), L("JOIN club")});
  // Leaves two lines unanswered, to #club and then to alice. The room's line below makes three
  // waiting at once, each on its own route.
  Run({Say("to club"), Choose("pm:alice"), Say("to alice")});
  client.SetShownPage(LobbyTab::Room);
  ASSERT_TRUE(client.chat.SendLine("to room", true));
  Apply();
  // The answers come in the reverse of the order the lines were sent. A client that gave back the
  // oldest line whatever its route would return "to club" for the first answer and fail at once.
  const std::vector<std::pair<std::string, std::string>> answers = {
      {"FAILED cmd=SAYBATTLE\tmsg=muted", "to room"},
      {"FAILED cmd=SAYPRIVATE\tmsg=ignored", "to alice"},
      {"FAILED cmd=SAY\tmsg=muted", "to club"},
  };
  for (const auto& [line, text] : answers) {
    SCOPED_TRACE(line);
    Run({L(line)});
    std::vector<std::string> restored;
    for (const ClientNotice& n : Apply())
      if (n.kind == ClientNotice::Kind::LineRefused) restored.push_back(n.text);
    EXPECT_EQ(restored, std::vector<std::string>{text});
  }
  // Each answer must also take its line off the waiting list, or a later refusal could give it
  // back a second time.
  EXPECT_TRUE(client.lobbyState.unansweredLines.empty());
}
