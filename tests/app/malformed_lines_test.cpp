// Server lines that are short, wrong or strange: a line that its command's
// guard refuses changes nothing at all; a line that is taken is taken whole.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/app/lobby_window_fixture.h"

using namespace palvestrine;

namespace {

// Everything a handler could touch, as one comparable value.
nlohmann::json Snapshot(PalvestrineWindow& w, Ostrel& ostrel) {
  nlohmann::json s;
  for (const auto& u : w.lobbyState.users) s["users"].push_back({u.name, u.info, u.inGame, u.away, u.rank});
  for (const auto& c : w.lobbyState.channels)
    s["channels"].push_back({c.name, c.members, c.messages.size(), c.unread});
  for (const auto& m : w.lobbyState.battleMembers) s["members"].push_back({m.name, m.rank, m.team});
  for (const auto& [name, m] : w.lastMemberByUser) s["last"][name] = m.rank;
  for (const auto& m : w.chatMessages) s["chat"].push_back({m.channel, m.author, m.text});
  for (const auto& m : w.lobbyState.protocolLog) s["log"].push_back(m.text);
  s["sent"] = w.connection.QueuedLines();
  s["battles"] = w.lobbyState.battles.size();
  s["flags"] = {w.lobbyState.connected, w.lobbyState.loggedIn, w.handshakeSeen, w.loginPending,
                w.registrationPending, w.confirmationPending, w.ranksUnsupported, w.statusRequestPending};
  s["session"] = {w.lobbyState.loginName, w.settings.username, w.lobbyState.currentChannel,
                  static_cast<int>(w.activeTab), w.lastRingTime, w.pmFlashUntil, w.pendingBattleId};
  s["asked"] = std::vector<std::string>(w.userInfoRequested.begin(), w.userInfoRequested.end());
  s["notes"] = ostrel.notifications.size();
  return s;
}

}  // namespace

class MalformedLinesTest : public LobbyWindowTest {
 protected:
  MalformedLinesTest() {
    LogIn("Bob");
    Feed({"ADDUSER alice DE 0 1", "CLIENTSTATUS alice 3", "CLIENTS main alice Bob", "SAID main alice hello"});
    BattleMember member;
    member.name = "alice";
    window.lobbyState.battleMembers.push_back(member);
    window.lastMemberByUser["alice"] = member;
  }
};

TEST_F(MalformedLinesTest, LinesThatFailTheirGuardOrCommandChangeNothing) {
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
      "SERVERMSG hello",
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
    const nlohmann::json before = Snapshot(window, core.ostrel());
    window.HandleServerLine(line);
    EXPECT_EQ(Snapshot(window, core.ostrel()), before) << "line: " << line;
  }
}

TEST_F(MalformedLinesTest, StrangeButWellFormedLinesAreTakenWhole) {
  // Numbers read as far as their digits go.
  Feed({"USERINFO alice x y 3z"});
  EXPECT_EQ(window.lobbyState.FindUser("alice")->rank, 3);
  EXPECT_EQ(window.lobbyState.battleMembers[0].rank, 3);

  // A very long name and invalid UTF-8 are kept byte for byte.
  const std::string longName(100000, 'n');
  const std::string broken = "\xc3\x28\xff\xe2\x82";
  Feed({"ADDUSER " + longName + " " + broken, "SAID main " + broken + " " + broken + " \xf0\x9f"});
  EXPECT_EQ(window.lobbyState.FindUser(longName)->info, broken);
  EXPECT_EQ(window.connection.QueuedLines().back(), "GETUSERINFO " + longName);
  EXPECT_EQ(window.chatMessages.back().author, broken);
  EXPECT_EQ(window.chatMessages.back().text, broken + " \xf0\x9f");

  // Chat for users and channels nobody announced creates the channel.
  Feed({"SAID ghosts casper boo", "SAIDPRIVATE stranger hi"});
  EXPECT_EQ(window.lobbyState.FindChannel("ghosts")->messages.size(), 1u);
  EXPECT_EQ(window.lobbyState.FindChannel("pm:stranger")->unread, 1);
  EXPECT_EQ(window.lobbyState.FindUser("casper"), nullptr);

  // A status word out of range or with junk reads as 0.
  Feed({"CLIENTSTATUS alice 4294967296", "CLIENTSTATUS carol x"});
  EXPECT_FALSE(window.lobbyState.FindUser("alice")->inGame);
  EXPECT_EQ(window.lobbyState.FindUser("alice")->rank, 0);
  EXPECT_EQ(window.lobbyState.FindUser("carol")->info, "");

  // Tabs are separators for the words and part of the text.
  Feed({"SAID\tmain\talice\tx\ty"});
  EXPECT_EQ(window.chatMessages.back().text, "x\ty");

  // An ACCEPTED without a login that asked for it is the server's word.
  PalvestrineWindow fresh;
  fresh.HandleServerLine("ACCEPTED carol");
  EXPECT_TRUE(fresh.lobbyState.loggedIn);
  EXPECT_EQ(fresh.lobbyState.loginName, "carol");
  EXPECT_EQ(fresh.connection.QueuedLines(), (std::vector<std::string>{"MYSTATUS 0", "JOIN main", "CHANNELS"}));
}
