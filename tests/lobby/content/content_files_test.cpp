// The building blocks of the local scan: checksums, map validation, engine
// paths, factions and rapid package lists.
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lobby/content/archive_names.h"
#include "lobby/content/content_records.h"
#include "lobby/content/engine_files.h"
#include "lobby/content/file_checksum.h"
#include "lobby/content/game_factions.h"
#include "lobby/content/rapid_packages.h"
#include "lobby/session/lobby_helpers.h"
#include "platform/process_status.h"
#include "tests/support/cost_growth.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/without_file_override.h"
#include "tests/support/write_file.h"
#include "tests/support/write_gzip.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using namespace palvestrine;

namespace {

using test::WriteFile;
using test::WriteGzip;

// Fills `size` bytes with 'x' and lays `head` over the start, so a case can set a signature and a
// length independently. `size` must be at least the length of `head`, because the loop writes by
// index without checking.
std::string Bytes(std::initializer_list<unsigned char> head, size_t size) {
  std::string s(size, 'x');
  size_t i = 0;
  for (unsigned char c : head) s[i++] = static_cast<char>(c);
  return s;
}

// Sets the process-wide platform switch for one scope. The destructor sets it to off rather than
// to its former value, so instances must not be nested: the end of an inner one would also end the
// outer one's setting.
class WindowsSwitch {
 public:
  explicit WindowsSwitch(bool on) { SetWindowsPlatform(on); }
  ~WindowsSwitch() { SetWindowsPlatform(false); }
};

// Two different hashes of 32 hex digits, a shape the rapid list reader accepts. The package file
// of a hash is named after it, with .sdp added.
const std::string kHashA = "0123456789abcdef0123456789abcdef";
const std::string kHashB = "fedcba9876543210fedcba9876543210";

}  // namespace

TEST(FileChecksum, MatchesPublishedFnv1aVectorsAndAWholeBufferComputation) {
  test::TempDir dir;
  // Published FNV-1a 64 test vectors.
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", "cbf29ce484222325"}, {"a", "af63dc4c8601ec8c"}, {"foobar", "85944171f73967e8"}};
  // The empty text has a hash of its own, the FNV offset basis, so an empty file stays distinct
  // from an unreadable one, whose result is the empty string.
  for (const auto& [text, expected] : vectors) {
    WriteFile(dir.path() / "v", text);
    EXPECT_EQ(FileChecksum(dir.path() / "v"), expected) << "'" << text << "'";
  }
  // A file that spans several 8 KiB reads and ends part-way into one, against
  // a one-pass computation over the whole buffer.
  std::mt19937 rng(7);
  // 24593 bytes are three full reads and a tail of 17. A hash that restarted at each read, or took
  // in old buffer bytes behind the tail, would differ from the one-pass value.
  std::string big(3 * 8192 + 17, '\0');
  for (char& c : big) c = static_cast<char>(rng());
  WriteFile(dir.path() / "big.sd7", big);
  unsigned long long h = 14695981039346656037ULL;
  // The bytes must be unsigned here: a negative char would be sign-extended and flip the upper
  // bits of the hash as well.
  for (unsigned char c : big) h = (h ^ c) * 1099511628211ULL;
  // Room for 16 hex digits and the terminator; the zero padding in the format keeps the length
  // fixed for hashes with leading zeros.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", h);
  EXPECT_EQ(FileChecksum(dir.path() / "big.sd7"), text);
}

TEST(FileChecksum, IsEmptyWhenTheFileCannotBeReadWhole) {
  test::TempDir dir;
  EXPECT_EQ(FileChecksum(dir.path() / "missing.sdz"), "");
  EXPECT_EQ(FileChecksum(dir.path()), "");  // a folder opens but cannot be read
  // /proc/self/mem opens but its first read fails: no hash of nothing.
  EXPECT_EQ(FileChecksum("/proc/self/mem"), "");
  WriteFile(dir.path() / "locked.sdz", "content");
  ::chmod((dir.path() / "locked.sdz").c_str(), 0);
  // A process with root's override can read a file of mode 0, so the check has to run without that
  // right to see the failure.
  test::RunWithoutFileOverride([&] { EXPECT_EQ(FileChecksum(dir.path() / "locked.sdz"), ""); });
}

TEST(MapArchiveSignature, ValidatesBySignatureAndSize) {
  test::TempDir dir;
  const std::vector<unsigned char> z7 = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
  struct Case {
    std::string name;
    std::string bytes;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"Foo.sd7", Bytes({0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C}, 2000), true},
      {"Small.sd7", Bytes({0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C}, 1023), false},
      {"Edge.sd7", Bytes({0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C}, 1024), true},
      {"Wrong.sd7", Bytes({0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1D}, 2000), false},
      {"Zip7.sd7", Bytes({0x50, 0x4B}, 2000), false},
      {"Bar.sdz", Bytes({0x50, 0x4B}, 1024), true},
      {"Other.SDZ", Bytes({0x52, 0x61}, 1024), false},
      {"Upper.SDZ", Bytes({0x50, 0x4B}, 5000), true},
      {"SmallZip.sdz", Bytes({0x50, 0x4B}, 1023), false},
      {"Baz.sdp", Bytes({}, 4096), false},
      {"Qux.sdp", Bytes({}, 4097), true},
      {"Tiny.sdd", Bytes({}, 3), false},  // a file is no unpacked archive
      {"readme.txt", Bytes({0x50, 0x4B}, 5000), false},
      {"Seven.7z", Bytes({0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C}, 2000), false},
      {"Zipped.zip", Bytes({0x50, 0x4B}, 2000), false},
  };
  std::filesystem::create_directories(dir.path() / "Unpacked.sdd");
  EXPECT_TRUE(LooksLikeItsArchiveKind(dir.path() / "Unpacked.sdd", "Unpacked.sdd"));
  // The path is the same folder as above but the name differs: the kind is taken from the name
  // passed in, and a folder does not pass as an .sd7.
  EXPECT_FALSE(LooksLikeItsArchiveKind(dir.path() / "Unpacked.sdd", "Unpacked.sd7"));
  for (const Case& c : cases) {
    WriteFile(dir.path() / c.name, c.bytes);
    EXPECT_EQ(LooksLikeItsArchiveKind(dir.path() / c.name, c.name), c.valid) << c.name;
  }
  EXPECT_FALSE(LooksLikeItsArchiveKind(dir.path() / "missing.sd7", "missing.sd7"));
}

TEST(EngineFiles, VersionComesFromTheEngineFolderAbovePlatformFolders) {
  // A lower-case "spring " or "recoil_" in front of the version is cut off, while "Spring 105.0"
  // keeps its prefix because that match respects case. Platform folders such as Win64 and X86 are
  // recognised in any case. For /bin/spring no folder is left once bin is stepped over, so the
  // version is empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/d/engine/105.1.1-2511-gabc/spring.exe", "105.1.1-2511-gabc"},
      {"/d/engines/spring 105.0/spring.exe", "105.0"},
      {"/d/engines/recoil_2025.04.10/bin/recoil.exe", "2025.04.10"},
      {"/d/engine/Spring 105.0/spring.exe", "Spring 105.0"},
      // Every platform level is stepped over, not only the first.
      {"/d/engine/103.0/bin/x64/spring.exe", "103.0"},
      {"/d/engine/104.0/Win64/X86/spring.exe", "104.0"},
      {"/d/engine/106.0/spring", "106.0"},
      {"/bin/spring", ""},
  };
  for (const auto& [path, version] : cases) EXPECT_EQ(EngineVersionFromPath(path), version) << path;
}

TEST(EngineFiles, ExecutableTestAndPlatformFollowTheWindowsSwitch) {
  test::TempDir dir;
  WriteFile(dir.path() / "spring", "#!/bin/sh\n");
  WriteFile(dir.path() / "plain", "data");
  WriteFile(dir.path() / "spring.exe", "MZ");
  fs::permissions(dir.path() / "spring", fs::perms::owner_exec, fs::perm_options::add);
  fs::create_directory(dir.path() / "folder");
  // The folder gets every permission bit, so its rejection below can come only from its being a
  // folder.
  fs::permissions(dir.path() / "folder", fs::perms::all);
  fs::create_symlink("/usr/games/spring-headless", dir.path() / "linked");
  {
    // Each switch has its own block, so the first is destroyed before the second is set.
    WindowsSwitch off(false);
    EXPECT_THAT(EngineExecutableNames(), ElementsAre("recoil", "spring"));
    EXPECT_TRUE(IsExecutableFile(dir.path() / "spring"));
    EXPECT_TRUE(IsExecutableFile(dir.path() / "linked"));
    EXPECT_FALSE(IsExecutableFile(dir.path() / "plain"));
    EXPECT_FALSE(IsExecutableFile(dir.path() / "folder"));
    EXPECT_FALSE(IsExecutableFile(dir.path() / "missing"));
    EXPECT_EQ(EnginePlatformOf(dir.path() / "spring"), EnginePlatformLinux);
    // Without an execute bit the file is no engine for Linux, and its platform stays unknown.
    EXPECT_EQ(EnginePlatformOf(dir.path() / "plain"), EnginePlatformUnknown);
  }
  {
    WindowsSwitch on(true);
    EXPECT_THAT(EngineExecutableNames(), ElementsAre("recoil.exe", "spring.exe"));
    // Under the Windows conventions the suffix decides, not the mode: spring.exe passes though it
    // was given no execute bit, and spring fails although it has one.
    EXPECT_TRUE(IsExecutableFile(dir.path() / "spring.exe"));
    EXPECT_FALSE(IsExecutableFile(dir.path() / "spring"));
    EXPECT_EQ(EnginePlatformOf(dir.path() / "spring.exe"), EnginePlatformWindows);
    // No file of this spelling was written; the platform follows from the name, whatever its case.
    EXPECT_EQ(EnginePlatformOf(dir.path() / "SPRING.EXE"), EnginePlatformWindows);
    EXPECT_EQ(EnginePlatformOf(dir.path() / "spring"), EnginePlatformUnknown);
  }
  EXPECT_STREQ(EnginePlatformName(2), "linux");
  // A number outside the known platforms gets a name too, so a caller can print any stored value.
  EXPECT_STREQ(EnginePlatformName(7), "unknown");
}

// A native engine is usable: platform 2 on Linux, 1 under the Windows
// conventions; an engine of unknown platform is tried everywhere.
TEST(EngineFiles, UsablePlatformFollowsTheWindowsSwitch) {
  struct Case {
    bool windows;
    int platform;
    bool usable;
  };
  // The last row separates an unrecognised number from EnginePlatformUnknown: unknown is tried, 7
  // is refused.
  const Case cases[] = {
      {false, EnginePlatformUnknown, true},
      {false, EnginePlatformLinux, true},
      {false, EnginePlatformWindows, false},
      {true, EnginePlatformUnknown, true},
      {true, EnginePlatformWindows, true},
      {true, EnginePlatformLinux, false},
      {false, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.windows) + " " + std::to_string(c.platform));
    WindowsSwitch mode(c.windows);
    EXPECT_EQ(EnginePlatformFitsBuild(c.platform), c.usable);
  }
}

// Each raw value is trimmed, loses its closing semicolon, is trimmed again and then loses one pair
// of matching quotes. What is left is added unless it is empty or already in the list.
TEST(GameFactions, SidedataValuesAreCleanedAndKeptOnceIgnoringCase) {
  struct Case {
    std::vector<std::string> raws;
    std::vector<std::string> expected;
  };
  // In the first row " Core ;" becomes "Core", and "ARM;" becomes "ARM", which is dropped because
  // "Arm" is there already; the first spelling stays. A lone quote is kept, since one character
  // cannot both open and close a pair.
  const std::vector<Case> cases = {
      {{"Arm;", " Core ;", "ARM;"}, {"Arm", "Core"}},
      {{" 'Arm'"}, {"Arm"}},
      {{" \"Arm\","}, {"\"Arm\","}},  // the comma blocks the quote step
      {{"", "\"\"", " ; "}, {}},
      {{"\""}, {"\""}},
      {{"'x\""}, {"'x\""}},  // quotes must match
  };
  for (const Case& c : cases) {
    // One list serves all raw values of a case, because repeats are looked up in the list that is
    // passed in.
    std::vector<std::string> list;
    for (const std::string& raw : c.raws) ParseSidedataFactions(list, raw);
    EXPECT_EQ(list, c.expected) << ::testing::PrintToString(c.raws);
  }
}

TEST(GameFactions, FolderGamesReadTheirSidedataFiles) {
  test::TempDir dir;
  const fs::path game = dir.path() / "zerok.sdd";
  // ARM repeats Arm and adds nothing. The shortname line gives XYZ, but the name behind the // on
  // the same line is not taken.
  WriteFile(game / "gamedata" / "sidedata.tdf",
            "[side0]\n{\nname=Arm;\n}\n[side1]\n{\nname = Core ;\n}\n[x]\n{\nName=ARM;\n"
            "shortname=XYZ; // name=Other\n}\n");
  // The entry with a colon gives no side, as a value is expected after an equals sign, and the
  // empty name is dropped.
  WriteFile(
      game / "gamedata" / "sidedata.lua",
      "return {\n  {\n    name = 'Lua'\n  },\n  {\n    \"name\": \"JsonLike\"\n  },\n  {\n    name=\"\"\n  },\n}\n");
  WriteFile(game / "sidedata.tdf", "name=Core;\nname=Last;\n");
  // The order of the result is the order of reading: gamedata/sidedata.tdf, gamedata/sidedata.lua,
  // then the sidedata.tdf at the top. Repeats are dropped across files too, so the last one adds
  // only Last.
  EXPECT_THAT(ReadGameFactions(game, "zerok"), ElementsAre("Arm", "Core", "XYZ", "Lua", "Last"));

  // Nothing usable in the files: the known-game table decides.
  const fs::path empty = dir.path() / "Velmarch-2.sdd";
  WriteFile(empty / "gamedata" / "sidedata.json", "{\"name\": \"Arm\"}\n");
  EXPECT_THAT(ReadGameFactions(empty, "Velmarch-2"),
              ElementsAre("ARM", "CORE", "Ardent", "Bastion", "Cinder", "Drift"));
  // A file is never opened for factions, whatever it holds.
  WriteFile(dir.path() / "Game.sdz", "name=Inside;\n");
  // "Game" is not in the known-game table, so a side found here could only have come from the
  // file's text.
  EXPECT_THAT(ReadGameFactions(dir.path() / "Game.sdz", "Game"), IsEmpty());
}

// A game's sidedata comes from outside: a file of thousands of sides costs
// each side the same.
TEST(GameFactions, ThousandsOfSidesAreReadInLinearTime) {
  if (!test::kCostRatiosHold) GTEST_SKIP() << "cost ratios are checked without ThreadSanitizer";
  test::TempDir dir;
  // Writes the file at once and returns the reading as a closure, so that the cost measured later
  // does not include building the text. The closure copies the path and the count because both
  // locals are gone when it runs.
  const auto sides = [&](int count) {
    const fs::path game = dir.path() / ("g" + std::to_string(count) + ".sdd");
    std::string text;
    for (int i = 0; i < count; ++i)
      text += "[side" + std::to_string(i) + "]\n{\nname=Side" + std::to_string(i) + ";\n}\n";
    WriteFile(game / "gamedata" / "sidedata.tdf", text);
    return [game, count] {
      const std::vector<std::string> factions = ReadGameFactions(game, "g");
      // All names differ, so none is dropped as a repeat and each must be checked against a
      // growing set, the step most likely to turn quadratic.
      ASSERT_EQ(factions.size(), static_cast<size_t>(count));
      EXPECT_EQ(factions.back(), "Side" + std::to_string(count - 1));
    };
  };
  // Ten times the sides should cost about ten times as much; comparing each side with all earlier
  // ones would cost about a hundred times as much.
  EXPECT_LT(test::CostRatio(sides(1000), sides(10000)), test::kLinearGrowthLimit);
}

// Names are compared by a key that ignores case, spaces and punctuation, so "Metal Factions"
// equals "MetalFactions" and "Zero-K" equals "zerok". Text after the known name, such as a
// version, does not matter.
TEST(GameFactions, KnownGamesByNameKey) {
  EXPECT_THAT(KnownGameFactions("Beyond All Reason test-123"), ElementsAre("ARM", "CORE"));
  EXPECT_THAT(KnownGameFactions("MetalFactions 1.0"), ElementsAre("AVEN", "GEAR", "CLAW", "SPHERE"));
  EXPECT_THAT(KnownGameFactions("Metal Factions"), ElementsAre("AVEN", "GEAR", "CLAW", "SPHERE"));
  EXPECT_THAT(KnownGameFactions("Zero-K v1"), ElementsAre("Robots"));
  EXPECT_THAT(KnownGameFactions("zerok velmo"), ElementsAre("Robots"));  // earlier row wins
  EXPECT_THAT(KnownGameFactions("Total Annihilation"),
              ElementsAre("ARM", "CORE", "Ardent", "Bastion", "Cinder", "Drift"));
  EXPECT_THAT(KnownGameFactions("Balanced Annihilation"), ElementsAre("ARM", "CORE"));
  EXPECT_THAT(KnownGameFactions("Some Other Game"), IsEmpty());
}

TEST(RapidPackages, LinesYieldGamesOnlyWithTagHashNameAndPackageFile) {
  test::TempDir dir;
  const fs::path packages = dir.path() / "packages";
  WriteFile(packages / (kHashA + ".sdp"), "pkg");
  WriteFile(packages / (kHashB + ".sdp"), "pkg");
  const fs::path list = dir.path() / "rapid" / "host" / "repo" / "versions.gz";
  // A line is tag, hash, dependencies and name, each trimmed; the name runs from the third comma
  // to the end, so it may hold commas. Too few fields, an empty tag or a hash without a package
  // file skip the line silently, while a malformed hash is noted. The line ",b,c,d" gives no note,
  // so the empty tag is noticed before the bad hash.
  WriteGzip(list, "xyz:test," + kHashA +
                      ",,Some Game 1.0\n"
                      "a,b\n"
                      "a,b,c\n"
                      ",b,c,d\n"
                      "missing:pkg,aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa,,Gone 1\n"
                      "\n"
                      " velmarch:stable , " +
                      kHashB +
                      " ,deps, Velmarch 2.0 ,beta \r\n"
                      "evil:tag,../../../etc/passwd,,Evil\n"
                      "short:tag,abcdef,,Short\n"
                      "last:tag," +
                      kHashA + ",,No Line Feed");
  std::vector<std::string> messages;
  const std::vector<GameRecord> games = ReadRapidPackageList(list, packages, messages);
  ASSERT_EQ(games.size(), 3u);
  EXPECT_EQ(games[0].name, "Some Game 1.0");
  EXPECT_EQ(games[0].display_name, "Some Game 1.0");
  EXPECT_EQ(games[0].archive_or_tag, "xyz:test");
  EXPECT_EQ(games[0].checksum, kHashA);
  // The path is that of the package file, not of the list that named it.
  EXPECT_EQ(games[0].path, packages / (kHashA + ".sdp"));
  EXPECT_THAT(games[0].factions, IsEmpty());
  EXPECT_EQ(games[1].name, "Velmarch 2.0 ,beta");
  EXPECT_EQ(games[1].archive_or_tag, "velmarch:stable");
  EXPECT_EQ(games[1].checksum, kHashB);
  // The list carries no factions; they come from the known-game table by name, which is why the
  // first game has none.
  EXPECT_THAT(games[1].factions, ElementsAre("ARM", "CORE", "Ardent", "Bastion", "Cinder", "Drift"));
  // The last line counts without a line feed when the file itself is whole.
  EXPECT_EQ(games[2].name, "No Line Feed");
  ASSERT_EQ(messages.size(), 2u);
  // Blank and skipped lines are counted as well, so the number matches the line in the unpacked
  // text.
  EXPECT_THAT(messages[0], HasSubstr("invalid hash '../../../etc/passwd' in line 8"));
  EXPECT_THAT(messages[1], HasSubstr("invalid hash 'abcdef' in line 9"));
}

// A damaged list may hold an invalid hash in every one of a million lines:
// the notes name the first 20 and count the rest in one.
TEST(RapidPackages, InvalidHashesAreNamedUpToTwentyThenCounted) {
  test::TempDir dir;
  const fs::path packages = dir.path() / "packages";
  WriteFile(packages / (kHashA + ".sdp"), "pkg");
  std::string text;
  for (int i = 1; i <= 25; ++i) text += "t:" + std::to_string(i) + ",bad" + std::to_string(i) + ",,Game\n";
  // The good line stands after all the bad ones and shows that reading goes on once notes are no
  // longer added singly.
  text += "t:ok," + kHashA + ",,Real Game\n";
  const fs::path list = dir.path() / "versions.gz";
  WriteGzip(list, text);
  std::vector<std::string> messages;
  const std::vector<GameRecord> games = ReadRapidPackageList(list, packages, messages);
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].name, "Real Game");
  // 25 bad hashes give 20 notes and one that counts the remaining 5.
  ASSERT_EQ(messages.size(), 21u);
  EXPECT_THAT(messages[0], HasSubstr("invalid hash 'bad1' in line 1"));
  EXPECT_THAT(messages[19], HasSubstr("invalid hash 'bad20' in line 20"));
  EXPECT_EQ(messages[20], "skipped 5 more rapid packages with an invalid hash in " + list.string());
}

// The package folder is listed once rather than looked up per line: a link
// whose target is gone is no package, one whose target is there is.
TEST(RapidPackages, APackageLinkCountsOnlyWhileItsTargetExists) {
  test::TempDir dir;
  const fs::path packages = dir.path() / "packages";
  WriteFile(dir.path() / "store" / "a.sdp", "pkg");
  fs::create_directories(packages);
  fs::create_symlink(dir.path() / "store" / "a.sdp", packages / (kHashA + ".sdp"));
  // The target is never created, so this link dangles from the start.
  fs::create_symlink(dir.path() / "store" / "gone.sdp", packages / (kHashB + ".sdp"));
  const fs::path list = dir.path() / "versions.gz";
  WriteGzip(list, "t:a," + kHashA + ",,Linked Game\nt:b," + kHashB + ",,Gone Game\n");
  std::vector<std::string> messages;
  const std::vector<GameRecord> games = ReadRapidPackageList(list, packages, messages);
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].name, "Linked Game");
  // The record keeps the link's own path rather than the target's.
  EXPECT_EQ(games[0].path, packages / (kHashA + ".sdp"));
  EXPECT_THAT(messages, IsEmpty());
}

TEST(RapidPackages, PlainTextIsReadAndADamagedListKeepsItsWholeLines) {
  test::TempDir dir;
  const fs::path packages = dir.path() / "packages";
  WriteFile(packages / (kHashA + ".sdp"), "pkg");
  WriteFile(packages / (kHashB + ".sdp"), "pkg");
  std::vector<std::string> messages;

  // The file has a .gz name but plain content: the content decides how it is read, and no damage
  // is noted.
  WriteFile(dir.path() / "plain.gz", "t:1," + kHashA + ",,Plain Game\n");
  EXPECT_EQ(ReadRapidPackageList(dir.path() / "plain.gz", packages, messages).size(), 1u);
  EXPECT_THAT(messages, IsEmpty());

  // A gzip stream cut short: the complete lines before the cut count, the
  // line that was cut is dropped, and the damage is noted.
  std::string text;
  for (int i = 0; i < 2000; ++i)
    text += "t:" + std::to_string(i) + "," + kHashA + ",,Game number " + std::to_string(i) + "\n";
  WriteGzip(dir.path() / "whole.gz", text);
  const std::string gz = test::ReadFile(dir.path() / "whole.gz");
  // Half of the compressed bytes leaves out the end of the stream, yet enough lines unpack before
  // the cut to be checked.
  WriteFile(dir.path() / "cut.gz", gz.substr(0, gz.size() / 2));
  const std::vector<GameRecord> games = ReadRapidPackageList(dir.path() / "cut.gz", packages, messages);
  ASSERT_FALSE(games.empty());
  EXPECT_LT(games.size(), 2000u);
  // The numbers must run from 0 without a gap, so the result is an unbroken start of the list. All
  // lines share one hash, and games with the same package are still kept apart.
  for (size_t i = 0; i < games.size(); ++i) EXPECT_EQ(games[i].name, "Game number " + std::to_string(i));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], HasSubstr("damaged rapid package list"));
  EXPECT_THAT(messages[0], HasSubstr("cut.gz"));

  // Messages are appended to the vector, so it is emptied before the next count.
  messages.clear();
  EXPECT_THAT(ReadRapidPackageList(dir.path() / "absent.gz", packages, messages), IsEmpty());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], HasSubstr("cannot read rapid package list"));
}

// The peak resident size of this process (each test runs in its own process).
long PeakResidentKiB() {
  // Returns the peak in KiB, or -1 when the status cannot be read or has no such line. The number
  // follows the six characters of the label; stol skips the blanks before it and stops at the
  // unit.
  std::vector<std::string> lines;
  if (!platform::ReadProcessStatus(lines)) return -1;
  for (const std::string& line : lines)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// A small file that unpacks to 512 MiB: the list is read as a stream and cut
// at the cap, so memory stays far below what the whole text would take.
TEST(RapidPackages, AGzipBombIsCutAtTheCapWithAMessageAndBoundedMemory) {
  test::TempDir dir;
  const fs::path packages = dir.path() / "packages";
  WriteFile(packages / (kHashA + ".sdp"), "pkg");
  const fs::path bomb = dir.path() / "versions.gz";
  {
    gzFile f = gzopen(bomb.c_str(), "wb9");
    ASSERT_NE(f, nullptr);
    // One real line at the front shows that what was read before the cap is kept.
    const std::string first = "t:1," + kHashA + ",,Real Game\n";
    gzwrite(f, first.data(), static_cast<unsigned>(first.size()));
    // The zeros hold no line feed, so all 512 MiB form a single line, the worst case for a reader
    // that collects a line before it looks at it.
    const std::string zeros(1 << 20, '\0');
    for (int i = 0; i < 512; ++i) ASSERT_EQ(gzwrite(f, zeros.data(), static_cast<unsigned>(zeros.size())), 1 << 20);
    gzclose(f);
  }
  // Confirms that the file on disk is small, so a rise in memory must come from unpacking.
  ASSERT_LT(fs::file_size(bomb), 4u << 20);
  // Taken after the file is written, so the buffers used for that are already in the peak. A peak
  // never falls, and the difference shows only growth beyond it.
  const long before = PeakResidentKiB();
  ASSERT_GT(before, 0);
  std::vector<std::string> messages;
  const std::vector<GameRecord> games = ReadRapidPackageList(bomb, packages, messages);
  const long grown = PeakResidentKiB() - before;
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].name, "Real Game");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], HasSubstr("larger than 64 MiB unpacked"));
  // The cap plus one copy of a line; the whole text would be 512 MiB or more.
  EXPECT_LT(grown, 300L * 1024) << "peak grew by " << grown << " KiB";

  // A list of exactly the cap's size is whole.
  messages.clear();
  {
    gzFile f = gzopen(bomb.c_str(), "wb9");
    ASSERT_NE(f, nullptr);
    const std::string line = "t:1," + kHashA + ",,Real Game\n";
    // The first line, the filler and the closing line feed add up to exactly the cap. The filler
    // has no commas, so it yields neither a game nor a note.
    std::string text = line + std::string(kMaxRapidListBytes - line.size() - 1, 'x') + "\n";
    gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
    gzclose(f);
  }
  EXPECT_EQ(ReadRapidPackageList(bomb, packages, messages).size(), 1u);
  EXPECT_THAT(messages, IsEmpty());
}

// A FIFO would block a plain open (and with it the scan and the lobby's exit).
TEST(RapidPackages, AFifoOrAFolderIsNotReadButReported) {
  test::TempDir dir;
  // Nothing ever opens the other end, so a blocking open for reading would hang here instead of
  // failing.
  ASSERT_EQ(::mkfifo((dir.path() / "fifo.gz").c_str(), 0600), 0);
  fs::create_directory(dir.path() / "folder.gz");
  for (const char* name : {"fifo.gz", "folder.gz"}) {
    std::vector<std::string> messages;
    EXPECT_THAT(ReadRapidPackageList(dir.path() / name, dir.path(), messages), IsEmpty());
    ASSERT_EQ(messages.size(), 1u) << name;
    EXPECT_THAT(messages[0], HasSubstr("not a regular file"));
  }
}

TEST(FileChecksum, ManyFilesKeepTheirOrderWhateverTheThreadCount) {
  test::TempDir dir;
  std::vector<fs::path> paths;
  std::vector<std::string> expected;
  for (int i = 0; i < 9; ++i) {
    paths.push_back(dir.path() / ("f" + std::to_string(i)));
    // Sizes run from 0 to 40000 bytes, so the files take unequal time and threads may finish out
    // of order; the first file is empty.
    WriteFile(paths.back(), std::string(static_cast<size_t>(i) * 5000, static_cast<char>('a' + i)));
    expected.push_back(FileChecksum(paths.back()));
  }
  paths.push_back(dir.path() / "missing");
  // An unreadable file keeps its place with an empty string, so results and paths still match by
  // index.
  expected.push_back("");
  // Zero threads and more threads than the ten paths must both give the full result.
  for (unsigned threads : {0u, 1u, 3u, 64u}) EXPECT_EQ(FileChecksums(paths, threads), expected) << threads;
  EXPECT_THAT(FileChecksums({}, 4), IsEmpty());
}
