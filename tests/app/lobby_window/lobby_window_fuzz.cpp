// Arbitrary server lines, one per LF of the input, through the lobby window's
// dispatcher: nothing may crash, and the session model keeps its shape. The
// window starts in battle room 12 of the autohost "Host", so that room lines
// and autohost replies are reached too; the autohost's waits expire as the
// clock runs.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "app/lobby_window/palvestrine_window.h"
#include "lobby/session/settings.h"

using namespace palvestrine;

namespace {

// Holds the path made by LLVMFuzzerInitialize so that RemoveFolder, which takes no arguments, can
// find it at exit. The string is constructed before std::atexit is called, so the handler runs
// before the string is destroyed.
std::string g_folder;

// Runs as an exit handler, where an escaping exception would end in std::terminate; the error_code
// overload reports a failed removal without throwing.
void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(g_folder, ignored);
}

// Stays active in builds with NDEBUG, unlike assert, and the abort is what the fuzzer records as a
// crash for the current input.
void Check(bool ok) {
  if (!ok) std::abort();
}

// A line that begins with a control byte gets the command that byte picks, so
// that the fuzzer reaches every handler without guessing command names.
const char* const kCommands[] = {"TASSERVER",
                                 "ACCEPTED",
                                 "DENIED",
                                 "AGREEMENT",
                                 "AGREEMENTEND",
                                 "REGISTRATIONDENIED",
                                 "REGISTRATIONACCEPTED",
                                 "FAILED",
                                 "ADDUSER",
                                 "USERINFO",
                                 "REMOVEUSER",
                                 "CLIENTSTATUS",
                                 "JOIN",
                                 "CHANNEL",
                                 "CHANNELS",
                                 "CLIENTS",
                                 "JOINED",
                                 "LEFT",
                                 "SAID",
                                 "SAIDEX",
                                 "SAIDPRIVATE",
                                 "SAIDPRIVATEEX",
                                 "RING",
                                 "SAIDBATTLE",
                                 "SAIDBATTLEEX",
                                 "BATTLEOPENED",
                                 "BATTLECLOSED",
                                 "UPDATEBATTLEINFO",
                                 "JOINEDBATTLE",
                                 "LEFTBATTLE",
                                 "CLIENTBATTLESTATUS",
                                 "JOINBATTLE",
                                 "ADDOPENBATTLE",
                                 "REMOVEOPENBATTLE",
                                 "ADDSTARTRECT",
                                 "REMOVESTARTRECT",
                                 "FORCETEAMNO",
                                 "FORCEALLYNO",
                                 "JOINBATTLEFAILED",
                                 "REQUESTBATTLESTATUS",
                                 "SETSCRIPTTAGS",
                                 "SAIDBATTLE Host",
                                 "SAIDBATTLEEX Host",
                                 "SAIDBATTLE Bob",
                                 "SAID __battle__12 Host",
                                 "CLIENTSTATUS Host",
                                 "CLIENTSTATUS Bob",
                                 "JOINEDBATTLE 12",
                                 "LEFTBATTLE 12",
                                 "CLIENTBATTLESTATUS Bob"};

std::string Expand(const std::string& line) {
  // The cast matters where char is signed: a byte such as 0xC3 would otherwise be negative and
  // count as a control byte. Empty lines and lines starting at 0x20 or above go to the dispatcher
  // unchanged.
  if (line.empty() || static_cast<unsigned char>(line[0]) >= 0x20) return line;
  const size_t pick = static_cast<unsigned char>(line[0]) % (sizeof kCommands / sizeof kCommands[0]);
  // The picking byte is dropped and the rest becomes the arguments: byte 0x08 followed by "eve DE"
  // gives "ADDUSER eve DE".
  return std::string(kCommands[pick]) + " " + line.substr(1);
}

}  // namespace

// Called once by libFuzzer before the first input, so the environment is in place before any
// window exists.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Settings saved by the handlers go to a private folder, in memory where
  // possible: every ACCEPTED saves them.
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                               : std::filesystem::temp_directory_path();
  std::string folder = (base / "marvolund-fuzz-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, hence the writable data() pointer; from here
  // on folder holds the real path.
  if (!::mkdtemp(folder.data())) std::abort();
  g_folder = folder;
  std::atexit(RemoveFolder);
  ::setenv("HOME", folder.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
  // Values set in the shell that starts the fuzzer must not differ from run to run, or the same
  // input could behave differently.
  for (const char* name : {"PALVESTRINE_HOST", "PALVESTRINE_PORT", "PALVESTRINE_USER", "PALVESTRINE_PASSWORD"})
    ::unsetenv(name);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each input gets its own window, so a crash depends on that input alone and can be replayed.
  PalvestrineWindow window;
  double now = 1000.0;
  // The lambda refers to now itself, so adding to the variable below moves the window's clock
  // without another call.
  window.SetClock([&now] { return now; });
  window.client.settings.username = "Bob";
  SetPassword(window.client.settings, "secret");
  window.client.lobbyState.connected = true;
  window.client.account.Login();  // waits for the greeting
  // Order matters: the greeting and ACCEPTED finish the login, Host is announced before the battle
  // it founds, and the battle exists before Host and then Bob join it.
  for (const char* line :
       {"TASSERVER 0.38 * 8201 0", "ACCEPTED Bob", "ADDUSER Host DE 0 1 SPADS",
        "BATTLEOPENED 12 0 0 Host 10.0.0.5 8452 16 0 0 -1234 recoil\t105.1\tRed Rock\tt\tVelmarch 1.4",
        "JOINEDBATTLE 12 Host", "JOINBATTLE 12 hash", "REQUESTBATTLESTATUS"}) {
    window.Run([&] { return window.client.HandleServerLine(line); });
  }
  // The parity of the input's length picks the mode, so both modes are tried without taking a byte
  // away from the lines.
  window.client.autohost.SetAutoLaunchOnStart(size % 2 == 0);

  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  // With <= the piece after a final LF is also sent: "a\n" gives "a" and then an empty line, and
  // an empty input gives one empty line. The loop ends since start moves past size once no LF is
  // left.
  while (start <= input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    window.Run([&] { return window.client.HandleServerLine(Expand(input.substr(start, end - start))); });
    // Time advances by a fixed step per line, so a wait runs out after some number of further
    // lines and the result stays repeatable.
    now += 0.7;
    window.Run([&] { return window.client.ExpireAutohostWaits(); });
    start = end + 1;
  }

  std::set<std::string> names;
  for (const LobbyUser& user : window.client.lobbyState.users) {
    Check(names.insert(user.name).second);
    // Comparing addresses proves that the lookup leads to this very entry, not to a copy or to
    // another user.
    Check(window.client.lobbyState.FindUser(user.name) == &user);
  }
  std::set<std::string> channels;
  for (const LobbyChannel& channel : window.client.lobbyState.channels) {
    Check(channels.insert(channel.name).second);
    Check(std::set<std::string>(channel.members.begin(), channel.members.end()).size() == channel.members.size());
    // Lines may leave (a history's caps, a new room's chat), the count of
    // lines appended never goes down.
    Check(channel.unread >= 0 && channel.messages.size() <= static_cast<size_t>(channel.unread));
  }
  // -1 stands for no selection. The size is cast to int, since comparing -1 with an unsigned size
  // would turn it into the largest value and fail.
  Check(window.client.battleList.selected >= -1 &&
        window.client.battleList.selected < static_cast<int>(window.client.battleList.battles.size()));
  Check(window.client.battleList.battles.size() == window.client.lobbyState.battles.size());
  std::set<int> ids;
  std::set<std::string> founders;
  for (const BattleInfo& battle : window.client.lobbyState.battles) {
    Check(battle.id >= 0 && ids.insert(battle.id).second);
    // Battles without a founder are exempt, so several of them may coexist; a named founder may
    // have one battle only.
    Check(battle.founder.empty() || founders.insert(battle.founder).second);
  }
  // Each user is listed once, in its own battle's users and nowhere else;
  // each battle's users are gathered once, so a room of thousands is not
  // walked per member.
  std::map<int, std::set<std::string>> usersByBattle;
  size_t mapped = 0;
  for (const auto& [user, id] : window.client.room.BattleByUser()) {
    Check(id >= 0);
    // added is true just for the first user met in a battle, which is when that battle's list is
    // gathered; later users of the same battle reuse the set.
    auto [gathered, added] = usersByBattle.try_emplace(id);
    if (added) {
      size_t listed = 0;
      for (const std::string& name : window.client.room.BattleByUser().UsersIn(id)) {
        gathered->second.insert(name);
        ++listed;
      }
      // A name listed twice is counted twice but stored once, so the sizes differ.
      Check(gathered->second.size() == listed);
    }
    Check(gathered->second.count(user) == 1);
    ++mapped;
  }
  size_t listedInAll = 0;
  for (const auto& [id, users] : usersByBattle) listedInAll += users.size();
  // Catches a name that is listed in a battle but not mapped to it: with two users mapped and
  // three names listed, 3 != 2. Together with the count above, the map and the lists must agree
  // both ways.
  Check(listedInAll == mapped);
  // Room members may exist only while a battle is joined; leaving must clear them.
  Check(window.client.room.JoinedBattleId() >= 0 || window.client.lobbyState.battleMembers.empty());
  std::set<std::string> members;
  for (const BattleMember& member : window.client.lobbyState.battleMembers) Check(members.insert(member.name).second);
  std::set<int> allies;
  for (const StartRect& r : window.client.room.StartRects()) {
    Check(allies.insert(r.ally).second);
    for (const int edge : {r.left, r.top, r.right, r.bottom}) Check(edge >= 0 && edge <= 200);
  }
  Check(window.client.room.LocalTeam() >= 0 && window.client.room.LocalTeam() <= 15 &&
        window.client.room.LocalAlly() >= 0 && window.client.room.LocalAlly() <= 15);
  // A line break inside a queued line would reach the server as a second command, so text taken
  // from server lines must not carry one into a reply.
  for (const std::string& line : window.client.connection.QueuedLines()) {
    Check(!line.empty() && line.find_first_of("\r\n") == std::string::npos);
  }
  return 0;
}
