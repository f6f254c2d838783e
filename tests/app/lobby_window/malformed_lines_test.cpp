// Server lines that are short, wrong or strange: a line that its command's
// guard refuses changes nothing at all; a line that is taken is taken whole.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lobby/session/field_bounds.h"
#include "tests/app/lobby_window/battle_room_fixture.h"

using namespace palvestrine;

namespace {

// Everything a handler could touch, as one comparable value.
nlohmann::json Snapshot(PalvestrineWindow& w, Ostrel& ostrel) {
  // A collection that is empty adds no key at all, so two snapshots still compare equal when both
  // lack it, and the first entry to appear shows up as a new key.
  nlohmann::json s;
  for (const auto& u : w.client.lobbyState.users) s["users"].push_back({u.name, u.info, u.inGame, u.away, u.rank});
  for (const auto& c : w.client.lobbyState.channels)
    s["channels"].push_back({c.name, c.members, c.messages.size(), c.unread});
  for (const auto& m : w.client.lobbyState.battleMembers) s["members"].push_back({m.name, m.rank, m.team});
  // Stored under the user's name, so the comparison does not depend on the order in which the map
  // is walked.
  for (const auto& [name, m] : w.client.room.LastMemberByUser()) s["last"][name] = m.rank;
  for (const auto& m : w.client.chat.Messages()) s["chat"].push_back({m.channel, m.author, m.text});
  for (const auto& m : w.client.lobbyState.protocolLog) s["log"].emplace_back(m.text);
  // Takes in the outgoing queue, so a refused line that still triggers a reply to the server
  // counts as a change.
  s["sent"] = w.client.connection.QueuedLines();
  // The count is enough here; BattleSnapshot below compares the fields of each battle.
  s["battles"] = w.client.lobbyState.battles.size();
  s["flags"] = {w.client.lobbyState.connected,          w.client.lobbyState.loggedIn,
                w.client.account.HandshakeSeen(),       w.client.account.LoginPending(),
                w.client.account.RegistrationPending(), w.client.account.ConfirmationPending(),
                w.client.account.RanksUnsupported(),    w.client.room.StatusRequestPending()};
  s["session"] = {w.client.lobbyState.loginName,  w.client.settings.username,   w.client.lobbyState.currentChannel,
                  static_cast<int>(w.activeTab),  w.client.chat.LastRingTime(), w.pmFlashUntil,
                  w.client.room.PendingBattleId()};
  // Users already asked about are part of the state: a refused line that marks a name as asked
  // would suppress a later GETUSERINFO without any other visible trace.
  s["asked"] = std::vector<std::string>(w.client.account.UserInfoRequested().begin(),
                                        w.client.account.UserInfoRequested().end());
  s["notes"] = ostrel.Notifications().Entries().size();
  return s;
}

}  // namespace

// Starts from a logged-in Bob who shares channel main with alice, so that each refused line has a
// user, a channel, a message and a member it could damage.
class MalformedLinesTest : public LobbyWindowTest {
 protected:
  MalformedLinesTest() {
    LogIn("Bob");
    Feed({"ADDUSER alice DE 0 1", "CLIENTSTATUS alice 3", "CLIENTS main alice Bob", "SAID main alice hello"});
    // alice is put into the member list and the remembered members directly, without a battle.
    // That gives a rank from USERINFO two more places to land, both of which Snapshot reads.
    BattleMember member;
    member.name = "alice";
    window.client.lobbyState.battleMembers.push_back(member);
    window.client.room.RememberMember("alice", member);
  }
};

TEST_F(MalformedLinesTest, LinesThatFailTheirGuardOrCommandChangeNothing) {
  // The numbers probe both ends of the range: -2147483649 is one below the smallest 32-bit int and
  // 99999999999999999999 does not fit 64 bits. "REMOVEUSER Alice" and "accepted Bob" show that
  // names and commands are case-sensitive. The last entry passes its length, 18, because the NUL
  // after SAID would otherwise end the string there.
  const std::vector<std::string> lines = {
      "",
      "   ",
      "\t",
      "ADDUSER",
      "ADDUSER   ",
      "USERINFO alice x y",
      "USERINFO alice x y -1",
      "USERINFO alice x y 3z",  // reads 3: taken (below), so not here
      "USERINFO alice x y notanumber",
      "USERINFO alice x y 99999999999999999999",
      "USERINFO alice x y -2147483649",
      "REMOVEUSER",
      "REMOVEUSER Alice",
      "REMOVEUSER nobody",
      "CLIENTSTATUS alice",
      "JOIN",
      "CHANNEL",
      "CLIENTS main",
      "JOINED main",
      "LEFT main",
      "LEFT nowhere alice",
      "SAID main alice",
      "SAID main",
      "SAIDEX main alice",
      "SAIDPRIVATE alice",
      "SAIDPRIVATEEX",
      "SAIDBATTLE alice",
      "SAIDBATTLEEX",
      "RING",
      "RING Bob",
      "accepted Bob",
      "Denied",
      "tasserver",
      "PONG",
      "PING",
      "MOTD welcome",
      "CHANNELTOPIC main alice 0 topic",
      "ENDOFCHANNELS",
      "LOGININFOEND",
      "FAILED LOGIN permission denied",
      "FAILED",
      "REMOVEOPENBATTLE",
      "BATTLECLOSED",
      "UPDATEBATTLEINFO 1 0 0 123",
      "JOINEDBATTLE 1",
      "ADDSTARTRECT 0 0 0 200",
      "LEFTBATTLE 1",
      "CLIENTBATTLESTATUS alice",
      "FORCETEAMNO",
      "JOINBATTLE",
      "\xff\xfe\xfd",
      "ADDUSER\xc2",
      std::string(5000, 'Z'),
      std::string("SAID\0main alice hi", 18),
  };
  for (const std::string& line : lines) {
    if (line == "USERINFO alice x y 3z") continue;
    // Taken anew for each line, so a failure points at the line that caused it and does not carry
    // over to those after it.
    const nlohmann::json before = Snapshot(window, core.ostrel());
    window.Run([&] { return window.client.HandleServerLine(line); });
    EXPECT_EQ(Snapshot(window, core.ostrel()), before) << "line: " << line;
  }
}

TEST_F(MalformedLinesTest, StrangeButWellFormedLinesAreTakenWhole) {
  // Numbers read as far as their digits go.
  Feed({"USERINFO alice x y 3z"});
  // Parsing stops at the z, leaving 3. The rank must reach both the user and the member entry that
  // the constructor added.
  EXPECT_EQ(window.client.lobbyState.FindUser("alice")->rank, 3);
  EXPECT_EQ(window.client.lobbyState.battleMembers[0].rank, 3);

  // A name at the bound of names and invalid UTF-8 are kept byte for byte;
  // a name past the bound is not read, nor sent back.
  const std::string longName(palvestrine::kMaxNameBytes, 'n');
  // Three kinds of bad UTF-8: a lead byte followed by a plain character (C3 28), a byte that
  // cannot occur (FF) and a three-byte sequence cut after two (E2 82).
  const std::string broken = "\xc3\x28\xff\xe2\x82";
  Feed({"ADDUSER " + longName + " " + broken, "SAID main " + broken + " " + broken + " \xf0\x9f"});
  EXPECT_EQ(window.client.lobbyState.FindUser(longName)->info, broken);
  // ADDUSER asks the server about the new user. The query is still the last queued line although a
  // SAID followed, so chat sends nothing back.
  EXPECT_EQ(window.client.connection.QueuedLines().back(), "GETUSERINFO " + longName);
  // One byte over the limit: no user appears, and the last queued line is still the query for the
  // name of allowed length.
  Feed({"ADDUSER " + longName + "n DE"});
  EXPECT_EQ(window.client.lobbyState.FindUser(longName + "n"), nullptr);
  EXPECT_EQ(window.client.connection.QueuedLines().back(), "GETUSERINFO " + longName);
  EXPECT_EQ(window.client.chat.Messages().back().author, broken);
  EXPECT_EQ(window.client.chat.Messages().back().text, broken + " \xf0\x9f");

  // Chat in a channel the user is not in makes no conversation; a private
  // line from a user nobody announced does.
  Feed({"SAID ghosts casper boo", "SAIDPRIVATE stranger hi"});
  // Checks the three outcomes apart: no channel for the chat, a "pm:" conversation with one unread
  // line for the private message, and no user entry made for a name that only spoke.
  EXPECT_EQ(window.client.lobbyState.FindChannel("ghosts"), nullptr);
  EXPECT_EQ(window.client.lobbyState.FindChannel("pm:stranger")->unread, 1);
  EXPECT_EQ(window.client.lobbyState.FindUser("casper"), nullptr);

  // A status word out of range or with junk reads as 0.
  Feed({"CLIENTSTATUS alice 4294967296", "CLIENTSTATUS carol x"});
  // 4294967296 is 2 to the power 32, one more than an unsigned 32-bit word holds. Reading it as 0
  // also resets the rank of 3 that the USERINFO above had set.
  EXPECT_FALSE(window.client.lobbyState.FindUser("alice")->inGame);
  EXPECT_EQ(window.client.lobbyState.FindUser("alice")->rank, 0);
  // The line with junk still creates the unannounced user carol; FindUser would return null here
  // otherwise.
  EXPECT_EQ(window.client.lobbyState.FindUser("carol")->info, "");

  // Tabs are separators for the words and part of the text.
  Feed({"SAID\tmain\talice\tx\ty"});
  // Only the tabs around the channel and the author separate words; the one after the text has
  // begun is kept.
  EXPECT_EQ(window.client.chat.Messages().back().text, "x\ty");

  // An ACCEPTED without a login that asked for it is the server's word.
  PalvestrineWindow fresh;
  // A plain window without the fixture's login, so nothing queued earlier can mix with the three
  // lines expected below.
  fresh.Run([&] { return fresh.client.HandleServerLine("ACCEPTED carol"); });
  EXPECT_TRUE(fresh.client.lobbyState.loggedIn);
  EXPECT_EQ(fresh.client.lobbyState.loginName, "carol");
  EXPECT_EQ(fresh.client.connection.QueuedLines(), (std::vector<std::string>{"MYSTATUS 0", "JOIN main", "CHANNELS"}));
}

// ---------------------------------------------------------------------------
// Battle lines

namespace {

// Covers the battle side in full and leaves out the protocol log, because some refused lines are
// meant to add a line there; the test counts those itself.
nlohmann::json BattleSnapshot(PalvestrineWindow& w) {
  nlohmann::json s;
  for (const auto& b : w.client.lobbyState.battles) {
    s["battles"].push_back({b.id, b.founder, b.title, b.mapName, b.gameName, b.mapHash, b.scriptPassword,
                            b.joinHashCode, b.playerCount, b.spectatorCount, b.locked, b.syncState, b.scriptTags});
  }
  // The battle list is a second model beside lobbyState.battles, so its size and selected row are
  // compared separately.
  s["list"] = {w.client.battleList.battles.size(), w.client.battleList.selected};
  for (const auto& m : w.client.lobbyState.battleMembers)
    s["members"].push_back({m.name, m.spectator, m.team, m.ally, m.side, m.rank, m.skill, m.colour, m.ready});
  for (const auto& [name, m] : w.client.room.LastMemberByUser()) s["last"][name] = {m.team, m.ally, m.skill, m.colour};
  for (const auto& [name, id] : w.client.room.BattleByUser()) s["byUser"][name] = id;
  for (const auto& r : w.client.room.StartRects()) s["rects"].push_back({r.ally, r.left, r.top, r.right, r.bottom});
  for (const auto& m : w.client.chat.Messages()) s["chat"].push_back({m.channel, m.author, m.text});
  s["sent"] = w.client.connection.QueuedLines();
  // Includes the pending waits, since a bad line that only cleared a wait would change what the
  // next good line does.
  s["room"] = {
      w.client.room.JoinedBattleId(),   w.client.room.PendingBattleId(),      static_cast<int>(w.activeTab),
      w.client.room.RejoinPending(),    w.client.room.StatusRequestPending(), w.client.autohost.AutobalanceOn(),
      w.client.room.EditAwaitingHost(), w.client.autohost.StartRequested(),   w.client.autohost.ReconnectPending()};
  s["local"] = {w.client.room.LocalTeam(),   w.client.room.LocalAlly(),  w.client.room.LocalSide(),
                w.client.room.LocalColour(), w.client.room.LocalReady(), w.client.room.LocalSpectator()};
  // A refused "JOINEDBATTLE -1 Bob s3cret" must not leave its id or password behind in the
  // settings.
  s["settings"] = {w.client.settings.last_battle_id, w.client.settings.last_script_password};
  return s;
}

}  // namespace

TEST_F(BattleRoomTest, MalformedBattleLinesChangeNothing) {
  EnterRoom();
  // Gives the room a start rectangle, a status for alice and a script tag, so that a bad line has
  // real values to overwrite or remove.
  Feed({"ADDSTARTRECT 0 0 0 100 200", "CLIENTBATTLESTATUS alice " + StatusWord(true, false, 1, 1, 0) + " 255",
        "SETSCRIPTTAGS game/modoptions/maxunits=500"});
  // Leaves a wait open on purpose: EditAwaitingHost is in the snapshot, so a line that ends the
  // wait by mistake is noticed.
  window.actions.chooseTeam.Activate(4);  // an edit waits for the host
  window.client.autohost.SetAutoLaunchOnStart(true);
  struct Case {
    std::string line;
    bool logged;  // "ignored <command> line without a valid battle id"
  };
  // Ids fail in several ways: absent, not a number, negative, or too big for 32 bits as
  // 99999999999 is. Lines that open, join or leave a battle log the refusal, while updates,
  // closings, rectangles and forced numbers are dropped silently. 99 is a valid number that names
  // no known battle, and the last two lines are one word short.
  const std::vector<Case> cases = {
      {"BATTLEOPENED", true},
      {"BATTLEOPENED   ", true},
      {"BATTLEOPENED x 0 0 eve 10.0.0.1 8452 8 0 0 1 recoil\t105.1\tRed Rock\tt\tVelmarch 1.4", true},
      {"BATTLEOPENED -3 0 0 Host 10.0.0.1 8452 8 0 0 1 recoil\t105.1\tRed Rock\tt\tVelmarch 1.4", true},
      {"ADDOPENBATTLE 99999999999 0 0 Host 10.0.0.1 8452 8 0 0 1 recoil\t105.1\tRed Rock\tt\tVelmarch 1.4", true},
      {"JOINEDBATTLE x alice", true},
      {"JOINEDBATTLE -1 Bob s3cret", true},
      {"LEFTBATTLE nope Bob", true},
      {"LEFTBATTLE -1 alice", true},
      {"JOINBATTLE abc", true},
      {"JOINBATTLE -5 hash", true},
      {"JOINBATTLE 99999999999 hash", true},
      {"UPDATEBATTLEINFO 99 1 1 1 Other Map", false},
      {"UPDATEBATTLEINFO x 1 1 1 Other Map", false},
      {"BATTLECLOSED 99", false},
      {"BATTLECLOSED x", false},
      {"REMOVEOPENBATTLE -1", false},
      {"ADDSTARTRECT 0 1 2 x 4", false},
      {"ADDSTARTRECT a 1 2 3 4", false},
      {"ADDSTARTRECT 0 1 2 3 99999999999", false},
      {"REMOVESTARTRECT x", false},
      {"FORCETEAMNO alice 3", false},
      {"FORCETEAMNO x", false},
      {"FORCEALLYNO -2", false},
      {"FORCETEAMNO 99999999999", false},
      {"SETSCRIPTTAGS", false},
      {"SETSCRIPTTAGS noequals either", false},
      {"CLIENTBATTLESTATUS alice", false},
      {"ADDSTARTRECT 0 1 2 3", false},
      {"UPDATEBATTLEINFO 12 1 1 1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const nlohmann::json before = BattleSnapshot(window);
    const size_t logged = Logged().size();
    window.Run([&] { return window.client.HandleServerLine(c.line); });
    EXPECT_EQ(BattleSnapshot(window), before);
    if (c.logged) {
      ASSERT_EQ(Logged().size(), logged + 1);
      // The command is cut at the first space. For a bare "BATTLEOPENED" find returns npos, and
      // substr then keeps the whole line.
      EXPECT_EQ(Logged().back(), "ignored " + c.line.substr(0, c.line.find(' ')) + " line without a valid battle id");
    } else {
      EXPECT_EQ(Logged().size(), logged);
    }
  }

  // Another player's words never act for the autohost.
  nlohmann::json before = BattleSnapshot(window);
  // The chat key is removed from both snapshots because the lines below are real chat and do add
  // messages; their number is checked on its own.
  before.erase("chat");
  const size_t chat = window.client.chat.Messages().size();
  // Phrases of the kind an autohost says, here spoken by alice. Acting on them would let any
  // player in the room end a wait, open a vote or change the balance state.
  for (const char* text : {"Game started", "Bob added", "New vote: !stop", "Team change denied",
                           "Unable to add in-game: x", "!split h 10", "startmetal 5000", "Autobalance is ON"}) {
    Feed({std::string("SAIDBATTLE alice ") + text});
  }
  nlohmann::json after = BattleSnapshot(window);
  after.erase("chat");
  EXPECT_EQ(after, before);
  EXPECT_EQ(window.client.chat.Messages().size(), chat + 8);
  // The vote prompt is not part of BattleSnapshot, so it needs its own check.
  EXPECT_FALSE(window.client.autohost.VotePromptOpen());
}
