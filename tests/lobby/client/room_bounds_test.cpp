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

#include "lobby/client/server_commands.h"
#include "lobby/session/field_bounds.h"
#include "lobby/session/settings.h"
#include "tests/lobby/client/room_steps.h"
#include "tests/support/server_command_flood.h"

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
    {"a listed user joining another battle",
     [](size_t i) { return "ADDUSER " + LongName(i) + " DE 0 1\nJOINEDBATTLE 13 " + LongName(i); }},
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

// Room lines a server never sends, past every table's bound (a new user on
// every line, in a battle never opened, or listed only for its lines): made
// from the catalogue's rows of the room's words, a row per word and per way
// a user comes and goes.
// Which battle the lines of the `i`th user name: a new one never opened, one
// of kListed listed ones (a battle holds kMaxRoomMembers: the lines of many
// fill the tables that hold every battle's users), or a new room the player
// is put in for each user.
enum class Battles { NeverOpened, Listed, RoomAfterRoom };
constexpr int kListed = 2 * static_cast<int>(kMaxUsers / kMaxRoomMembers);
constexpr int kFirstListed = 2000;
int CrowdingBattle(Battles battles, size_t i) {
  switch (battles) {
    case Battles::NeverOpened: return 1000000 + static_cast<int>(i);
    case Battles::Listed: return kFirstListed + static_cast<int>(i) % kListed;
    case Battles::RoomAfterRoom: return 3000000 + static_cast<int>(i);
  }
  return -1;
}

struct CrowdingFlood {
  const char* what;
  // The catalogue's words of each user's lines, in order.
  std::vector<const char*> words;
  Battles battles;
};

const CrowdingFlood kCrowdingFloods[] = {
    {"unlisted users into a battle never opened", {"JOINEDBATTLE"}, Battles::NeverOpened},
    {"unlisted users leaving a battle never opened", {"LEFTBATTLE"}, Battles::NeverOpened},
    {"statuses of unlisted users", {"CLIENTBATTLESTATUS"}, Battles::NeverOpened},
    {"bots in a battle never opened", {"ADDBOT", "UPDATEBOT"}, Battles::NeverOpened},
    {"skills of unlisted users", {"SETSCRIPTTAGS"}, Battles::NeverOpened},
    {"the player put in rooms never opened", {"JOINBATTLE"}, Battles::RoomAfterRoom},
    {"unlisted users with a status and a skill in a listed battle",
     {"JOINEDBATTLE", "CLIENTBATTLESTATUS", "SETSCRIPTTAGS"},
     Battles::Listed},
    {"listed users in a listed battle with a status, gone offline",
     {"ADDUSER", "JOINEDBATTLE", "CLIENTBATTLESTATUS", "REMOVEUSER"},
     Battles::Listed},
    {"the player put in rooms one after another, each with a member",
     {"JOINBATTLE", "JOINEDBATTLE", "CLIENTBATTLESTATUS"},
     Battles::RoomAfterRoom},
};

// The line of `word` for the `i`th user: the catalogue's form filled anew
// for every line, its first name the user's ("u" and the number); the
// battle `room`.
std::string CrowdingLine(const char* word, size_t i, int room) {
  const ServerCommand* row = FindServerCommand(word);
  EXPECT_NE(row, nullptr) << word;
  if (!row) return "";
  const std::string user = "u" + std::to_string(i);
  // A skill tag names its user in its key.
  if (std::string_view(word) == "SETSCRIPTTAGS") return "SETSCRIPTTAGS game/players/" + user + "/skill=[20]";
  std::string line = test::FloodLine(*row, test::FloodKind::New, i, room);
  const size_t name = line.find(" n" + std::to_string(i) + "f");
  EXPECT_NE(name, std::string::npos) << line;
  if (name == std::string::npos) return line;
  const size_t end = std::min(line.find(' ', name + 1), line.size());
  return line.replace(name + 1, end - name - 1, user);
}

void PrintTo(const CrowdingFlood& flood, std::ostream* os) { *os << flood.what; }

class RoomCrowding : public ClientRoomTest, public ::testing::WithParamInterface<CrowdingFlood> {};

TEST_P(RoomCrowding, NoRoomLineAServerNeverSendsCrowdsOutThePlayersRoom) {
  const size_t names = kMaxUsers + 2 * kMaxRoomMembers;
  const CrowdingFlood& flood = GetParam();
  LobbyClient c;
  LikeFixtureClient(c);
  c.lobbyState.connected = true;
  for (const std::string& line : {std::string("TASSERVER 0.38 * 8201 0"), std::string("ACCEPTED Bob")})
    c.HandleServerLine(line);
  for (const std::string& line : test::ListRoomLines()) c.HandleServerLine(line);
  if (flood.battles == Battles::Listed)
    for (int id = kFirstListed; id < kFirstListed + kListed; ++id)
      c.HandleServerLine(OpenedLine(id, "f" + std::to_string(id)));
  for (const std::string& line : test::EnterRoomLines()) c.HandleServerLine(line);
  for (size_t i = 0; i < names; ++i) {
    const int room = CrowdingBattle(flood.battles, i);
    for (const char* word : flood.words) c.HandleServerLine(CrowdingLine(word, i, room));
    if (i % 4096 == 0) c.TakeNotices();
  }
  c.TakeNotices();
  // The player's room, and a member who joins it now (listed nowhere).
  for (const std::string& line : {std::string("JOINBATTLE 12 hash"), std::string("JOINEDBATTLE 12 zoe"),
                                  "CLIENTBATTLESTATUS zoe " + StatusWord(true, false, 3, 1, 0),
                                  std::string("SETSCRIPTTAGS game/players/zoe/skill=[33]"),
                                  "CLIENTBATTLESTATUS alice " + StatusWord(false, false, 2, 0, 0)})
    c.HandleServerLine(line);
  EXPECT_EQ(c.room.JoinedBattleId(), 12);
  EXPECT_EQ(c.room.BattleByUser().BattleOf("zoe"), 12);
  EXPECT_EQ(c.room.BattleByUser().BattleOf("Bob"), 12);
  const BattleMember* zoe = c.lobbyState.battleMembers.Find("zoe");
  ASSERT_NE(zoe, nullptr);
  EXPECT_EQ(zoe->team, 3);
  EXPECT_TRUE(zoe->ready);
  EXPECT_DOUBLE_EQ(zoe->skill, 33);
  const BattleMember* alice = c.lobbyState.battleMembers.Find("alice");
  ASSERT_NE(alice, nullptr);
  EXPECT_EQ(alice->team, 2);
  // Of the room, only Host and Bob named no status: zoe's and alice's are known.
  EXPECT_EQ(c.room.BattleByUser().CountsIn(12).unknown, 2);
  // And what the lines left stays within the bounds.
  EXPECT_LE(c.room.BattleByUser().size(), kMaxUsers + kMaxRoomMembers + 2);
  EXPECT_LE(c.room.LastMemberByUser().size(), RoomUsers::kMaxStatuses);
}

std::string CrowdingName(const ::testing::TestParamInfo<CrowdingFlood>& info) {
  std::string name;
  for (const char* word : info.param.words) name += std::string(name.empty() ? "" : "_") + word;
  return name;
}

INSTANTIATE_TEST_SUITE_P(RoomWords, RoomCrowding, ::testing::ValuesIn(kCrowdingFloods), CrowdingName);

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

TEST_F(ClientRoomTest, PasswordsConfirmedOnEveryLineAreSavedEveryFewSecondsAndAtTheEnd) {
  EnterRoom();
  const auto saved = [] { return LoadSettings().last_script_password; };
  const int atOnce = static_cast<int>(BattleRoom::kPasswordSaves);
  // The first few are saved at once.
  for (int i = 0; i < atOnce; ++i) {
    Feed({"JOINEDBATTLE 12 Bob p" + std::to_string(i)});
    EXPECT_EQ(saved(), "p" + std::to_string(i));
  }
  const uint64_t writes = client.SettingsWrites();
  // The next ones, on every line, wait: the newest is held.
  for (int i = atOnce; i <= 100; ++i) client.HandleServerLine("JOINEDBATTLE 12 Bob p" + std::to_string(i));
  client.PumpSessionTimers();
  EXPECT_EQ(client.SettingsWrites(), writes);
  EXPECT_EQ(client.settings.last_script_password, "p100");
  EXPECT_EQ(saved(), "p" + std::to_string(atOnce - 1));
  // Its time come, it is saved, once.
  now += BattleRoom::kPasswordSaveSeconds;
  client.PumpSessionTimers();
  client.PumpSessionTimers();
  EXPECT_EQ(client.SettingsWrites(), writes + 1);
  EXPECT_EQ(saved(), "p100");
  // One held when the program ends is saved then.
  for (int i = 101; i <= 110; ++i) client.HandleServerLine("JOINEDBATTLE 12 Bob p" + std::to_string(i));
  EXPECT_NE(saved(), "p110");
  client.Close();
  EXPECT_EQ(saved(), "p110");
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
