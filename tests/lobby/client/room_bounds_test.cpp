// What a server naming ever new users, ally teams and settings may make the
// room keep: each table of the room stays within its bound however many
// lines come, a line past it is said on the Log page, and lines that store a
// setting write the settings file only when the setting changes.

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lobby/session/field_bounds.h"
#include "lobby/session/settings.h"
#include "tests/lobby/client/room_steps.h"

using test::ClientRoomTest;
using test::OpenedLine;
using test::StatusWord;

using namespace palvestrine;

namespace {

// A name of 110 bytes, distinct for each number.
std::string LongName(size_t i) {
  std::string name = "u" + std::to_string(i) + "_";
  name.resize(110, 'x');
  return name;
}

struct NewNameFlood {
  const char* what;
  // The line that names the i-th new user.
  std::string (*line)(size_t i);
};

const NewNameFlood kNewNameFloods[] = {
    {"a status of a user in no battle",
     [](size_t i) { return "CLIENTBATTLESTATUS " + LongName(i) + " " + StatusWord(true, false, 1, 1, 0) + " 255"; }},
    {"a skill tag of a user in no battle",
     [](size_t i) { return "SETSCRIPTTAGS game/players/" + LongName(i) + "/skill=" + std::to_string(i % 50); }},
    {"a user joining the player's room", [](size_t i) { return "JOINEDBATTLE 12 " + LongName(i); }},
    {"a user joining another battle", [](size_t i) { return "JOINEDBATTLE 13 " + LongName(i); }},
    {"a user joining the player's room with a status",
     [](size_t i) {
       return "JOINEDBATTLE 12 " + LongName(i) + "\nCLIENTBATTLESTATUS " + LongName(i) + " " +
              StatusWord(false, true, 0, 0, 0);
     }},
};

size_t RoomUsersKept(const LobbyClient& client) {
  return client.room.LastMemberByUser().size() + client.lobbyState.battleMembers.size() +
         client.room.BattleByUser().size();
}

}  // namespace

TEST_F(ClientRoomTest, EveryTableOfTheRoomStaysWithinItsBoundForEverNewNames) {
  const size_t lines = 3 * kMaxRoomMembers;
  for (const NewNameFlood& flood : kNewNameFloods) {
    SCOPED_TRACE(flood.what);
    LobbyClient c;
    c.SetClock([this] { return now; });
    c.settings.username = "bob";
    c.lobbyState.connected = true;
    for (const std::string& line :
         {std::string("TASSERVER 0.38 * 8201 0"), std::string("ACCEPTED Bob"), std::string("ADDUSER Host DE 0 1 SPADS"),
          OpenedLine(12, "Host"), OpenedLine(13, "dave"), std::string("JOINBATTLE 12 hash")})
      c.HandleServerLine(line);
    const auto feed = [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) {
        const std::string text = flood.line(i);
        size_t start = 0;
        while (start <= text.size()) {
          const size_t end = std::min(text.find('\n', start), text.size());
          c.HandleServerLine(text.substr(start, end - start));
          start = end + 1;
        }
      }
      c.TakeNotices();
    };
    const size_t before = RoomUsersKept(c);
    feed(0, lines);
    // Each table holds no more than its bound: the room's members (and the
    // player), a battle's users, the statuses of users in no battle.
    EXPECT_LE(c.lobbyState.battleMembers.size(), kMaxRoomMembers + 1);
    EXPECT_LE(c.room.BattleByUser().UsersIn(12).size(), kMaxRoomMembers + 1);
    EXPECT_LE(c.room.BattleByUser().UsersIn(13).size(), kMaxRoomMembers + 1);
    EXPECT_LE(c.room.LastMemberByUser().size(), kMaxRoomMembers + RoomUsers::kMaxLooseStatuses + 2);
    const size_t full = RoomUsersKept(c);
    EXPECT_GT(full, before) << "the names within the bound are kept";
    // Past the bound nothing more is kept, and the Log page says why, once.
    feed(lines, lines + 500);
    EXPECT_EQ(RoomUsersKept(c), full);
    const auto said = std::count_if(
        c.lobbyState.protocolLog.begin(), c.lobbyState.protocolLog.end(),
        [](const auto& m) { return m.text.find(" not kept: a room keeps at most ") != std::string::npos; });
    EXPECT_EQ(said, 1);
  }
}

TEST_F(ClientRoomTest, TheRoomsOwnUsersStillChangeOnceItsTablesAreFull) {
  EnterRoom();
  Feed({"CLIENTBATTLESTATUS alice " + StatusWord(false, false, 1, 1, 0)});
  for (size_t i = 0; i < 2 * kMaxRoomMembers; ++i) {
    client.HandleServerLine("CLIENTBATTLESTATUS " + LongName(i) + " 0");
    client.HandleServerLine("JOINEDBATTLE 12 " + LongName(i));
  }
  Apply();
  // A member heard before the tables filled, the host and the player.
  Feed({"CLIENTBATTLESTATUS alice " + StatusWord(true, false, 3, 2, 0), "SETSCRIPTTAGS game/players/alice/skill=31",
        "CLIENTBATTLESTATUS Bob " + StatusWord(true, false, 5, 4, 0)});
  ASSERT_NE(Member("alice"), nullptr);
  EXPECT_EQ(Member("alice")->team, 3);
  EXPECT_TRUE(Member("alice")->ready);
  EXPECT_DOUBLE_EQ(client.room.LastMemberByUser().at("alice").skill, 31);
  ASSERT_NE(Member("Bob"), nullptr);
  EXPECT_EQ(client.room.LocalTeam(), 5);
  EXPECT_EQ(client.room.LocalAlly(), 4);
  // Someone who leaves makes room for someone new.
  ASSERT_EQ(Member("newcomer"), nullptr);
  ASSERT_NE(Member(LongName(0)), nullptr);
  Feed({"JOINEDBATTLE 12 newcomer"});
  EXPECT_EQ(Member("newcomer"), nullptr);
  Feed({"LEFTBATTLE 12 " + LongName(0), "JOINEDBATTLE 12 newcomer"});
  EXPECT_NE(Member("newcomer"), nullptr);
  EXPECT_EQ(MappedBattle("newcomer"), 12);
}

TEST_F(ClientRoomTest, StartBoxesAreKeptForTheSixteenAllyTeamsOnly) {
  EnterRoom();
  struct Case {
    std::string ally;
    bool kept;
  };
  const Case cases[] = {{"0", true},
                        {"15", true},
                        {"7", true},
                        {"16", false},
                        {"-1", false},
                        {"1000", false},
                        {std::to_string(INT_MAX), false},
                        {std::to_string(INT_MIN), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ally);
    client.room.ClearStartRects();
    Feed({"ADDSTARTRECT " + c.ally + " 1 2 3 4"});
    ASSERT_EQ(client.room.StartRects().size(), c.kept ? 1u : 0u);
    if (c.kept) {
      EXPECT_EQ(std::to_string(client.room.StartRects()[0].ally), c.ally);
    }
  }
  const std::vector<std::string> logged = Logged();
  EXPECT_EQ(
      std::count(logged.begin(), logged.end(), "ADDSTARTRECT for ally team 16 ignored: a game has ally teams 0 to 15"),
      1);
  // A flood of ever new ally numbers keeps a box per team, each the last one sent.
  client.room.ClearStartRects();
  for (int ally = 0; ally < 5000; ++ally)
    client.HandleServerLine("ADDSTARTRECT " + std::to_string(ally) + " " + std::to_string(ally % 200) + " 0 200 200");
  ASSERT_EQ(client.room.StartRects().size(), static_cast<size_t>(kMaxAllyTeams));
  std::vector<int> allies;
  for (const StartRect& r : client.room.StartRects()) {
    allies.push_back(r.ally);
    EXPECT_EQ(r.left, r.ally);
  }
  std::sort(allies.begin(), allies.end());
  for (int i = 0; i < kMaxAllyTeams; ++i) EXPECT_EQ(allies[static_cast<size_t>(i)], i);
}

TEST_F(ClientRoomTest, ALineThatStoresWhatIsStoredAlreadyWritesNoFile) {
  struct Case {
    const char* what;
    std::vector<std::string> setup;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"the login accepted", {}, "ACCEPTED Bob"},
      {"the registration accepted", {}, "REGISTRATIONACCEPTED"},
      {"the room's script password", {"JOINBATTLE 12 hash"}, "JOINEDBATTLE 12 Bob s3cret"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LobbyClient other;
    LikeFixtureClient(other);
    other.lobbyState.connected = true;
    for (const std::string& line : {std::string("TASSERVER 0.38 * 8201 0"), std::string("ACCEPTED Bob"),
                                    std::string("ADDUSER Host DE 0 1 SPADS"), OpenedLine(12, "Host")})
      other.HandleServerLine(line);
    for (const std::string& line : c.setup) other.HandleServerLine(line);
    // The first line stores what it carries.
    other.HandleServerLine(c.line);
    ASSERT_TRUE(std::filesystem::exists(SettingsFilePath()));
    const uint64_t writes = other.SettingsWrites();
    std::filesystem::remove(SettingsFilePath());
    // The same line again (second, third, a hundredth) changes nothing.
    for (int i = 0; i < 100; ++i) other.HandleServerLine(c.line);
    EXPECT_FALSE(std::filesystem::exists(SettingsFilePath()));
    EXPECT_EQ(other.SettingsWrites(), writes);
    // A line that changes a stored value writes the file again.
    other.launch.ToggleUnreadyOnGameEnd();
    EXPECT_TRUE(std::filesystem::exists(SettingsFilePath()));
    EXPECT_EQ(LoadSettings().unready_on_game_end, other.settings.unready_on_game_end);
    std::filesystem::remove(SettingsFilePath());
  }
  // A new script password is stored at once.
  ListRoom();
  Feed({"JOINBATTLE 12 hash", "JOINEDBATTLE 12 Bob first", "JOINEDBATTLE 12 Bob second"});
  EXPECT_EQ(LoadSettings().last_script_password, "second");
}
