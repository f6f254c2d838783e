// The joined battle room: the server's answers to a join, members coming and
// going with their decoded status, the request for the local status, forced
// teams, start boxes and script tags.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lobby/session/line_masking.h"
#include "tests/lobby/client/room_steps.h"
#include "tests/support/read_file.h"

using test::ClientRoomTest;
using test::OpenedLine;
using test::StatusWord;

using namespace palvestrine;

// A join has two halves here: JoinById asks for battle 12, and the server's JOINBATTLE line
// confirms it. The room counts as joined at the confirmation, which also settles the pending id,
// the user's mapping, the page and the local status.
TEST_F(ClientRoomTest, TheServersJoinConfirmationOpensTheRoom) {
  ListRoom();
  client.settings.last_ready = true;
  ASSERT_TRUE(client.choices.JoinById(12));
  // Read after JoinById, so this is the password the join left in the settings. The confirmation
  // must copy it to the battle and to the list page's own copy, as checked below.
  const std::string password = client.settings.last_script_password;
  // Leftovers of an earlier room are planted on purpose: autobalance, an edit waiting for the host
  // and a start box. Without them, the checks that the confirmation clears this state would pass
  // on untouched defaults.
  client.autohost.SetAutobalance(true);
  client.room.SetEditAwaitingHost(true);
  client.room.PutStartRect({0, 0, 0, 10, 10});
  Feed({"JOINEDBATTLE 12 Host", "JOINBATTLE 12 hash42"});
  EXPECT_EQ(client.room.JoinedBattleId(), 12);
  EXPECT_EQ(client.room.PendingBattleId(), -1);
  EXPECT_EQ(MappedBattle("Bob"), 12);
  EXPECT_EQ(Battle(12)->joinHashCode, "hash42");
  EXPECT_EQ(Battle(12)->scriptPassword, password);
  EXPECT_EQ(client.battleList.battles[0].scriptPassword, password);
  EXPECT_FALSE(client.autohost.AutobalanceOn() || client.room.EditAwaitingHost());
  EXPECT_TRUE(client.room.StartRects().empty());
  // The confirmation alone does not settle the local status. The request stays pending until the
  // server echoes the requested values, and until then the ready wish comes from last_ready.
  EXPECT_TRUE(client.room.StatusRequestPending());
  EXPECT_TRUE(client.room.LocalReady());
  EXPECT_FALSE(client.room.LocalSpectator());
  EXPECT_EQ(Page(), LobbyTab::Room);
  EXPECT_TRUE(chatFocused);
  EXPECT_EQ(MemberNames(), (std::vector<std::string>{"Bob", "Host"}));
  EXPECT_TRUE(LoggedLine("joined battle room 12"));
  // A colour was picked for the user: the first one nobody uses.
  EXPECT_EQ(client.room.LocalColour(), 0xE53935);

  // A hash of "*" keeps the one the battle has; another room's password is
  // not the stored one.
  Feed({OpenedLine(13, "dave"), "JOINBATTLE 12 *"});
  EXPECT_EQ(Battle(12)->joinHashCode, "hash42");
  Feed({"JOINBATTLE 13 h13"});
  EXPECT_EQ(Battle(13)->joinHashCode, "h13");
  EXPECT_EQ(Battle(13)->scriptPassword, "");
}

// The rejoin flag makes the difference from a join the player has just asked for: the same two
// server lines open the room, but neither the page nor the chat focus moves, and a note tells the
// player instead.
TEST_F(ClientRoomTest, ARejoinsConfirmationLeavesThePlayersPageAndSaysSo) {
  ListRoom();
  SwitchPage(LobbyTab::Chat);
  client.room.SetPendingBattleId(12);
  client.room.SetRejoinPending(true);
  Feed({"JOINEDBATTLE 12 Host", "JOINBATTLE 12 hash42"});
  EXPECT_EQ(client.room.JoinedBattleId(), 12);
  EXPECT_FALSE(client.room.RejoinPending());
  EXPECT_EQ(Page(), LobbyTab::Chat);
  EXPECT_FALSE(chatFocused);
  ASSERT_EQ(Notes().size(), 1u);
  EXPECT_EQ(Notes()[0].title, "Room rejoined");
  EXPECT_THAT(Notes()[0].text, testing::HasSubstr("Back in room 12"));
}

// Follows the member list, the user-to-battle mapping, the player and spectator counts, and the
// last status heard for a user, through joins and leaves in the room and in another battle.
TEST_F(ClientRoomTest, MembersComeAndGoAndAreCounted) {
  EnterRoom();
  EXPECT_EQ(MemberNames(), (std::vector<std::string>{"Bob", "Host", "alice"}));
  EXPECT_EQ(Battle(12)->playerCount, 3);
  Feed({"ADDUSER carol DE 0 3", "USERINFO carol x y 5", "JOINEDBATTLE 12 carol",
        "CLIENTBATTLESTATUS carol " + StatusWord(false, true, 0, 0, 0)});
  ASSERT_NE(Member("carol"), nullptr);
  EXPECT_EQ(Member("carol")->rank, 5);
  EXPECT_TRUE(Member("carol")->spectator);
  // Four members, but three players: Bob, Host and alice. A spectator leaves the player count and
  // is counted in spectatorCount, so the two numbers together give the size of the room.
  EXPECT_EQ(Battle(12)->playerCount, 3);
  EXPECT_EQ(Battle(12)->spectatorCount, 1);
  EXPECT_EQ(client.battleList.battles[0].spectatorCount, 1);

  // Someone in another battle is counted there, not in the room.
  Feed({OpenedLine(13, "dave"), "ADDUSER erin DE 0 4", "JOINEDBATTLE 13 dave", "JOINEDBATTLE 13 erin"});
  // The two are dave and erin. The founder is already seated by the announcement, so the later
  // join notice for dave must not count the same user twice.
  EXPECT_EQ(Battle(13)->playerCount, 2);
  EXPECT_EQ(Member("erin"), nullptr);

  Feed({"LEFTBATTLE 12 alice", "LEFTBATTLE 13 erin"});
  EXPECT_EQ(Member("alice"), nullptr);
  EXPECT_EQ(MappedBattle("alice"), -1);
  EXPECT_EQ(Battle(12)->playerCount, 2);
  EXPECT_EQ(Battle(13)->playerCount, 1);
  // The leave of erin was fed after that of alice, yet the last chat line is about alice:
  // departures from other battles write nothing to the room's chat.
  EXPECT_EQ(client.chat.Messages().back().text, "alice left the room");
  EXPECT_EQ(client.chat.Messages().back().author, "system");
  EXPECT_EQ(client.lobbyState.FindChannel("battle")->messages.back().text, "alice left the room");

  // A user who comes back gets the last status heard at once.
  Feed({"JOINEDBATTLE 12 alice"});
  ASSERT_NE(Member("alice"), nullptr);
  // No status line for alice has been fed in this test so far, so the team is still the unknown
  // value -1. The next feed sends team 4, then a leave and a return; the 4 must come from the
  // remembered status, since no status line follows the return.
  EXPECT_EQ(Member("alice")->team, -1);
  Feed(
      {"CLIENTBATTLESTATUS alice " + StatusWord(true, false, 4, 1, 0), "LEFTBATTLE 12 alice", "JOINEDBATTLE 12 alice"});
  EXPECT_EQ(Member("alice")->team, 4);
  EXPECT_TRUE(Member("alice")->ready);

  // The user leaving ends the room.
  client.autohost.SetAutobalance(true);
  // Set again so that the checks below show the leave clearing them, along with the members and
  // both battle ids.
  client.room.SetEditAwaitingHost(true);
  client.room.PutStartRect({1, 0, 0, 5, 5});
  Feed({"LEFTBATTLE 12 Bob"});
  EXPECT_EQ(client.room.JoinedBattleId(), -1);
  EXPECT_EQ(client.room.PendingBattleId(), -1);
  EXPECT_FALSE(client.autohost.AutobalanceOn() || client.room.EditAwaitingHost());
  EXPECT_TRUE(client.lobbyState.battleMembers.empty());
  EXPECT_TRUE(client.room.StartRects().empty());
  EXPECT_EQ(Page(), LobbyTab::Battles);
  // The user's own departure gets no line in the room's chat, unlike that of another member.
  EXPECT_NE(client.chat.Messages().back().text, "Bob left the room");
}

// The user's own JOINEDBATTLE can carry a script password and can also open the room. The two
// effects are separate: the password is stored even when the notice is for a battle other than the
// pending one.
TEST_F(ClientRoomTest, AJoinNoticeOfTheUserCarriesTheScriptPassword) {
  ListRoom();
  // Battle 13 is the one being waited for, so a notice about 12 is no answer to it and must not
  // open a room.
  client.room.SetPendingBattleId(13);
  Feed({"JOINEDBATTLE 12 Bob s3cret"});
  // Not the pending room: not joined, but the password is kept for that room.
  EXPECT_EQ(client.room.JoinedBattleId(), -1);
  EXPECT_EQ(client.settings.last_battle_id, 12);
  EXPECT_EQ(client.settings.last_script_password, "s3cret");
  EXPECT_EQ(Battle(12)->scriptPassword, "s3cret");
  EXPECT_TRUE(LoggedLine("server-confirmed script password received for battle 12"));
  // Read back from the settings file, which shows that the password was saved to disk at once and
  // not just changed in memory.
  const auto saved = nlohmann::json::parse(test::ReadFile(home.SettingsFile()));
  EXPECT_EQ(saved["last_script_password"], "s3cret");

  // With no join pending, the same kind of notice is accepted as the server placing the user in
  // battle 12.
  client.room.SetPendingBattleId(-1);
  Feed({"JOINEDBATTLE 12 Bob"});
  EXPECT_EQ(client.room.JoinedBattleId(), 12);
  // Unasked: the page stays, the player is told.
  EXPECT_NE(Page(), LobbyTab::Room);
  ASSERT_FALSE(Notes().empty());
  EXPECT_EQ(Notes().back().title, "In a room");
  // The founder is in its room without a join notice of its own.
  EXPECT_EQ(MemberNames(), (std::vector<std::string>{"Bob", "Host"}));

  // The received line is logged without the password.
  EXPECT_EQ(MaskReceivedLine("JOINEDBATTLE 12 Bob s3cret"), "< JOINEDBATTLE 12 Bob ********");
  EXPECT_EQ(MaskReceivedLine("JOINEDBATTLE 12 Bob"), "< JOINEDBATTLE 12 Bob");
  // Masking goes by the command and its extra field, not by the text: the same word in a chat line
  // stays readable in the log.
  EXPECT_EQ(MaskReceivedLine("SAID main Bob s3cret"), "< SAID main Bob s3cret");
}

// A refusal has to undo more than the pending id: the autohost's reconnect, start and vote state
// belongs to the same attempt and goes with it.
TEST_F(ClientRoomTest, ARefusedJoinEndsTheRoomState) {
  ListRoom();
  ASSERT_TRUE(client.choices.JoinById(12));
  // These calls fill the reconnect, start and vote state first, so that the false values and the
  // zero deadline below are the work of the refusal.
  client.autohost.EndReconnectRequest(true);
  client.autohost.AwaitReconnectAnswer(true, 5);
  client.autohost.NoteStartRequested();
  client.autohost.OpenVotePrompt(0.0);
  Feed({"JOINBATTLEFAILED Battle is locked  (sorry)"});
  // The reason is logged as received, including its double space, so it is not split into words
  // and joined again.
  EXPECT_TRUE(LoggedLine("join battle failed: Battle is locked  (sorry)"));
  EXPECT_EQ(client.room.JoinedBattleId(), -1);
  EXPECT_EQ(client.room.PendingBattleId(), -1);
  EXPECT_FALSE(client.autohost.ReconnectPending() || client.autohost.ReconnectAsSpectator() ||
               client.autohost.ReconnectAuthorized());
  EXPECT_EQ(client.autohost.ReconnectDeadline(), 0);
  EXPECT_FALSE(client.autohost.StartRequested() || client.autohost.VotePromptOpen() ||
               client.room.StatusRequestPending());
  EXPECT_TRUE(client.lobbyState.battleMembers.empty());
  // A second refusal answers no join asked: only logged.
  Feed({"JOINBATTLEFAILED"});
  // The first refusal cleared the pending id, so this one finds no join to end. The line has no
  // reason either, which is why the log text stops after the colon and the space.
  EXPECT_EQ(Logged().back(), "join battle failed, no join asked: ");
}

// Decodes the status word field by field and shows what survives a new one: rank, skill and, when
// no colour is sent, the colour.
TEST_F(ClientRoomTest, BattleStatusWordsAreDecoded) {
  EnterRoom();
  Feed({"USERINFO alice x y 2"});
  struct Case {
    const char* what;
    std::string line;
    bool ready, spectator;
    int team, ally, side, handicap, sync, colour;
  };
  // The rows build on each other, so their order matters: the colour set by the second row is
  // expected in the next two, which send none that can be read. The wire has red in its lowest
  // byte, so 16711680 (0xFF0000) becomes 0x0000FF and 255 becomes 0xFF0000. Bit 1024 marks a
  // player; without it, as in the word 2, the member is a spectator. An unreadable word counts as
  // 0, hence a spectator with zero in the other fields.
  const std::vector<Case> cases = {
      {"bare player word", "CLIENTBATTLESTATUS alice 1024", false, false, 0, 0, 0, 0, 0, -1},
      {"every field", "CLIENTBATTLESTATUS alice " + StatusWord(true, false, 5, 3, 2, 20, 1) + " 16711680", true, false,
       5, 3, 2, 20, 1, 0x0000FF},
      {"colour kept when none is sent", "CLIENTBATTLESTATUS alice " + StatusWord(false, true, 15, 15, 15, 127, 2),
       false, true, 15, 15, 15, 127, 2, 0x0000FF},
      {"unreadable word and colour", "CLIENTBATTLESTATUS alice x nocolour", false, true, 0, 0, 0, 0, 0, 0x0000FF},
      {"spectator bit clear", "CLIENTBATTLESTATUS alice 2 255", true, true, 0, 0, 0, 0, 0, 0xFF0000},
  };
  // The skill does not come with the status word. It is set once before the loop and must still be
  // there after each row.
  client.room.ApplySkill("alice", 21.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Feed({c.line});
    const BattleMember* m = Member("alice");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->ready, c.ready);
    EXPECT_EQ(m->spectator, c.spectator);
    EXPECT_EQ(m->team, c.team);
    EXPECT_EQ(m->ally, c.ally);
    EXPECT_EQ(m->side, c.side);
    EXPECT_EQ(m->handicap, c.handicap);
    EXPECT_EQ(m->sync, c.sync);
    EXPECT_EQ(m->colour, c.colour);
    EXPECT_EQ(m->rank, 2);
    EXPECT_EQ(m->skill, 21.5);
    // The remembered status is updated together with the member, because a user who returns to the
    // room is restored from it.
    EXPECT_EQ(client.room.LastMemberByUser().at("alice").team, c.team);
  }
  // Without an earlier entry and without a colour it stays unknown.
  Feed({"CLIENTBATTLESTATUS Host 1024"});
  EXPECT_EQ(Member("Host")->colour, -1);

  // Somebody outside the room: only the last status and the counts change.
  Feed({OpenedLine(13, "dave"), "JOINEDBATTLE 13 dave", "CLIENTBATTLESTATUS dave 0",
        "CLIENTBATTLESTATUS zed " + StatusWord(true, false, 1, 1, 0)});
  EXPECT_EQ(Member("dave"), nullptr);
  EXPECT_EQ(Member("zed"), nullptr);
  // The word 0 lacks the player bit, so dave is a spectator and battle 13 goes to no players and
  // one spectator. No battle is known for zed, whose status is just remembered.
  EXPECT_TRUE(client.room.LastMemberByUser().at("dave").spectator);
  EXPECT_EQ(client.room.LastMemberByUser().at("zed").team, 1);
  EXPECT_EQ(Battle(13)->playerCount, 0);
  EXPECT_EQ(Battle(13)->spectatorCount, 1);
}

// Two kinds of local change wait for the server here: the status requested on joining and a side
// the user chose. An older echo must not undo either, while values that are not waiting are taken
// from it at once.
TEST_F(ClientRoomTest, TheServersEchoOfTheOwnStatusBecomesTheLocalStatus) {
  ListRoom();
  client.settings.last_ready = true;
  client.settings.last_spectator = false;
  Feed({"JOINBATTLE 12 hash"});
  client.room.SetEditAwaitingHost(true);
  // The server still shows "not ready": the requested status stays.
  Feed({"CLIENTBATTLESTATUS Bob " + StatusWord(false, false, 2, 1, 1) + " 255"});
  // This echo brings team, ally, side and colour, which are taken over, but its "not ready"
  // differs from the requested status. The request therefore stays open and ready stays true.
  EXPECT_TRUE(client.room.StatusRequestPending());
  EXPECT_TRUE(client.room.LocalReady());
  EXPECT_EQ(client.room.LocalTeam(), 2);
  EXPECT_EQ(client.room.LocalAlly(), 1);
  EXPECT_EQ(client.room.LocalSide(), 1);
  EXPECT_EQ(client.room.LocalColour(), 0xFF0000);  // red in the wire's lowest byte
  EXPECT_FALSE(client.room.EditAwaitingHost());
  // Log texts count teams and allies from one, so team 2 and ally 1 read as 3 and 2. The line says
  // ready although the echo did not, since it reports the local status.
  EXPECT_TRUE(LoggedLine("local battle status: team=3 ally=2 side=CORE ready player"));
  // The echo of the requested values ends the request.
  Feed({"CLIENTBATTLESTATUS Bob " + StatusWord(true, false, 2, 1, 1) + " 255"});
  EXPECT_FALSE(client.room.StatusRequestPending());
  const size_t logged = Logged().size();
  Feed({"CLIENTBATTLESTATUS Bob " + StatusWord(true, false, 2, 1, 1) + " 255"});
  EXPECT_EQ(Logged().size(), logged);  // nothing changed, nothing logged
  // A side change of the user's waits for its own echo: an echo of the old
  // side does not undo it.
  client.room.ChooseSide(0);
  ASSERT_EQ(client.room.PendingSideLabel(), "ARM");
  Feed({"CLIENTBATTLESTATUS Bob " + StatusWord(true, false, 2, 1, 1) + " 255"});
  EXPECT_EQ(client.room.LocalSide(), 0);
  EXPECT_TRUE(client.room.SideChangePending());
  // Side 0 matches the chosen side and ends the wait. By now no status request is pending, so the
  // spectator flag in the same echo is taken over as well.
  Feed({"CLIENTBATTLESTATUS Bob " + StatusWord(true, true, 2, 1, 0) + " 255"});
  EXPECT_EQ(client.room.LocalSide(), 0);
  EXPECT_FALSE(client.room.SideChangePending());
  EXPECT_TRUE(client.room.PendingSideLabel().empty());
  EXPECT_TRUE(client.room.LocalSpectator());
}

// Each row gives the local values and the other players' slots, then expects the exact reply. A
// fresh join looks for a free team and ally; later requests keep the current ones unless the team
// is taken or the ally is out of range.
TEST_F(ClientRoomTest, RequestBattleStatusIsAnsweredWithTheLocalStatusWord) {
  struct Case {
    const char* what;
    bool pending;
    bool lastReady, lastSpectator;
    int team, ally, side, colour;
    std::vector<std::pair<int, int>> others;  // team, ally of the other players
    std::string sent;
    std::vector<std::string> log;
  };
  // No battle of the room is listed, so none of its content is here.
  constexpr int kUnsynced = 2;
  // In the first row teams 0, 1 and 3 and allies 0 and 1 are held, so both become 2, logged as 3.
  // In the fourth row team 1 is taken and moves to 2, while ally 2 stays. In the fifth, ally -1 is
  // out of range, so both are picked again and give 1 and 1. In the last no team is free: 20 is
  // limited to 15, and the ally becomes 1, the lowest one not in use.
  const std::vector<Case> cases = {
      {"fresh join as a player takes the lowest free slot",
       true,
       true,
       false,
       0,
       0,
       0,
       0x43A047,
       {{0, 0}, {1, 1}, {3, 1}},
       "MYBATTLESTATUS " + StatusWord(true, false, 2, 2, 0, 0, kUnsynced) + " " +
           std::to_string(ColourToWire(0x43A047)),
       {"assigned free player slot: team=3 ally=3"}},
      {"a spectator keeps its values",
       true,
       false,
       true,
       7,
       9,
       1,
       255,
       {{7, 9}},
       "MYBATTLESTATUS " + StatusWord(false, true, 7, 9, 1, 0, kUnsynced) + " " + std::to_string(ColourToWire(255)),
       {}},
      {"a free slot is kept",
       false,
       false,
       false,
       4,
       2,
       0,
       255,
       {{0, 0}, {1, 1}},
       "MYBATTLESTATUS " + StatusWord(false, false, 4, 2, 0, 0, kUnsynced) + " " + std::to_string(ColourToWire(255)),
       {}},
      {"a taken team moves, the ally stays",
       false,
       false,
       false,
       1,
       2,
       0,
       255,
       {{0, 0}, {1, 1}},
       "MYBATTLESTATUS " + StatusWord(false, false, 2, 2, 0, 0, kUnsynced) + " " + std::to_string(ColourToWire(255)),
       {"assigned free player slot: team=3 ally=3"}},
      {"an out of range ally moves both",
       false,
       false,
       false,
       1,
       -1,
       0,
       255,
       {{0, 0}},
       "MYBATTLESTATUS " + StatusWord(false, false, 1, 1, 0, 0, kUnsynced) + " " + std::to_string(ColourToWire(255)),
       {"assigned free player slot: team=2 ally=2"}},
      {"all sixteen teams taken keep the current team",
       true,
       false,
       false,
       20,
       0,
       0,
       0,
       {{0, 0},
        {1, 0},
        {2, 0},
        {3, 0},
        {4, 0},
        {5, 0},
        {6, 0},
        {7, 0},
        {8, 0},
        {9, 0},
        {10, 0},
        {11, 0},
        {12, 0},
        {13, 0},
        {14, 0},
        {15, 0}},
       "MYBATTLESTATUS " + StatusWord(false, false, 15, 1, 0, 0, kUnsynced) + " 0",
       {"assigned free player slot: team=16 ally=2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new client for each row keeps slots, log and queued lines of one row out of the next, so
    // the whole queue and the whole log can be compared.
    LobbyClient w;
    LikeFixtureClient(w);
    w.settings.last_ready = c.lastReady;
    w.settings.last_spectator = c.lastSpectator;
    w.lobbyState.loginName = "Bob";
    // Marks the row as a fresh join or a later request, which decides whether the slot is searched
    // anew for a player.
    w.room.SetStatusRequestPending(c.pending);
    w.room.SetLocalTeam(c.team);
    w.room.SetLocalAlly(c.ally);
    w.room.SetLocalSide(c.side);
    w.room.SetLocalColour(c.colour);
    w.room.SetLocalSpectator(c.lastSpectator);
    // The user's own entry goes in first, because the check after the reply finds it at index 0.
    BattleMember own;
    own.name = "Bob";
    w.lobbyState.battleMembers.push_back(own);
    int n = 0;
    for (const auto& [team, ally] : c.others) {
      BattleMember other;
      other.name = "p" + std::to_string(n++);
      other.team = team;
      other.ally = ally;
      w.lobbyState.battleMembers.push_back(other);
    }
    BattleMember spectator;  // spectators hold no slot
    spectator.name = "watcher";
    spectator.spectator = true;
    spectator.team = 2;
    spectator.ally = 2;
    w.lobbyState.battleMembers.push_back(spectator);
    w.HandleServerLine("REQUESTBATTLESTATUS");
    EXPECT_EQ(w.connection.QueuedLines(), std::vector<std::string>{c.sent});
    std::vector<std::string> log;
    for (const auto& m : w.lobbyState.protocolLog) log.emplace_back(m.text);
    EXPECT_EQ(log, c.log);
    if (!c.log.empty()) {
      // A newly assigned team is written to the user's own member entry at once, without waiting
      // for the server's echo.
      EXPECT_EQ(w.lobbyState.battleMembers[0].team, w.room.LocalTeam());
    }
    // Sending the reply does not end the request; the server's echo of the values does.
    EXPECT_TRUE(w.room.StatusRequestPending() == c.pending);
  }
}

// The server may force the user's team or ally, with or without the user's name in the line. An
// accepted line changes the local value and the member entry, and is answered with a new status.
TEST_F(ClientRoomTest, ForcedTeamsAndAllies) {
  EnterRoom();
  struct Case {
    std::string line;
    int team, ally;
    std::string log;  // empty: ignored
  };
  // Values carry over from row to row: after team 20 is limited to 15, the later rows keep 15.
  // Lines for another user, with a negative number or with no number change nothing. Logged
  // numbers are one higher than the stored ones.
  const std::vector<Case> cases = {
      {"FORCETEAMNO 3", 3, 0, "local team forced to 4"},
      {"FORCETEAMNO Bob 20", 15, 0, "local team forced to 16"},
      {"FORCEALLYNO Bob 2", 15, 2, "local ally team forced to 3"},
      {"FORCEALLYNO 0", 15, 0, "local ally team forced to 1"},
      {"FORCETEAMNO alice 3", 15, 0, ""},
      {"FORCETEAMNO -1", 15, 0, ""},
      {"FORCEALLYNO x", 15, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Set before each line, so an accepted force is seen to clear it and an ignored one to leave
    // it alone.
    client.room.SetEditAwaitingHost(true);
    const size_t sent = Sent().size();
    Feed({c.line});
    EXPECT_EQ(client.room.LocalTeam(), c.team);
    EXPECT_EQ(client.room.LocalAlly(), c.ally);
    EXPECT_EQ(Member("Bob")->team, c.team);
    if (c.log.empty()) {
      EXPECT_EQ(Sent().size(), sent);
      EXPECT_TRUE(client.room.EditAwaitingHost());
      continue;
    }
    EXPECT_EQ(Logged().back(), c.log);
    EXPECT_FALSE(client.room.EditAwaitingHost());
    EXPECT_EQ(Sent().back(), "MYBATTLESTATUS " + StatusWord(false, false, c.team, c.ally, 0) + " " +
                                 std::to_string(ColourToWire(client.room.LocalColour())));
  }
}

TEST_F(ClientRoomTest, StartBoxes) {
  EnterRoom();
  // Rebuilt from the room on each call, in the order ally, left, top, right, bottom, so the
  // comparisons cover the order of the boxes as well as their edges.
  auto boxes = [&] {
    std::vector<std::vector<int>> out;
    for (const StartRect& r : client.room.StartRects()) out.push_back({r.ally, r.left, r.top, r.right, r.bottom});
    return out;
  };
  // Each edge is limited by itself: 250 becomes 200 and -5 becomes 0.
  Feed({"ADDSTARTRECT 0 250 -5 100 100"});
  EXPECT_EQ(boxes(), (std::vector<std::vector<int>>{{0, 200, 0, 100, 100}}));
  // An ally has one box. The second one for ally 0 replaces the first and goes to the end, behind
  // the box of ally 1.
  Feed({"ADDSTARTRECT 1 0 0 50 50", "ADDSTARTRECT 0 1 2 3 4"});
  EXPECT_EQ(boxes(), (std::vector<std::vector<int>>{{1, 0, 0, 50, 50}, {0, 1, 2, 3, 4}}));
  // A coordinate or an ally that is not a number drops the whole line, so no box is added with a
  // part of its values and none is removed.
  Feed({"ADDSTARTRECT 2 1 2 x 4", "REMOVESTARTRECT x"});
  EXPECT_EQ(boxes().size(), 2u);
  Feed({"REMOVESTARTRECT 1"});
  EXPECT_EQ(boxes(), (std::vector<std::vector<int>>{{0, 1, 2, 3, 4}}));
}

// Script tags are stored with the battle, and some also act on the client: autobalance, the user's
// side and the members' skills.
TEST_F(ClientRoomTest, ScriptTagsOfTheRoom) {
  EnterRoom();
  Feed({"CLIENTBATTLESTATUS Bob " + StatusWord(false, false, 0, 0, 0),
        "SETSCRIPTTAGS game/modoptions/maxunits=500 noequals game/hosting=a=b\tgame/autobalance=On"});
  // A reference into the listed battle, used until the end of the test. Feeding lines that add or
  // remove battles after this point could leave it pointing at nothing.
  const auto& tags = Battle(12)->scriptTags;
  EXPECT_EQ(tags.at("game/modoptions/maxunits"), "500");
  // Spaces and TABs both separate tags, and a tag is split at its first equals sign, so the value
  // may contain another. A word without one is dropped.
  EXPECT_EQ(tags.at("game/hosting"), "a=b");
  EXPECT_EQ(tags.count("noequals"), 0u);
  EXPECT_TRUE(client.autohost.AutobalanceOn());
  Feed({"SETSCRIPTTAGS game/modoptions/autobalancemode=maybe"});
  // Two different tags drive the same flag, and a value that is neither on nor off leaves it as it
  // was.
  EXPECT_TRUE(client.autohost.AutobalanceOn());
  Feed({"SETSCRIPTTAGS game/modoptions/autobalancemode=0"});
  EXPECT_FALSE(client.autohost.AutobalanceOn());

  // The own side tag, the user's name in another case (the built-in list of
  // the game: ARM, CORE and the four factions).
  Feed({"SETSCRIPTTAGS game/players/BOB/side=core"});
  EXPECT_EQ(client.room.LocalSide(), 1);
  EXPECT_EQ(Member("Bob")->side, 1);
  EXPECT_TRUE(LoggedLine("local side/faction updated to CORE"));
  // None of these may touch the user's side: the first names another player, the second has an
  // empty name and the third an unknown side.
  Feed({"SETSCRIPTTAGS game/players/alice/side=ARM game/players//side=ARM game/players/bob/side=unknown"});
  EXPECT_EQ(client.room.LocalSide(), 1);

  // Skills reach every spelling of the name, and wait for a user without a status.
  Feed({"SETSCRIPTTAGS game/players/ALICE/skill=#25.3 game/players/zed/skill=(12) game/players/Host/skill=[x]"});
  // The marks around a skill are stripped: "#25.3" gives 25.3 and "(12)" gives 12. "[x]" holds no
  // number, so the skill of Host stays at the unknown value -1.
  EXPECT_DOUBLE_EQ(Member("alice")->skill, 25.3);
  EXPECT_DOUBLE_EQ(client.room.LastMemberByUser().at("zed").skill, 12);
  // The skill created a remembered entry for zed before any status came, so the team in it is
  // still unknown.
  EXPECT_EQ(client.room.LastMemberByUser().at("zed").team, -1);
  EXPECT_EQ(Member("Host")->skill, -1);

  // Tags outside a room only touch the autobalance flag.
  Feed({"LEFTBATTLE 12 Bob", "SETSCRIPTTAGS game/autobalance=1 game/modoptions/maxunits=7"});
  EXPECT_TRUE(client.autohost.AutobalanceOn());
  // The tag sent after the user left was not stored: the battle keeps 500 and not 7.
  EXPECT_EQ(tags.at("game/modoptions/maxunits"), "500");
}

// The statuses come before JOINBATTLE because the colour is picked at the confirmation, from those
// known by then.
TEST_F(ClientRoomTest, TheUsersColourIsTheFirstFreeOne) {
  ListRoom();
  Feed({"ADDUSER carol DE 0 3", "JOINEDBATTLE 12 Host", "JOINEDBATTLE 12 alice", "JOINEDBATTLE 12 carol",
        "CLIENTBATTLESTATUS Host 0 " + std::to_string(ColourToWire(0xE53935)),
        "CLIENTBATTLESTATUS alice 1024 " + std::to_string(ColourToWire(0xFB8C00)),
        "CLIENTBATTLESTATUS carol 1024 " + std::to_string(ColourToWire(0xFDD835)), "JOINBATTLE 12 hash"});
  // Host sent the word 0 and is a spectator, yet that colour counts as used too. With these three
  // taken the pick is 0x43A047, while a room where no colour is known gives 0xE53935.
  EXPECT_EQ(client.room.LocalColour(), 0x43A047);
  // A chosen colour stays.
  Feed({"JOINBATTLE 12 hash"});
  EXPECT_EQ(client.room.LocalColour(), 0x43A047);
}
