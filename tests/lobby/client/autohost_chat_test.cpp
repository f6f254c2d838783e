// The autohost's replies in battle chat, as transcripts of a room whose
// founder "Host" is the autohost, with the player "alice" typing the same
// words and the user's own lines echoed back. Timers run on the test clock.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/lobby/client/room_steps.h"

using test::ClientRoomTest;
using test::OpenedLine;
using test::StatusWord;

using namespace palvestrine;

namespace {

// One chat line. The author decides whether the client acts on it, so the tests send the same text
// under different names.
struct Line {
  std::string author;
  std::string text;
};

}  // namespace

// The user is "Bob" and the room is battle 12. The steps feed server lines to the client and then
// compare what it sent, what it logged and the state it keeps.
class AutohostChatTest : public ClientRoomTest {
 protected:
  AutohostChatTest() { EnterRoom(); }

  // Feeds the lines one at a time and in order, as the server sends room chat, so a later line
  // meets the state the earlier ones left.
  void Say(const std::vector<Line>& lines) {
    for (const Line& line : lines) Feed({"SAIDBATTLE " + line.author + " " + line.text});
  }
  // Launches that passed every gate (the engine start follows that line).
  int Launches() const {
    // Counts over the whole log of the test, so the expected numbers are running totals and not
    // launches since the last step.
    int n = 0;
    for (const std::string& text : Logged()) n += text.rfind("launch auth: ", 0) == 0;
    return n;
  }
  // Status 1 marks the host as in game, which is how the client knows that the battle is running;
  // status 0 takes it back.
  void HostInGame() { Feed({"CLIENTSTATUS Host 1"}); }
  // The frame's end of the waits (Draw needs a live connection).
  void Tick(double seconds) {
    // The clock moves first, so a wait that ends exactly at the new time is over: after 7.5 and
    // 0.5 seconds an 8 second wait has expired.
    now += seconds;
    client.ExpireAutohostWaits();
  }
};

TEST_F(AutohostChatTest, AutobalanceIsHeardFromTheHostAndTheUsersOwnLines) {
  // The cases share one client, so each expected value builds on the lines before it. A line that
  // must be ignored leaves the previous value: alice's "disabled" keeps the state on, while Bob's
  // own "!autobalance 0" turns it off. A refusal that names autobalance as active turns it on
  // again.
  struct Case {
    Line line;
    bool on;
  };
  const std::vector<Case> cases = {
      {{"alice", "Autobalance is ON"}, false},   {{"Host", "Autobalance is ON"}, true},
      {{"alice", "Autobalance disabled"}, true}, {{"Host", "Autobalance is now ON"}, true},
      {{"Bob", "!autobalance 0"}, false},        {{"Host", "Team change denied: autobalance active"}, true},
      {{"bob", "!autobalance off"}, true},  // not the user: names are exact
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.author + ": " + c.line.text);
    Say({c.line});
    EXPECT_EQ(client.autohost.AutobalanceOn(), c.on);
  }
}

TEST_F(AutohostChatTest, ARefusedTeamEditIsRolledBack) {
  // Team numbers count from 0 in the code and from 1 in texts, so team 3 is logged as team 4. The
  // status goes out at once, and the edit then stays pending until the host reacts.
  client.choices.SetTeam(3);
  EXPECT_TRUE(client.room.EditAwaitingHost());
  EXPECT_TRUE(LoggedLine("requested team 4; waiting for host confirmation"));
  EXPECT_EQ(Sent().back(), "MYBATTLESTATUS " + StatusWord(false, false, 3, 0, 0) + " " +
                               std::to_string(ColourToWire(client.room.LocalColour())));
  // While one edit is pending a second one is dropped, so there is a single old value to go back
  // to.
  client.choices.SetAlly(2);
  EXPECT_EQ(Logged().back(), "ally edit ignored: waiting for host confirmation");
  // The row already shows the requested team; the host refuses.
  Member("Bob");
  // Puts the requested team in both places that hold it, the member row and the window's own
  // value, because the rollback has to restore both.
  for (auto& m : client.lobbyState.battleMembers)
    if (m.name == "Bob") m.team = 3;
  client.room.SetLocalTeam(3);

  Say({{"alice", "Cannot change team: autobalance is enabled"}});
  EXPECT_TRUE(client.room.EditAwaitingHost());
  EXPECT_FALSE(client.autohost.AutobalanceOn());
  EXPECT_FALSE(LoggedLine("team/ally edit rejected by host; local value restored"));

  // One line does two things: it undoes the pending edit and, as it names autobalance as enabled,
  // sets that state too.
  Say({{"Host", "Cannot change team: autobalance is enabled"}});
  EXPECT_FALSE(client.room.EditAwaitingHost());
  EXPECT_TRUE(client.autohost.AutobalanceOn());
  EXPECT_EQ(client.room.LocalTeam(), 0);
  EXPECT_EQ(client.room.LocalAlly(), 0);
  EXPECT_EQ(Member("Bob")->team, 0);
  EXPECT_EQ(Logged().back(), "team/ally edit rejected by host; local value restored");

  // "Permission denied" names no team or ally; without a pending edit a
  // refusal only logs.
  const size_t logged = Logged().size();
  // The line is not taken for an answer to a team edit at all, so the log does not grow, while the
  // next refusal names the ally team and adds one line.
  Say({{"Host", "Permission denied"}});
  EXPECT_EQ(Logged().size(), logged);
  Say({{"Host", "Ally team change denied"}});
  EXPECT_EQ(Logged().size(), logged + 1);
  EXPECT_EQ(client.room.LocalTeam(), 0);

  // Edits that would do nothing, or take another player's team, are not sent.
  Feed({"CLIENTBATTLESTATUS alice " + StatusWord(false, false, 5, 1, 0)});
  // Team 0 is the one the user already has and team 5 now belongs to alice. Neither request is
  // sent or left pending; the taken team is logged counted from 1, as 6.
  const size_t sent = Sent().size();
  client.choices.SetTeam(0);
  client.choices.SetTeam(5);
  EXPECT_EQ(Logged().back(), "team 6 is already occupied; choose a free team id");
  EXPECT_EQ(Sent().size(), sent);
  EXPECT_FALSE(client.room.EditAwaitingHost());
}

TEST_F(AutohostChatTest, AReconnectIsAuthorisedOnlyByTheHost) {
  HostInGame();
  // The forced team 2 becomes "#3" in the request, since the autohost's command counts from 1.
  Feed({"FORCETEAMNO 2"});
  // With the host already in game a launch does not start the engine but asks the autohost first,
  // and waits up to 8 seconds for the answer.
  client.launch.LaunchBattle();
  EXPECT_TRUE(LoggedLine("battle already running; requesting SPADS authorization before local launch"));
  EXPECT_EQ(Sent().back(), "SAYBATTLE !joinAs #3");
  EXPECT_TRUE(LoggedLine("requested SPADS reconnect as #3; waiting for authorization response"));
  EXPECT_TRUE(client.autohost.ReconnectPending());
  EXPECT_FALSE(client.autohost.ReconnectAsSpectator());
  EXPECT_EQ(client.autohost.ReconnectDeadline(), now + 8);
  EXPECT_EQ(Launches(), 0);

  // The right words from another player, the user's own echoed command and an unrelated line of
  // the host all leave the request open.
  Say({{"alice", "Bob added"}, {"alice", "Adding player Bob in game"}, {"Bob", "!joinAs #3"}, {"Host", "Welcome"}});
  EXPECT_TRUE(client.autohost.ReconnectPending());
  EXPECT_EQ(Launches(), 0);

  Say({{"Host", "Adding player Bob in game (team 3)"}});
  EXPECT_FALSE(client.autohost.ReconnectPending());
  // The authorization serves one launch. If it stayed set, the next launch would skip the request
  // that the following steps expect.
  EXPECT_FALSE(client.autohost.ReconnectAuthorized());  // used by the launch
  EXPECT_TRUE(LoggedLine("SPADS reconnect authorized; launching locally"));
  EXPECT_TRUE(LoggedLine("launch auth: using script password"));
  EXPECT_EQ(Launches(), 1);

  // The next launch asks again; a launch while the request is open waits for
  // the answer.
  client.launch.LaunchBattle();
  EXPECT_TRUE(client.autohost.ReconnectPending());
  client.launch.LaunchBattle();
  EXPECT_EQ(Logged().back(), "launch waiting: the SPADS authorization request is still unanswered");
  EXPECT_TRUE(client.autohost.ReconnectPending());
  EXPECT_EQ(Launches(), 1);

  // A refusal, cut to 120 bytes.
  const std::string reason = "Unable to add in-game: invalid script password " + std::string(200, 'x');
  Say({{"alice", reason}});
  EXPECT_TRUE(client.autohost.ReconnectPending());
  // A refusal clears the whole request, including the spectator and authorized flags, and launches
  // nothing.
  Say({{"Host", reason}});
  EXPECT_FALSE(client.autohost.ReconnectPending() || client.autohost.ReconnectAsSpectator() ||
               client.autohost.ReconnectAuthorized());
  EXPECT_EQ(Logged().back(), "SPADS reconnect rejected: " + reason.substr(0, 120));
  EXPECT_EQ(Launches(), 1);
}

TEST_F(AutohostChatTest, ASpectatorsReconnect) {
  HostInGame();
  struct Case {
    const char* reply;
    std::string log;
    bool statusSent;
  };
  // Both replies launch. After "already been added" no status is sent; after "joined the game" the
  // client first has to tell the server that the user is a spectator. The second reply spells the
  // name in lower case and still counts.
  const std::vector<Case> cases = {
      {"Player Bob has already been added in game",
       "SPADS says you are already added in-game; launching locally with existing authorization", false},
      {"bob joined the game", "SPADS reconnect authorized; launching locally", true},
  };
  int launches = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    // The change to spectator happens locally with the request, in the room, the settings and the
    // member row, before the host has answered.
    client.launch.RequestGameReconnect(true);
    EXPECT_EQ(Sent().back(), "SAYBATTLE !joinAs spec");
    EXPECT_TRUE(client.room.LocalSpectator());
    EXPECT_TRUE(client.settings.last_spectator);
    EXPECT_TRUE(Member("Bob")->spectator);
    EXPECT_TRUE(client.autohost.ReconnectAsSpectator());
    // Taken after the request, so the difference below counts just what the reply made the client
    // send.
    const size_t sent = Sent().size();
    Say({{"Host", c.reply}});
    EXPECT_TRUE(LoggedLine(c.log));
    // Each reply causes exactly one more launch, so the expected total grows with the loop.
    EXPECT_EQ(Launches(), ++launches);
    const std::vector<std::string> after = Sent();
    const std::string status = "MYBATTLESTATUS " + StatusWord(false, true, 0, 0, 0) + " " +
                               std::to_string(ColourToWire(client.room.LocalColour()));
    EXPECT_EQ(after.size(), sent + (c.statusSent ? 1 : 0));
    if (c.statusSent) {
      EXPECT_EQ(after.back(), status);
    }
    EXPECT_FALSE(client.autohost.ReconnectPending() || client.autohost.ReconnectAsSpectator() ||
                 client.autohost.ReconnectAuthorized());
  }
}

TEST_F(AutohostChatTest, AnUnansweredReconnectEndsAtItsDeadline) {
  HostInGame();
  client.launch.RequestGameReconnect(true);
  // Half a second short of the 8 second deadline the request must still be open.
  Tick(7.5);
  EXPECT_TRUE(client.autohost.ReconnectPending());
  Tick(0.5);
  EXPECT_FALSE(client.autohost.ReconnectPending() || client.autohost.ReconnectAsSpectator() ||
               client.autohost.ReconnectAuthorized());
  // A spectator is launched even without an answer. The player's request below is cancelled at the
  // same deadline, because a player needs the authorization.
  EXPECT_TRUE(LoggedLine("no explicit SPADS reconnect response; launching spectator locally"));
  EXPECT_EQ(Launches(), 1);

  client.launch.RequestGameReconnect(false);
  EXPECT_EQ(Sent().back(), "SAYBATTLE !joinAs #1");
  Tick(8);
  EXPECT_FALSE(client.autohost.ReconnectPending() || client.autohost.ReconnectAuthorized());
  EXPECT_TRUE(LoggedLine("reconnect launch cancelled: no SPADS authorization response received"));
  EXPECT_EQ(Launches(), 1);

  // Leaving the room ends a wait.
  client.launch.RequestGameReconnect(true);
  client.choices.Leave();
  EXPECT_EQ(Sent().back(), "LEAVEBATTLE");
  EXPECT_FALSE(client.autohost.ReconnectPending());
  EXPECT_EQ(client.autohost.ReconnectDeadline(), 0);
  EXPECT_EQ(client.room.JoinedBattleId(), -1);
  EXPECT_EQ(Page(), LobbyTab::Battles);
  Tick(10);
  EXPECT_EQ(Launches(), 1);
}

TEST_F(AutohostChatTest, ReconnectRequestsNeedALoginAndARunningRoom) {
  // The host is not in game yet, so a reconnect has nothing to join and the user is pointed to the
  // normal start.
  client.launch.RequestGameReconnect(false);
  EXPECT_EQ(Logged().back(), "reconnect blocked: battle is not running; use Start/Launch");
  HostInGame();
  Feed({"LEFTBATTLE 12 Bob"});
  client.launch.RequestGameReconnect(false);
  EXPECT_EQ(Logged().back(), "reconnect blocked: not in a battle room");
  // The user is also out of the room at this point, so the message shows that the login is checked
  // before the room.
  client.lobbyState.loggedIn = false;
  client.launch.RequestGameReconnect(false);
  EXPECT_EQ(Logged().back(), "game reconnect blocked: connected | not logged in");
  EXPECT_FALSE(client.autohost.ReconnectPending());
}

TEST_F(AutohostChatTest, AStartIsConfirmedOnlyByTheHost) {
  client.launch.RequestSpadsStart();
  EXPECT_EQ(Sent().back(), "SAYBATTLE !start");
  EXPECT_TRUE(client.autohost.StartRequested());
  EXPECT_TRUE(LoggedLine("requested SPADS !start; waiting for start confirmation before launching"));

  // Neither another player's start or refusal nor the user's own words settle the request.
  Say({{"alice", "Game started"}, {"alice", "Not enough players to start"}, {"Bob", "game is starting"}});
  EXPECT_TRUE(client.autohost.StartRequested());
  EXPECT_EQ(Launches(), 0);

  Say({{"Host", "Not enough players to start"}});
  EXPECT_FALSE(client.autohost.StartRequested());
  EXPECT_EQ(Logged().back(), "SPADS did not start the game: Not enough players to start");

  client.launch.RequestSpadsStart();
  // The host's line is enough to launch here: no status has marked the host as in game.
  Say({{"Host", "Game started! Good luck."}});
  EXPECT_FALSE(client.autohost.StartRequested());
  EXPECT_TRUE(LoggedLine("SPADS start confirmed: Game started! Good luck."));
  EXPECT_EQ(Launches(), 1);

  // Without a request a start does nothing, and a refusal logs nothing.
  const size_t logged = Logged().size();
  Say({{"Host", "Game started"}, {"Host", "Not enough players to start"}});
  EXPECT_EQ(Logged().size(), logged);
  EXPECT_EQ(Launches(), 1);
}

TEST_F(AutohostChatTest, AutoLaunchFollowsTheHostsStart) {
  // Toggling changes the running state and the stored setting together.
  client.launch.ToggleAutoLaunchOnSpadsStart();
  EXPECT_TRUE(client.autohost.AutoLaunchOnStart());
  EXPECT_TRUE(client.settings.auto_launch_on_start);
  EXPECT_EQ(Logged().back(), "auto-launch on SPADS start enabled");

  // Any player can type these words: only the host's line launches.
  Say({{"alice", "Game started"}, {"alice", "launching game now"}});
  EXPECT_EQ(Launches(), 0);
  // The text before the dots is 15 bytes long, so the cut at 80 keeps 65 of the 100 dots.
  const std::string longLine = "Launching game " + std::string(100, '.');
  Say({{"Host", longLine}});
  EXPECT_TRUE(LoggedLine("auto-launch trigger from battle chat: " + longLine.substr(0, 80)));
  EXPECT_EQ(Launches(), 1);

  // An EX line of the host counts as well.
  Feed({"SAIDBATTLEEX Host says: game started"});
  EXPECT_EQ(Launches(), 2);

  // The user's own status now says in game, so a further start line must not launch a second copy.
  Feed({"CLIENTSTATUS Bob 1"});
  Say({{"Host", "Game started"}});
  EXPECT_EQ(Logged().back(), "launch skipped: local game already marked running");
  EXPECT_EQ(Launches(), 2);
}

TEST_F(AutohostChatTest, TheVotePromptOpensForTheHostsVotesAndRespectsTheCoolDown) {
  Say({{"alice", "New vote: !forcestart (by alice). Say !vote y or !vote n"}});
  EXPECT_FALSE(client.autohost.VotePromptOpen());

  Say({{"Host", "New vote: !forcestart (by alice). Say !vote y or !vote n"}});
  EXPECT_TRUE(client.autohost.VotePromptOpen());
  EXPECT_EQ(client.autohost.VotePromptExpiry(), now + 120);
  // The prompt opened with 120 seconds. After 60 a progress line leaves 60 and does not start the
  // time anew; 59.5 and 0.5 more then reach the end exactly.
  Tick(60);
  Say({{"Host", "Vote in progress"}});
  EXPECT_EQ(client.autohost.VotePromptExpiry(), now + 60);  // not extended
  Tick(59.5);
  EXPECT_TRUE(client.autohost.VotePromptOpen());
  Tick(0.5);
  EXPECT_FALSE(client.autohost.VotePromptOpen());
  EXPECT_EQ(client.autohost.VotePromptExpiry(), 0);

  // The user's vote closes the prompt; the replies during the cool-down and
  // the user's own echoed vote do not open it again.
  Say({{"Host", "New vote"}});
  client.launch.Vote(true);
  EXPECT_EQ(Sent().back(), "SAYBATTLE !vote y");
  EXPECT_EQ(Logged().back(), "sent vote: yes");
  EXPECT_FALSE(client.autohost.VotePromptOpen());
  EXPECT_EQ(client.autohost.VoteCooldownUntil(), now + 10);
  // During the 10 seconds after a vote, progress lines are ignored; otherwise the host's reply to
  // the vote would reopen the prompt at once.
  Say({{"Bob", "!vote y"}, {"Host", "Vote in progress: 1 yes, 0 no"}});
  EXPECT_FALSE(client.autohost.VotePromptOpen());
  // Once the cool-down has run out, the same progress line opens the prompt again.
  Tick(10);
  EXPECT_EQ(client.autohost.VoteCooldownUntil(), 0);
  Say({{"Host", "Vote in progress: 1 yes, 0 no"}});
  EXPECT_TRUE(client.autohost.VotePromptOpen());

  // A closing phrase also ends a cool-down, so the next vote opens at once.
  client.launch.Vote(false);
  EXPECT_EQ(Sent().back(), "SAYBATTLE !vote n");
  Say({{"Host", "Vote passed"}});
  EXPECT_EQ(client.autohost.VoteCooldownUntil(), 0);
  Say({{"Host", "New vote: !stop"}});
  EXPECT_TRUE(client.autohost.VotePromptOpen());

  // Outside a room there is nothing to vote in.
  Feed({"LEFTBATTLE 12 Bob"});
  const size_t sent = Sent().size();
  client.launch.Vote(true);
  EXPECT_EQ(Sent().size(), sent);
}

TEST_F(AutohostChatTest, OptionValuesAreTheNumbersOfTheirOptionWords) {
  // A reference, not a copy, so the checks below see each change a chat line makes. The helper
  // returns "-" for a tag that is not set.
  const auto& tags = Battle(12)->scriptTags;
  auto tag = [&](const char* key) { return tags.count(key) ? tags.at(key) : std::string("-"); };
  struct Case {
    Line line;
    std::string maxunits, metal, energy;
  };
  // Values persist from case to case. The number after the option word counts, so "team 2 wants
  // startmetal 2000" gives 2000 and not 2. "!resources" sets metal, then energy; "!rc" with one
  // number sets metal alone; a word without a number changes nothing.
  const std::vector<Case> cases = {
      {{"Host", "team 2 wants startmetal 2000"}, "-", "2000", "-"},
      {{"alice", "!maxunits 10"}, "-", "2000", "-"},
      {{"Bob", "!maxunits 500"}, "500", "2000", "-"},
      {{"Host", "Global setting changed by Bob (startingenergy=1500)"}, "500", "2000", "1500"},
      {{"Host", "!resources 1000 2000"}, "500", "1000", "2000"},
      {{"Host", "!rc 3000"}, "500", "3000", "2000"},
      {{"Host", "maxunits"}, "500", "3000", "2000"},
      {{"Host", "Maximum units: 1200, start metal 400"}, "1200", "400", "2000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.author + ": " + c.line.text);
    Say({c.line});
    EXPECT_EQ(tag("game/modoptions/maxunits"), c.maxunits);
    EXPECT_EQ(tag("game/modoptions/startmetal"), c.metal);
    EXPECT_EQ(tag("game/modoptions/startenergy"), c.energy);
    // The battle list holds its own copy of the tags, which must follow the room's.
    EXPECT_EQ(client.battleList.battles[0].scriptTags, tags);
  }
  // A repeated value changes nothing, so the list is not copied again.
  client.battleList.battles[0].title = "unchanged copy";
  Say({{"Bob", "!maxunits 1200"}});
  EXPECT_EQ(client.battleList.battles[0].title, "unchanged copy");

  // The words name no values, so the client just logs that it will wait for them.
  Say({{"Bob", "!preset team"}});
  EXPECT_EQ(Logged().back(), "SPADS preset command observed; option values will update from host feedback/script tags");

  // Outside the room nothing is set.
  Feed({"LEFTBATTLE 12 Bob"});
  Say({{"Bob", "!maxunits 7"}});
  EXPECT_EQ(tag("game/modoptions/maxunits"), "1200");
}

TEST_F(AutohostChatTest, SplitCommandsPreviewTheStartBoxes) {
  // Each box is listed as ally, left, top, right, bottom, in units where the full map runs from 0
  // to 200.
  auto boxes = [&] {
    std::vector<std::vector<int>> out;
    for (const StartRect& r : client.room.StartRects()) out.push_back({r.ally, r.left, r.top, r.right, r.bottom});
    return out;
  };
  Feed({"SAIDBATTLEEX Host !split h 25"});
  // 25 percent of 200 is 50, so ally 0 gets the strip from 0 to 50 at the top and ally 1 the one
  // from 150 to 200 at the bottom.
  EXPECT_EQ(boxes(), (std::vector<std::vector<int>>{{0, 0, 0, 200, 50}, {1, 0, 150, 200, 200}}));
  EXPECT_EQ(Logged().back(), "start boxes preview updated from split command: h 25");
  Say({{"alice", "!split v"}});
  EXPECT_EQ(boxes().size(), 2u);
  Say({{"Bob", "!split c 10"}});
  EXPECT_EQ(boxes().size(), 4u);
  EXPECT_EQ(Logged().back(), "start boxes preview updated from split command: c 10");
  // The server's boxes replace the preview's box of the same ally.
  Feed({"ADDSTARTRECT 0 5 5 10 10"});
  EXPECT_EQ(boxes().back(), (std::vector<int>{0, 5, 5, 10, 10}));
}

TEST_F(AutohostChatTest, BalancingMakesTheWindowReadItsOwnRowAgain) {
  // The server's row gives the user team 5 and side 1. The window keeps its own values apart from
  // that row until it reads it again.
  Feed({"CLIENTBATTLESTATUS Bob " + StatusWord(false, false, 5, 2, 1)});
  struct Case {
    Line line;
    bool reread;
  };
  const std::vector<Case> cases = {
      {{"alice", "!balance"}, false},
      {{"Host", "balancing teams"}, false},  // case matters
      {{"Host", "Balancing teams..."}, true},
      {{"Bob", "!balance"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.author + ": " + c.line.text);
    // Both values are put out of step with the row before each line, so 5 and 1 afterwards mean
    // that the row was read again, and 0 that the line was ignored.
    client.room.SetLocalTeam(0);
    client.room.SetLocalSide(0);
    Say({c.line});
    EXPECT_EQ(client.room.LocalTeam(), c.reread ? 5 : 0);
    EXPECT_EQ(client.room.LocalSide(), c.reread ? 1 : 0);
  }
}

TEST_F(AutohostChatTest, TheRoomChannelReachesTheReaders) {
  client.autohost.SetAutoLaunchOnStart(true);
  // Lines of the channel named after battle 12 count as room chat, with the same rule about the
  // author: alice's line does nothing and the host's launches once.
  Feed({"SAID __battle__12 alice Game started", "SAID __battle__12 Host Game started"});
  EXPECT_EQ(Launches(), 1);
}

TEST_F(AutohostChatTest, LaunchDecisions) {
  // Outside a room nothing is launched, not even the selected battle whose
  // host has started it, and Start asks no one.
  Feed({OpenedLine(13, "dave", "Missing Map"), "LEFTBATTLE 12 Bob"});
  HostInGame();
  client.battleList.selected = 0;
  client.launch.LaunchBattle();
  EXPECT_EQ(Logged().back(), "launch blocked: not in a battle room");
  client.launch.RequestSpadsStart();
  EXPECT_EQ(Logged().back(), "start blocked: not in a battle room");
  // In a room its battle's content must be there, and its host must have
  // started it.
  Feed({"JOINBATTLE 13 hash"});
  // The map is checked before the start of the battle: a room without its content is refused for
  // that reason.
  client.launch.LaunchBattle();
  EXPECT_EQ(Logged().back(), "launch blocked: battle is missing map");
  Feed({"CLIENTSTATUS Host 0", "JOINBATTLE 12 hash"});
  client.launch.LaunchBattle();
  EXPECT_EQ(Logged().back(), "launch blocked: the battle has not started yet");
  // This refusal is also shown to the user as a notification, without the "launch blocked" prefix
  // of the log.
  ASSERT_FALSE(Notes().empty());
  EXPECT_EQ(Notes().back().title, "Launch");
  EXPECT_EQ(Notes().back().text, "the battle has not started yet");
  EXPECT_EQ(Launches(), 0);
  HostInGame();
  // Ends the request as granted, so the launch below uses that authorization instead of asking the
  // autohost first.
  client.autohost.EndReconnectRequest(true);
  client.launch.LaunchBattle();
  EXPECT_EQ(Launches(), 1);
  Feed({"CLIENTSTATUS Host 0", "BATTLECLOSED 12", "BATTLECLOSED 13"});
  client.launch.LaunchBattle();
  EXPECT_EQ(Logged().back(), "launch blocked: not in a battle room");
  // The user counts as in game before joining, so asking for a start is refused although the room
  // is there.
  Feed({"CLIENTSTATUS Bob 1", OpenedLine(12, "Host"), "JOINBATTLE 12 hash"});
  HostInGame();
  client.launch.RequestSpadsStart();
  EXPECT_EQ(Logged().back(), "launch skipped: local game already marked running");
  EXPECT_EQ(Launches(), 1);
}

// The host's words in the log are cut between letters: the letter at the cut
// is logged whole when it fits, else left out.
TEST_F(AutohostChatTest, TheHostsWordsAreLoggedCutBetweenLetters) {
  // The bound covers the host's words alone; the client's own text in front of them is not
  // counted.
  struct Site {
    const char* name;
    // The host's line begins with `head` and is logged after `logged`, cut
    // to `bound` bytes.
    std::string head;
    size_t bound;
    std::string logged;
  };
  const std::vector<Site> sites = {
      {"a start refused", "Not enough players to start ", 100, "SPADS did not start the game: "},
      {"a start confirmed", "Game started! ", 80, "SPADS start confirmed: "},
  };
  const std::vector<std::string> letters = {"q", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9d\x84\x9e"};
  for (const Site& site : sites) {
    for (const std::string& letter : letters) {
      // Moves the cut through the letter byte by byte, from just before its first byte to just
      // after its last.
      for (size_t before = 0; before <= letter.size(); ++before) {
        SCOPED_TRACE(std::string(site.name) + ", a letter of " + std::to_string(letter.size()) + " bytes, " +
                     std::to_string(before) + " bytes before the cut");
        // Sized so that the letter starts `before` bytes ahead of the cut. For a start refused the
        // head has 28 bytes, so with a letter of 2 bytes and 1 before the cut there are 71 a's;
        // the letter does not fit and 99 bytes are logged instead of 100.
        const std::string kept(site.bound - site.head.size() - before, 'a');
        const bool fits = before >= letter.size();
        // Needed in each round: the reply before has settled the last request, and without an open
        // one the host's line is not logged.
        client.launch.RequestSpadsStart();
        Say({{"Host", site.head + kept + letter + std::string(200, 'z')}});
        const std::string shown =
            site.head + kept + (fits ? letter + std::string(before - letter.size(), 'z') : std::string());
        EXPECT_TRUE(LoggedLine(site.logged + shown));
        EXPECT_FALSE(client.autohost.StartRequested());
      }
    }
  }
}
