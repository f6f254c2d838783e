/*
 * Checks the script that is written to join a battle: its text, where it is stored, its file mode
 * and the errors that stop it. Each test builds a battle with Battle(), adjusts the fixture's
 * settings and calls WriteBattleScript, which returns the script's path, or an empty path with the
 * reason in its error argument. Good scripts are compared byte for byte with files kept in the
 * source tree. The fixture points the home and cache folders into a temporary folder, so that
 * nothing lands in the real ones. The checks for host addresses and for script values are also
 * tested directly.
 */
#include "lobby/content/start_script.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "lobby/session/battle_info.h"
#include "lobby/session/settings.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

using namespace palvestrine;
namespace fs = std::filesystem;

namespace {

// MARVOLUND_SOURCE_DIR must be set to the root of the source tree before the tests run.
fs::path ExpectedScript(const std::string& name) {
  return fs::path(std::getenv("MARVOLUND_SOURCE_DIR")) / "tests/lobby/content/start_scripts" / (name + ".txt");
}

// Uses lstat, so a link would show its own mode and not that of its target. The mask drops the
// file type and keeps the permission bits with setuid, setgid and sticky, so an unexpected special
// bit fails the comparison too.
unsigned ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Takes any host, port and password unchecked, so that tests can pass bad ones; the other fields
// are fixed because the expected script files depend on them.
BattleInfo Battle(int id, const std::string& host, int port, const std::string& password) {
  BattleInfo battle;
  battle.id = id;
  battle.founder = "Autohost";
  battle.hostIp = host;
  battle.hostPort = port;
  battle.scriptPassword = password;
  battle.mapName = "TestMap 1.0";
  battle.gameName = "TestGame 1.0";
  return battle;
}

class StartScriptTest : public ::testing::Test {
 protected:
  // The scripts folder is only named here, not created; the writer has to make it.
  StartScriptTest() {
    env.Set("HOME", (dir.path() / "home").string()).Set("XDG_CACHE_HOME", (dir.path() / "cache").string());
    settings.username = "tester";
    settings.script_directory = dir.path() / "scripts";
  }
  test::TempDir dir;
  test::ScopedEnv env;
  Settings settings;
  StartScriptWriter writer;
};

}  // namespace

TEST_F(StartScriptTest, BattlesGiveTheExpectedScripts) {
  struct Case {
    const char* what;
    BattleInfo battle;
    std::string player;
    bool spectator;
    std::string expected;  // file under start_scripts/
  };
  // Same battle as the plain player case but with tags, so both can be held against the same
  // expected file.
  BattleInfo withTags = Battle(42, "10.0.0.5", 8452, "a1b2c3d4");
  // Script tags come from the room and never reach the client's script,
  // whatever they hold.
  withTags.scriptTags = {{"game/modoptions/startmetal", "1000"},
                         {"game/hosttype", "SPADS;}\n[GAME]{IsHost=1;"},
                         {"game/players/tester/skill", "[25]"}};
  const Case cases[] = {
      {"player with a script password", Battle(42, "10.0.0.5", 8452, "a1b2c3d4"), "tester", false, "player"},
      {"spectator: the host decides, the script is the same", Battle(42, "10.0.0.5", 8452, "a1b2c3d4"), "tester", true,
       "player"},
      {"script tags stay out", withTags, "tester", false, "player"},
      {"no script password: no password line", Battle(42, "10.0.0.5", 8452, ""), "tester", false, "no_password"},
      {"IPv6 host, top port, clan tag and UTF-8 name, blank in the password", Battle(42, "::1", 65535, "pass word!"),
       "[AB]Bj\xc3\xb6rn", false, "ipv6_unicode"},
      {"host name, port 1", Battle(42, "battle-7.example.org", 1, ""), "spec_tator", true, "host_name"},
  };
  // The cases share battle 42 and so write to the same path; each script has to replace the one
  // before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The player name and the spectator choice reach the writer through the settings, not through
    // the battle.
    settings.username = c.player;
    settings.last_spectator = c.spectator;
    std::string error;
    const fs::path written = writer.WriteBattleScript(c.battle, settings, error);
    // An assertion, so that a failed write ends the test with its error instead of going on to
    // read a file that is not there.
    ASSERT_EQ(written, dir.path() / "scripts" / "script-battle-42.txt") << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(test::ReadFile(written), test::ReadFile(ExpectedScript(c.expected)));
    EXPECT_EQ(ModeOf(written), 0600u);  // it holds the script password
  }
}

TEST_F(StartScriptTest, ValuesThatCouldChangeTheScriptBlockTheLaunch) {
  // The common end of the message for the player name and the script password; host addresses have
  // a message of their own.
  const std::string unsafe =
      " holds a character a start script cannot carry (';', '{', '}', '=' or a control character)";
  struct Case {
    BattleInfo battle;
    std::string player;
    std::string error;
  };
  const std::string blocked = "battle launch blocked: ";
  // Port 65536 is one past the highest port, while zero and negative ports count as missing. In
  // the host with the zero byte the length 18 is given explicitly, as 8 characters, the zero and 9
  // more; without it the string would end at the zero and be a valid address.
  const Case cases[] = {
      {Battle(42, "10.0.0.5", 0, "pw"), "tester", blocked + "missing host IP/port for battle 42"},
      {Battle(42, "10.0.0.5", -8452, "pw"), "tester", blocked + "missing host IP/port for battle 42"},
      {Battle(42, "", 8452, "pw"), "tester", blocked + "missing host IP/port for battle 42"},
      {Battle(42, "10.0.0.5", 65536, "pw"), "tester", blocked + "the host port of battle 42 (65536) is out of range"},
      {Battle(42, "10.0.0.5;IsHost=1", 8452, "pw"), "tester",
       blocked + "the host address of battle 42 is not a valid address"},
      {Battle(42, "10.0.0.5\n\tIsHost=1", 8452, "pw"), "tester",
       blocked + "the host address of battle 42 is not a valid address"},
      {Battle(42, std::string("10.0.0.5\0;IsHost=1", 18), 8452, "pw"), "tester",
       blocked + "the host address of battle 42 is not a valid address"},
      {Battle(42, "999.0.0.1", 8452, "pw"), "tester", blocked + "the host address of battle 42 is not a valid address"},
      {Battle(42, "-host.example.org", 8452, "pw"), "tester",
       blocked + "the host address of battle 42 is not a valid address"},
      {Battle(42, "host name", 8452, "pw"), "tester", blocked + "the host address of battle 42 is not a valid address"},
      {Battle(42, "10.0.0.5", 8452, "pw"), "", blocked + "the player name is empty"},
      {Battle(42, "10.0.0.5", 8452, "pw"), "tes;ter", blocked + "the player name" + unsafe},
      {Battle(42, "10.0.0.5", 8452, "pw"), "tester}", blocked + "the player name" + unsafe},
      {Battle(42, "10.0.0.5", 8452, "pw"), "te{ster", blocked + "the player name" + unsafe},
      {Battle(42, "10.0.0.5", 8452, "pw"), "IsHost=1", blocked + "the player name" + unsafe},
      {Battle(42, "10.0.0.5", 8452, "pw"), "tab\tname", blocked + "the player name" + unsafe},
      {Battle(42, "10.0.0.5", 8452, "pw"), "del\x7f", blocked + "the player name" + unsafe},
      {Battle(42, "10.0.0.5", 8452, "pw;\n\tIsHost=1"), "tester",
       blocked + "the script password of battle 42" + unsafe},
      {Battle(42, "10.0.0.5", 8452, "p}w"), "tester", blocked + "the script password of battle 42" + unsafe},
      {Battle(42, "10.0.0.5", 8452, "p\rw"), "tester", blocked + "the script password of battle 42" + unsafe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    settings.username = c.player;
    // A starting text that no case expects, which shows that the writer really sets the error.
    std::string error = "untouched";
    EXPECT_EQ(writer.WriteBattleScript(c.battle, settings, error), fs::path());
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(fs::exists(dir.path() / "scripts" / "script-battle-42.txt"));
  }
  EXPECT_TRUE(fs::is_directory(dir.path() / "scripts"));  // the folder is made before the checks
}

TEST_F(StartScriptTest, HostAddressesAndValues) {
  for (const char* good :
       {"10.0.0.5", "127.0.0.1", "::1", "2001:db8::7", "::ffff:10.0.0.5", "localhost", "battle-7.example.org", "a.b2"})
    EXPECT_TRUE(IsValidHostAddress(good)) << good;
  // Names made of numbers must be full IPv4 addresses: "12.34" and "1.2.3.4.5" are refused instead
  // of passing as host names. Brackets around an IPv6 address are refused too.
  for (const char* bad : {"", "10.0.0", "10.0.0.256", "1.2.3.4.5", "0x7f.0.0.1", "host_name", "a..b", "a-.b", ".a",
                          "a.", "[::1]", "::1;", "2001:db8::7::1", "12.34"})
    EXPECT_FALSE(IsValidHostAddress(bad)) << bad;
  // One label may have at most 63 characters, so 64 is too long even in a short name.
  EXPECT_FALSE(IsValidHostAddress(std::string(64, 'a') + ".org"));
  // Three labels of 63 with their three dots take 192 characters; 61 more make 253, the longest
  // name accepted, and 62 make 254.
  const std::string label(63, 'a');
  EXPECT_TRUE(IsValidHostAddress(label + "." + label + "." + label + "." + std::string(61, 'a')));  // 253 long
  EXPECT_FALSE(IsValidHostAddress(label + "." + label + "." + label + "." + std::string(62, 'a')));
  // Comment marks, brackets, blanks and UTF-8 bytes may stay in a value.
  EXPECT_TRUE(IsScriptSafeValue("[AB]Name_1 //x /*y*/ \xc3\xb6"));
  // An empty value passes this check; the writer itself refuses an empty player name and leaves
  // out the line of an empty password.
  EXPECT_TRUE(IsScriptSafeValue(""));
}

TEST_F(StartScriptTest, WithoutAScriptFolderTheScriptGoesToAPrivateFolderOfTheUser) {
  settings.script_directory.clear();
  std::string error;
  const fs::path written = writer.WriteBattleScript(Battle(7, "10.0.0.5", 8452, "pw"), settings, error);
  const fs::path folder = dir.path() / "cache" / "Marvolund" / "ostrel-palvestrine";
  ASSERT_EQ(written, folder / "script-battle-7.txt") << error;
  // Both folders the writer adds below the cache folder must be closed to others, not just the
  // inner one.
  EXPECT_EQ(ModeOf(dir.path() / "cache" / "Marvolund"), 0700u);
  EXPECT_EQ(ModeOf(folder), 0700u);
  EXPECT_EQ(ModeOf(written), 0600u);

  // A cache folder that is a link (planted, or pointing at a shared place) is refused.
  const fs::path elsewhere = dir.path() / "shared";
  fs::create_directories(elsewhere);
  // The same writer is used again, so the cache folder has to be looked up on each call and not
  // remembered from the first.
  env.Set("XDG_CACHE_HOME", (dir.path() / "cache2").string());
  fs::create_directories(dir.path() / "cache2");
  fs::create_directory_symlink(elsewhere, dir.path() / "cache2" / "Marvolund");
  EXPECT_EQ(writer.WriteBattleScript(Battle(7, "10.0.0.5", 8452, "pw"), settings, error), fs::path());
  EXPECT_EQ(error, "failed to create script directory: '" + (dir.path() / "cache2" / "Marvolund").string() +
                       "' is a link, not a private folder");
  // The refusal must come before anything is created, or the inner folder would appear in the
  // link's target.
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(StartScriptTest, FolderAndFileFailuresAreReportedAndLinksAreNotWrittenThrough) {
  // A folder that cannot be made: a regular file stands in its path.
  test::WriteFile(dir.path() / "blocker", "x");
  settings.script_directory = dir.path() / "blocker" / "scripts";
  std::string error;
  EXPECT_EQ(writer.WriteBattleScript(Battle(42, "10.0.0.5", 8452, "pw"), settings, error), fs::path());
  // rfind with position 0 tests only the start of the text, so this asks for the prefix; the next
  // check asks that some reason follows it, without fixing its wording.
  EXPECT_EQ(error.rfind("failed to create script directory: ", 0), 0u) << error;
  EXPECT_GT(error.size(), std::string("failed to create script directory: ").size());

  // A folder where the script should be.
  settings.script_directory = dir.path() / "scripts";
  const fs::path script = dir.path() / "scripts" / "script-battle-42.txt";
  // Makes a folder with the script's own name, and not an empty one, so a simple remove could not
  // clear the way either.
  fs::create_directories(script / "inside");
  EXPECT_EQ(writer.WriteBattleScript(Battle(42, "10.0.0.5", 8452, "pw"), settings, error), fs::path());
  EXPECT_EQ(error.rfind("failed to write " + script.string() + " (", 0), 0u) << error;
  // Frees the name for the link that is created next.
  fs::remove_all(script);

  // A link planted at the script's name is replaced; its target stays.
  const fs::path victim = dir.path() / "victim.txt";
  test::WriteFile(victim, "precious\n");
  fs::create_symlink(victim, script);
  ASSERT_EQ(writer.WriteBattleScript(Battle(42, "10.0.0.5", 8452, "a1b2c3d4"), settings, error), script) << error;
  EXPECT_FALSE(fs::is_symlink(script));
  EXPECT_EQ(test::ReadFile(script), test::ReadFile(ExpectedScript("player")));
  // Writing through the link would have left the new script here.
  EXPECT_EQ(test::ReadFile(victim), "precious\n");

  // An earlier script of the battle is replaced whole.
  ASSERT_EQ(writer.WriteBattleScript(Battle(42, "10.0.0.5", 8452, ""), settings, error), script) << error;
  // The first script had a password line and this one has none, so leftovers of the old text would
  // show.
  EXPECT_EQ(test::ReadFile(script), test::ReadFile(ExpectedScript("no_password")));
}

TEST_F(StartScriptTest, ARelativeScriptFolderGivesAnAbsoluteScriptPath) {
  const fs::path previous = fs::current_path();
  // The working folder belongs to the whole process, so it is put back right after the call,
  // before any check. The path must therefore have been made absolute during the call.
  fs::current_path(dir.path());
  settings.script_directory = "relative/scripts";
  std::string error;
  const fs::path written = writer.WriteBattleScript(Battle(5, "10.0.0.5", 8452, ""), settings, error);
  fs::current_path(previous);
  EXPECT_EQ(written, dir.path() / "relative" / "scripts" / "script-battle-5.txt") << error;
  EXPECT_TRUE(written.is_absolute());
}
