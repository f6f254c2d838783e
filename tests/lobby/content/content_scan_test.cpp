// The local content scan over real data folders built in a temporary HOME.
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lobby/content/archive_names.h"
#include "lobby/content/content_scanner.h"
#include "lobby/content/data_folders.h"
#include "lobby/content/folder_walk.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/settings.h"
#include "tests/support/fixtures.h"
#include "tests/support/read_file.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/without_file_override.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using namespace palvestrine;

namespace {

using test::WriteFile;

// Ties a rapid list line to its package: it stands in the line's second field and is the name of
// the .sdp file. The scan reports it as the game's checksum.
const std::string kHash = "5f4dcc3b5aa765d61d8327deb882cf99";

// Sets the owner's execute bit, without which the Linux scan does not take a file named like an
// engine for one.
void WriteExecutable(const fs::path& path) {
  WriteFile(path, "#!/bin/sh\nexit 0\n");
  fs::permissions(path, fs::perms::owner_all);
}

// Makes the parent folders first, since gzopen creates only the file. A failed ASSERT here leaves
// this helper but not the test that called it.
void WriteGzip(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  gzFile f = gzopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
  gzclose(f);
}

// FNV-1a 64 over the whole file read at once: independent of the scan's reads.
std::string ChecksumOf(const fs::path& path) {
  const std::string bytes = test::ReadFile(path);
  // Starts from the FNV offset basis, so an empty file gives cbf29ce484222325. Each byte is XORed
  // in before the multiplication, which wraps modulo 2^64.
  unsigned long long h = 14695981039346656037ULL;
  // The bytes are read as unsigned char: a signed one of 0x80 or more would be sign-extended and
  // disturb the upper bits of the hash.
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ULL;
  // Sixteen hex digits and the closing zero. The format pads with leading zeros, so small hashes
  // keep the full length too.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", h);
  return text;
}

std::string Fixture(const char* script) { return test::FixtureScript(script); }

// Returns the first record of that name, or null. The pointer goes into the vector itself, so it
// is good only until the database is assigned anew or destroyed. Where two records share a name,
// as both forms of TestMap do, tests index the vector instead.
template <typename Record>
const Record* Find(const std::vector<Record>& records, const std::string& name) {
  for (const Record& r : records)
    if (r.name == name) return &r;
  return nullptr;
}

// Counts messages, not occurrences: one that holds the part twice counts once.
int CountMessages(const LocalContentDatabase& db, const std::string& part) {
  return static_cast<int>(std::count_if(db.messages.begin(), db.messages.end(),
                                        [&](const std::string& m) { return m.find(part) != std::string::npos; }));
}

// Gives each test an empty home folder of its own, so that a scan of the default data folders
// cannot pick up content of the user who runs the tests.
class ContentScan : public ::testing::Test {
 protected:
  void SetUp() override {
    SetWindowsPlatform(false);
    home_ = temp_.path() / "home";
    fs::create_directories(home_);
    env_.Set("HOME", home_.string());
  }
  // The platform mode outlives the test object, so a test that switched to Windows mode must not
  // leave it on for the next one. TearDown also runs after a failed ASSERT.
  void TearDown() override { SetWindowsPlatform(false); }

  test::TempDir temp_;
  test::ScopedEnv env_;
  fs::path home_;
};

}  // namespace

// What a killed download leaves in the maps folder (a hidden staging folder
// holding a whole archive, a hidden part file) is no map, nor is any other
// hidden entry; an .sdd folder below a plain one still is.
TEST_F(ContentScan, HiddenEntriesAndPlainFoldersAreNoMaps) {
  const fs::path d = temp_.path() / "data";
  std::string zip(2048, 'x');
  // Long enough and with the right start to be a valid map archive, so it is only the hidden names
  // that keep these entries out.
  zip.replace(0, 2, "PK");
  WriteFile(d / "maps" / ".Lost.sdz.part-Ab12Cd" / "Lost.sdz", zip);
  WriteFile(d / "maps" / ".Gone.sdz.part-Xy34Zw", zip);
  WriteFile(d / "maps" / ".hidden.sdd" / "maps" / "Hidden.smf", "smf");
  WriteFile(d / "maps" / ".Dot.sd7", zip);
  WriteFile(d / "maps" / "folder" / "Deep.sdz", zip);
  WriteFile(d / "maps" / "folder" / "Kept.sdd" / "mapinfo.lua", "return {name = 'Kept'}");
  WriteFile(d / "maps" / "Empty" / "readme.txt", "x");
  WriteFile(d / "games" / ".Game.sdz.part-Qw56Er" / "Game.sdz", zip);
  WriteFile(d / "games" / "Real.sdz", zip);

  const LocalContentDatabase db = LocalContentScanner().ScanFolders({d});
  std::vector<std::string> maps;
  for (const MapRecord& m : db.maps) maps.push_back(m.file_name);
  // Sorted because the order of a folder listing is not fixed.
  std::sort(maps.begin(), maps.end());
  EXPECT_THAT(maps, ElementsAre("Deep.sdz", "Kept.sdd"));
  ASSERT_EQ(db.games.size(), 1u);
  EXPECT_EQ(db.games[0].archive_or_tag, "Real.sdz");
  // Hidden entries are passed over before validation, so they must not be reported as invalid
  // archives either.
  EXPECT_EQ(CountMessages(db, "ignored invalid map archive: "), 0);
}

// An archive's own name is read once: a later scan keeps it while the file
// keeps its size and time, and reads it again once either changes.
TEST_F(ContentScan, AnUnchangedArchiveKeepsTheNameReadBefore) {
  const fs::path d = temp_.path() / "data";
  std::string sd7(2000, 'x');
  // The six signature bytes of a 7z file, which the scan wants at the start of an .sd7 map.
  sd7.replace(0, 6, "\x37\x7A\xBC\xAF\x27\x1C");
  WriteFile(d / "maps" / "Foo.sd7", sd7);
  WriteFile(d / "maps" / "Bar.sd7", sd7);
  std::vector<std::string> reads;
  // Stands in for opening the archive. It records each call and puts the number of calls so far
  // into the version, so a map's name shows which read it came from.
  const MapInfoReader reader = [&](const fs::path& archive) {
    reads.push_back(archive.filename().string());
    return "return { name = '" + archive.stem().string() + " own', version = '" + std::to_string(reads.size()) + "' }";
  };
  LocalContentDatabase db = LocalContentScanner(reader).ScanFolders({d});
  std::sort(reads.begin(), reads.end());
  EXPECT_EQ(reads, (std::vector<std::string>{"Bar.sd7", "Foo.sd7"}));
  // Kept in a variable because the version depends on which archive was read first: it may be 1 or
  // 2.
  const std::string fooName = Find(db.maps, "Foo")->map_name;
  ASSERT_FALSE(fooName.empty());

  // Also restarts the version count, so the one read that follows yields "Bar own 1".
  reads.clear();
  // Bar changes its time, Foo nothing.
  fs::last_write_time(d / "maps" / "Bar.sd7", fs::last_write_time(d / "maps" / "Bar.sd7") - std::chrono::hours(1));
  // The names known from the previous database are handed to a new scanner; a scanner built
  // without them would read both archives again.
  db = LocalContentScanner(reader, db.known_map_names).ScanFolders({d});
  EXPECT_EQ(reads, (std::vector<std::string>{"Bar.sd7"}));
  EXPECT_EQ(Find(db.maps, "Foo")->map_name, fooName);
  // The map's name is the map info's name and version joined by a space.
  EXPECT_EQ(Find(db.maps, "Bar")->map_name, "Bar own 1");

  // A new size is read again; a removed archive leaves the cache.
  reads.clear();
  // Four more bytes take the size from 2000 to 2004, so the new read does not depend on the file
  // time having moved.
  WriteFile(d / "maps" / "Foo.sd7", sd7 + "more");
  fs::remove(d / "maps" / "Bar.sd7");
  db = LocalContentScanner(reader, db.known_map_names).ScanFolders({d});
  EXPECT_EQ(reads, (std::vector<std::string>{"Foo.sd7"}));
  // The new cache holds just what this scan met: Foo under its full path, and no longer Bar.
  EXPECT_EQ(db.known_map_names.size(), 1u);
  EXPECT_EQ(db.known_map_names.count((d / "maps" / "Foo.sd7").string()), 1u);
}

// Each archive's record takes the refusal the program remembered for it, at
// every scan (a known name is no reason to skip it); a folder has none.
TEST_F(ContentScan, AnArchiveTakesItsRememberedRefusal) {
  const fs::path d = temp_.path() / "data";
  std::string sd7(2000, 'x');
  sd7.replace(0, 6, "\x37\x7A\xBC\xAF\x27\x1C");
  WriteFile(d / "maps" / "Bomb.sd7", sd7);
  WriteFile(d / "maps" / "Fine.sd7", sd7);
  WriteFile(d / "maps" / "Open.sdd" / "maps" / "Open.smf", "smf");
  std::vector<std::string> asked;
  // An empty answer means that no refusal is remembered; the record then keeps an empty refusal.
  const MapRefusalReader refusals = [&](const fs::path& archive) {
    asked.push_back(archive.filename().string());
    return archive.stem() == "Bomb" ? std::string("too large") : std::string();
  };
  const MapInfoReader reader = [](const fs::path&) { return std::string("return { name = 'Own' }"); };
  LocalContentDatabase db = LocalContentScanner(reader, {}, refusals).ScanFolders({d});
  EXPECT_EQ(Find(db.maps, "Bomb")->refusal, "too large");
  EXPECT_EQ(Find(db.maps, "Fine")->refusal, "");
  EXPECT_EQ(Find(db.maps, "Open")->refusal, "");
  std::sort(asked.begin(), asked.end());
  // Checked before the second scan, which asks again and would add to the list. Open.sdd is absent
  // because it is a folder.
  EXPECT_EQ(asked, (std::vector<std::string>{"Bomb.sd7", "Fine.sd7"}));
  // The known names spare this scan the map info, but the refusal must still be looked up.
  db = LocalContentScanner(reader, db.known_map_names, refusals).ScanFolders({d});
  EXPECT_EQ(Find(db.maps, "Bomb")->refusal, "too large");
}

// The real thing: fixture maps and games put into ~/.spring by the fixture
// script, beside the Debian engine.
TEST_F(ContentScan, FindsRealEngineMapsAndGamesInTheHomeDataFolder) {
  const fs::path content = temp_.path() / "content";
  const std::string log = (temp_.path() / "fixtures.log").string();
  ASSERT_EQ(test::RunProgram({Fixture("make-map.sh"), content.string(), "TestMap", "2"}, log), 0);
  ASSERT_EQ(test::RunProgram({Fixture("make-game.sh"), content.string(), "TestGame", "1.0"}, log), 0);
  ASSERT_EQ(test::RunProgram({Fixture("make-game.sh"), content.string(), "Unpacked", "2.0", "--unpacked"}, log), 0);
  // One of the default data folders below HOME, so the scan finds it without any setting.
  const fs::path data = home_ / ".spring";
  ASSERT_EQ(test::RunProgram(
                {Fixture("make-datadir.sh"), data.string(), "--map", (content / "TestMap.sd7").string(), "--game",
                 (content / "TestGame-1.0.sdz").string(), "--game", (content / "Unpacked.sdd").string()},
                log),
            0);
  // A second data folder through the settings, with the zip form of the map
  // and a rapid game.
  const fs::path extra = temp_.path() / "extra";
  fs::create_directories(extra / "maps");
  fs::copy_file(content / "TestMap.sdz", extra / "maps" / "TestMap.sdz");
  // The line's comma-separated fields are the tag, the hash, an empty one and the display name.
  // The list lies two folders below rapid/, one for the host and one for the repository.
  WriteGzip(extra / "rapid" / "repos.example" / "velmarch" / "versions.gz",
            "velmarch:stable," + kHash + ",,Velmarch 1.4\n");
  WriteFile(extra / "packages" / (kHash + ".sdp"), "package");

  Settings settings;
  settings.content_paths = {extra};
  const LocalContentDatabase db = LocalContentScanner().Scan(settings);

  // The default folder comes before the one from the settings.
  EXPECT_THAT(db.data_dirs, ElementsAre(data, extra));
  EXPECT_THAT(db.messages, IsEmpty());
  ASSERT_EQ(db.engines.size(), 1u);
  EXPECT_EQ(db.engines[0].executable, data / "engine" / "106.0" / "spring");
  // The version is the name of the folder that holds the executable.
  EXPECT_EQ(db.engines[0].version, "106.0");
  EXPECT_EQ(db.engines[0].platform, EnginePlatformLinux);

  // The same map as .sd7 and as .sdz stays two records with one name, told apart by file name,
  // path and checksum.
  ASSERT_EQ(db.maps.size(), 2u);
  EXPECT_EQ(db.maps[0].name, "TestMap");
  EXPECT_EQ(db.maps[0].file_name, "TestMap.sd7");
  EXPECT_EQ(db.maps[0].path, data / "maps" / "TestMap.sd7");
  EXPECT_EQ(db.maps[0].checksum, ChecksumOf(content / "TestMap.sd7"));
  EXPECT_EQ(db.maps[1].file_name, "TestMap.sdz");
  EXPECT_EQ(db.maps[1].checksum, ChecksumOf(content / "TestMap.sdz"));
  EXPECT_NE(db.maps[0].checksum, db.maps[1].checksum);

  ASSERT_EQ(db.games.size(), 3u);
  const GameRecord* archive = Find(db.games, "TestGame-1.0");
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->archive_or_tag, "TestGame-1.0.sdz");
  EXPECT_EQ(archive->display_name, "TestGame-1.0");
  EXPECT_EQ(archive->checksum, ChecksumOf(content / "TestGame-1.0.sdz"));
  EXPECT_THAT(archive->factions, IsEmpty());  // archives are not opened for factions
  const GameRecord* folder = Find(db.games, "Unpacked");
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->archive_or_tag, "Unpacked.sdd");
  // An unpacked game is a folder with no single file to hash, so its checksum stays empty.
  EXPECT_EQ(folder->checksum, "");
  // The line scan takes the text after "name =" up to the line's end; in the
  // fixture's one-line Lua table that is the whole rest of the line.
  EXPECT_THAT(folder->factions,
              ElementsAre("\"Alpha\", startunit = \"alphacom\" },", "\"Beta\",  startunit = \"betacom\"  },"));
  // For a rapid game the name is the list's display name and archive_or_tag its tag. The checksum
  // is the hash from the list, not one computed over the .sdp file.
  EXPECT_EQ(db.games[2].name, "Velmarch 1.4");
  EXPECT_EQ(db.games[2].archive_or_tag, "velmarch:stable");
  EXPECT_EQ(db.games[2].checksum, kHash);
  EXPECT_EQ(db.games[2].path, extra / "packages" / (kHash + ".sdp"));
  // The package written above holds only a short word, so these six factions cannot have been read
  // from it.
  EXPECT_EQ(db.games[2].factions.size(), 6u);
}

// HOME exists but is empty. Default folders that are absent are neither listed nor worth a
// message.
TEST_F(ContentScan, NoFolderGivesAnEmptyDatabase) {
  const LocalContentDatabase db = LocalContentScanner().Scan(Settings());
  EXPECT_THAT(db.engines, IsEmpty());
  EXPECT_THAT(db.maps, IsEmpty());
  EXPECT_THAT(db.games, IsEmpty());
  EXPECT_THAT(db.data_dirs, IsEmpty());
  EXPECT_THAT(db.messages, IsEmpty());
}

TEST_F(ContentScan, EachFolderIsScannedOnceHoweverItIsWritten) {
  const fs::path candidate = home_ / ".config" / "spring";
  // An empty mapinfo.lua is enough for the .sdd folder to count as a map.
  WriteFile(candidate / "maps" / "Only.sdd" / "mapinfo.lua", "");
  fs::create_symlink(candidate, temp_.path() / "link");
  WriteFile(temp_.path() / "plain-file", "x");
  Settings settings;
  // The default folder again by way of "..", then a link to it given twice, a regular file and a
  // missing path.
  settings.content_paths = {home_ / ".config" / ".." / ".config" / "spring", temp_.path() / "link",
                            temp_.path() / "link", temp_.path() / "plain-file", temp_.path() / "absent"};
  const LocalContentDatabase db = LocalContentScanner().Scan(settings);
  // The folder keeps the spelling met first, that of the default candidate. The regular file stays
  // in the list, the missing path is dropped, and neither causes a message.
  EXPECT_THAT(db.data_dirs, ElementsAre(candidate, temp_.path() / "plain-file"));
  ASSERT_EQ(db.maps.size(), 1u);
  EXPECT_THAT(db.messages, IsEmpty());
}

TEST_F(ContentScan, MapsAreValidatedAndUnpackedArchivesAreOneItem) {
  const fs::path d = temp_.path() / "data";
  std::string sd7(2000, 'x');
  sd7.replace(0, 6, "\x37\x7A\xBC\xAF\x27\x1C");
  // Exactly 1024 bytes, which still passes; Short.sd7 below has 1023 and is refused.
  std::string zip(1024, 'x');
  zip.replace(0, 2, "PK");
  WriteFile(d / "maps" / "Foo.sd7", sd7);
  WriteFile(d / "maps" / "Short.sd7", sd7.substr(0, 1023));
  WriteFile(d / "maps" / "sub" / "Bar.sdz", zip);
  // Long enough but with the wrong first two bytes. It is reported as invalid, which shows that
  // the upper-case extension was recognised.
  WriteFile(d / "maps" / "Other.SDZ", "Ra" + zip.substr(2));
  // Package files are judged by size: 4096 bytes is refused, and 4097 on the next line is
  // accepted.
  WriteFile(d / "maps" / "Baz.sdp", std::string(4096, 'p'));
  WriteFile(d / "maps" / "Big.sdp", std::string(4097, 'p'));
  WriteFile(d / "maps" / "Qux.sdd" / "maps" / "Qux.smf", "smf");
  // A valid archive in itself, but inside an .sdd folder: the walk must not go in and list it
  // separately.
  WriteFile(d / "maps" / "Qux.sdd" / "maps" / "Inner.sd7", sd7);
  WriteFile(d / "maps" / "File.sdd", "x");
  WriteFile(d / "maps" / "readme.txt", "x");
  WriteFile(d / "games" / "x.sd7", "0123456789");  // games are not validated
  WriteFile(d / "games" / "Pack.sdd" / "games" / "Nested.sdz", "zip");

  const LocalContentDatabase db = LocalContentScanner().ScanFolders({d});
  std::vector<std::string> maps;
  for (const MapRecord& m : db.maps) maps.push_back(m.file_name);
  std::sort(maps.begin(), maps.end());
  // "sub" only holds a map: the engine reads no plain folder as one, nor a
  // file named as an unpacked archive (File.sdd).
  EXPECT_THAT(maps, ElementsAre("Bar.sdz", "Big.sdp", "Foo.sd7", "Qux.sdd"));
  const MapRecord* qux = Find(db.maps, "Qux");
  ASSERT_NE(qux, nullptr);
  EXPECT_EQ(qux->checksum, "");
  EXPECT_EQ(Find(db.maps, "Foo")->checksum, ChecksumOf(d / "maps" / "Foo.sd7"));
  EXPECT_EQ(Find(db.maps, "Bar")->path, d / "maps" / "sub" / "Bar.sdz");
  // Short.sd7, Other.SDZ, Baz.sdp and File.sdd. The readme has no archive extension and is passed
  // over without a message.
  EXPECT_EQ(CountMessages(db, "ignored invalid map archive: "), 4);
  EXPECT_THAT(db.messages, Contains("ignored invalid map archive: " + (d / "maps" / "Short.sd7").string()));
  EXPECT_THAT(db.messages, Contains("ignored invalid map archive: " + (d / "maps" / "Other.SDZ").string()));
  EXPECT_THAT(db.messages, Contains("ignored invalid map archive: " + (d / "maps" / "Baz.sdp").string()));
  EXPECT_THAT(db.messages, Contains("ignored invalid map archive: " + (d / "maps" / "File.sdd").string()));

  // Nested.sdz is part of Pack.sdd and gets no record of its own.
  ASSERT_EQ(db.games.size(), 2u);
  const GameRecord* x = Find(db.games, "x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->checksum, ChecksumOf(d / "games" / "x.sd7"));
  EXPECT_NE(Find(db.games, "Pack"), nullptr);
}

TEST_F(ContentScan, EnginesAreOnePerFolderSortedAndWithoutDuplicates) {
  const fs::path d = temp_.path() / "data";
  fs::create_directories(d / "engine" / "106.0");
  // Needs the system's headless engine at this path; without it the link would be broken and 106.0
  // missing from the result.
  fs::create_symlink("/usr/games/spring-headless", d / "engine" / "106.0" / "spring");
  WriteExecutable(d / "engine" / "106.0" / "tools" / "spring");  // inside an engine: not an engine
  // The version comes from the folder above bin, without the engine's name in front:
  // "recoil_2025.04.10" gives "2025.04.10".
  WriteExecutable(d / "engines" / "recoil_2025.04.10" / "bin" / "recoil");
  // Both bin and x64 are skipped on the way up, so the version is 103.0.
  WriteExecutable(d / "engines" / "103.0" / "bin" / "x64" / "spring");
  WriteExecutable(d / "engines" / "B" / "spring");
  WriteExecutable(d / "engines" / "a" / "spring");
  WriteFile(d / "engines" / "105.0" / "spring", "not executable");
  // The name must be the engine's exactly; recoil.sh is executable but no engine.
  WriteExecutable(d / "engines" / "loose" / "recoil.sh");
  // The same engines again through a second name of the data folder.
  fs::create_symlink(d, temp_.path() / "again");

  const LocalContentDatabase db = LocalContentScanner().ScanFolders({d, temp_.path() / "again"});
  std::vector<std::string> versions;
  for (const EngineRecord& e : db.engines) versions.push_back(e.version);
  // Text order without regard to case: "a" comes before "B", although a plain byte comparison
  // would put the capital first.
  EXPECT_THAT(versions, ElementsAre("103.0", "106.0", "2025.04.10", "a", "B"));
  EXPECT_EQ(db.engines[0].executable, d / "engines" / "103.0" / "bin" / "x64" / "spring");
  EXPECT_EQ(db.engines[2].executable, d / "engines" / "recoil_2025.04.10" / "bin" / "recoil");
  for (const EngineRecord& e : db.engines) EXPECT_EQ(e.platform, EnginePlatformLinux) << e.version;
  // The link leads to a folder already scanned, so it adds neither a data folder nor a second set
  // of engines.
  EXPECT_THAT(db.data_dirs, ElementsAre(d));
}

TEST_F(ContentScan, WindowsModeLooksForExeFilesAndEngineNamedDataFolders) {
  SetWindowsPlatform(true);
  // In Windows mode the home folder comes from USERPROFILE, so it has to point into the temporary
  // folder as well.
  env_.Set("USERPROFILE", home_.string());
  // The data folder is itself named as an engine folder, in another case, so its direct subfolders
  // are the versions.
  const fs::path d = temp_.path() / "Engine";
  // Two engines in one folder give one record, and recoil.exe is preferred. No execute bit is
  // needed in this mode.
  WriteFile(d / "105.1.1" / "spring.exe", "MZ");
  WriteFile(d / "105.1.1" / "recoil.exe", "MZ");
  WriteFile(d / "106.0" / "SPRING.EXE", "MZ");
  // Without the .exe ending this is no engine here, though Linux mode looks for just that name.
  WriteFile(d / "107.0" / "spring", "ELF");
  const LocalContentDatabase db = LocalContentScanner().ScanFolders({d});
  std::vector<std::string> found;
  for (const EngineRecord& e : db.engines) found.push_back(e.version + " " + e.executable.filename().string());
  EXPECT_THAT(found, ElementsAre("105.1.1 recoil.exe", "106.0 SPRING.EXE"));
  for (const EngineRecord& e : db.engines) EXPECT_EQ(e.platform, EnginePlatformWindows);
}

TEST_F(ContentScan, BrokenEntriesAreNotedAndTheScanGoesOn) {
  const fs::path d = temp_.path() / "data";
  std::string zip(1024, 'x');
  zip.replace(0, 2, "PK");
  WriteFile(d / "maps" / "A.sdz", zip);
  fs::create_symlink(d / "nowhere.sdz", d / "maps" / "Dangling.sdz");
  // The target is relative to the link's own folder, so the link points at itself and can never be
  // resolved.
  fs::create_symlink("Loop.sdz", d / "maps" / "Loop.sdz");
  // Written before the folder loses its permissions; afterwards the file could not be created.
  WriteFile(d / "maps" / "locked" / "Hidden.sdz", zip);
  ::chmod((d / "maps" / "locked").c_str(), 0);
  WriteFile(d / "maps" / "Z.sdz", zip);
  WriteFile(d / "games" / "Locked.sdz", "zip");
  ::chmod((d / "games" / "Locked.sdz").c_str(), 0);
  WriteFile(d / "games" / "Open.sdz", "zip");
  // A regular file where a folder is expected.
  const fs::path e = temp_.path() / "engine";
  // Its name makes the scan treat the path as an engine folder, so the failure to list it is
  // noted.
  WriteFile(e, "not a folder");

  LocalContentDatabase db;
  // Permission bits do not hold back a process that may override them, such as root. It would read
  // the locked entries, and the messages about them would be missing.
  test::RunWithoutFileOverride([&] { db = LocalContentScanner().ScanFolders({d, e}); });

  std::vector<std::string> maps;
  for (const MapRecord& m : db.maps) maps.push_back(m.name);
  std::sort(maps.begin(), maps.end());
  EXPECT_THAT(maps, ElementsAre("A", "Z"));  // a plain folder is no map, readable or not
  ASSERT_EQ(db.games.size(), 2u);
  // A game that cannot be read keeps its record; only the checksum is left empty.
  EXPECT_EQ(Find(db.games, "Locked")->checksum, "");
  EXPECT_EQ(Find(db.games, "Open")->checksum, ChecksumOf(d / "games" / "Open.sdz"));
  EXPECT_THAT(db.messages, Contains(AllOf(StartsWith("skipped broken link: "), HasSubstr("Dangling.sdz"))));
  EXPECT_THAT(db.messages, Contains(AllOf(StartsWith("skipped broken link: "), HasSubstr("Loop.sdz"))));
  EXPECT_THAT(db.messages, Contains(AllOf(StartsWith("cannot read folder: "), HasSubstr("locked"))));
  EXPECT_THAT(db.messages,
              Contains(StartsWith("cannot read file for its checksum: " + (d / "games" / "Locked.sdz").string())));
  EXPECT_THAT(db.messages, Contains(StartsWith("cannot read folder: " + e.string())));
  // Two broken links, the locked folder, the locked game and the file in place of a folder: one
  // message for each and no others.
  EXPECT_EQ(db.messages.size(), 5u) << ::testing::PrintToString(db.messages);
}

// FIFOs by the names the scan opens: a plain open would wait for a writer
// that never comes, and the lobby could not close while the scan runs.
TEST_F(ContentScan, FifosAreNotedAndNeverWaitedFor) {
  const fs::path d = temp_.path() / "data";
  fs::create_directories(d / "rapid" / "repos.example" / "velmarch");
  ASSERT_EQ(::mkfifo((d / "rapid" / "repos.example" / "velmarch" / "versions.gz").c_str(), 0600), 0);
  fs::create_directories(d / "maps");
  ASSERT_EQ(::mkfifo((d / "maps" / "Pipe.sdz").c_str(), 0600), 0);
  // The pipe lies inside an unpacked game, where the scan looks for factions, so that read is
  // covered as well.
  fs::create_directories(d / "games" / "Pipe.sdd" / "gamedata");
  ASSERT_EQ(::mkfifo((d / "games" / "Pipe.sdd" / "gamedata" / "sidedata.tdf").c_str(), 0600), 0);

  // If one of the reads did wait, the test would hang here and not fail at an expectation.
  const LocalContentDatabase db = LocalContentScanner().ScanFolders({d});
  EXPECT_THAT(db.maps, IsEmpty());
  EXPECT_THAT(db.messages,
              Contains(AllOf(HasSubstr("cannot read rapid package list"), HasSubstr("not a regular file"))));
}

TEST(FolderWalk, EntriesThatVanishWhileTheWalkRunsAreNoted) {
  test::TempDir dir;
  for (const char* name : {"a", "b", "c", "d"}) WriteFile(dir.path() / name / "inner.sdz", "x");
  std::vector<std::string> messages;
  std::vector<std::string> visited;
  // Keeps the removal to the first visit. At the second, the entry is the inner file, which equals
  // none of the four names, so all four folders would go.
  bool removed = false;
  WalkFolder(
      dir.path(),
      [&](const fs::path& entry, fs::file_type) {
        visited.push_back(entry.lexically_relative(dir.path()).string());
        if (!removed) {
          // The first folder met takes its siblings away before the walk
          // reaches them.
          removed = true;
          for (const char* name : {"a", "b", "c", "d"})
            if (dir.path() / name != entry) fs::remove_all(dir.path() / name);
        }
        return WalkStep::Continue;
      },
      messages);
  // Whichever folder the listing gives first, the walk goes on into it and meets its one file.
  EXPECT_EQ(visited.size(), 2u);  // the first folder and its file
  // One for each sibling folder. Their inner files are never reached and so are not mentioned.
  ASSERT_EQ(messages.size(), 3u);
  for (const std::string& m : messages) EXPECT_THAT(m, HasSubstr("vanished during the scan: "));
}

TEST(DataFolders, CandidatesOfBothModes) {
  test::ScopedEnv env;
  SetWindowsPlatform(false);
  env.Set("HOME", "/h");
  EXPECT_THAT(CandidateDataDirectories(),
              ElementsAre("/h/.spring", "/h/.config/spring", "/h/.local/share/spring", "/h/.local/share/Recoil"));
  // Without HOME the current folder serves as the home.
  env.Unset("HOME");
  EXPECT_EQ(UserHomeDirectory(), ".");

  SetWindowsPlatform(true);
  // Cleared so that values from the machine running the test cannot decide the results below.
  for (const char* v : {"USERPROFILE", "LOCALAPPDATA", "APPDATA", "USERNAME", "USER", "WINEPREFIX", "HOME",
                        "PROGRAMFILES", "PROGRAMFILES(X86)"})
    env.Unset(v);
  env.Set("WINEPREFIX", "/w");
  // With neither USERNAME nor USER set, the last part is the built-in fallback user name.
  EXPECT_EQ(UserHomeDirectory(), "/w/drive_c/users/quopel");
  env.Set("LOCALAPPDATA", "/L");
  env.Set("APPDATA", "");
  // LOCALAPPDATA takes precedence over the Wine prefix as the base of this folder; USERPROFILE,
  // set next, takes precedence over both.
  EXPECT_EQ(CandidateDataDirectories().front(), "/L/Documents/My Games/Spring");
  env.Set("USERPROFILE", "/U");
  env.Set("PROGRAMFILES", "/P");
  const std::vector<fs::path> c = CandidateDataDirectories();
  // Eight folders below the user's profile, then two for each of the two program folders.
  ASSERT_EQ(c.size(), 12u);
  EXPECT_EQ(c[0], "/U/Documents/My Games/Spring");
  // APPDATA is set but empty. It counts as unset, and the path is built from the profile instead.
  EXPECT_EQ(c[7], "/U/AppData/Roaming/Recoil");
  // Without PROGRAMFILES(X86) its pair falls back to PROGRAMFILES. The candidates therefore hold
  // duplicates, which this function does not remove.
  EXPECT_THAT(std::vector<fs::path>(c.begin() + 8, c.end()),
              ElementsAre("/P/Spring/engine", "/P/Recoil/engine", "/P/Spring/engine", "/P/Recoil/engine"));
  env.Set("PROGRAMFILES(X86)", "/X");
  // Index 10 is the first of the second pair, after eight profile folders and two from
  // PROGRAMFILES.
  EXPECT_EQ(CandidateDataDirectories()[10], "/X/Spring/engine");
  env.Unset("USERPROFILE");
  env.Unset("LOCALAPPDATA");
  env.Unset("WINEPREFIX");
  env.Set("USER", "me");
  env.Set("HOME", "/home/me");
  // With no prefix set, the Wine folder is .wine below HOME, and USER supplies the name.
  EXPECT_EQ(UserHomeDirectory(), "/home/me/.wine/drive_c/users/me");
  // This test has no fixture to reset the mode, so it does so itself.
  SetWindowsPlatform(false);
}

// Of the archives of one file name, compared without case, the engine reads
// one (measured with Debian's engine and unitsync, and held against it in
// archive_names_real_test): the one in the data folder it ranks first, then
// one in games/ over one in maps/, then the deeper one, then the one the
// listing gives later. The others are marked with the one it reads.
TEST(ArchiveNames, TheEngineReadsOneArchiveOfEachName) {
  const fs::path write = "/d/write", config = "/h/.config/spring", spring = "/h/.spring", other = "/o/content";
  // The content folder "other" is left out on purpose; it stands for a data folder the engine does
  // not rank.
  const std::vector<fs::path> precedence = {write, config, spring};
  // Each row sets a rule against a weaker one where it can. The map under "games over maps" is the
  // deeper file and still loses, and "the deeper" lists its winner first, so that the rule for the
  // later entry would choose wrongly.
  const struct {
    const char* what;
    std::vector<fs::path> maps;  // in the scan's order
    std::vector<fs::path> games;
    fs::path read;  // the one the engine reads
  } rows[] = {
      {"the later of a listing", {write / "maps/canyon.sd7", write / "maps/Canyon.sd7"}, {}, write / "maps/Canyon.sd7"},
      {"the first data folder", {spring / "maps/Canyon.sd7", write / "maps/canyon.sd7"}, {}, write / "maps/canyon.sd7"},
      {"~/.config/spring before ~/.spring",
       {spring / "maps/CANYON.SD7", config / "maps/canyon.sd7"},
       {},
       config / "maps/canyon.sd7"},
      {"a folder the engine does not rank comes last",
       {other / "maps/Canyon.sd7", spring / "maps/canyon.sd7"},
       {},
       spring / "maps/canyon.sd7"},
      {"games over maps", {write / "maps/a/b/Canyon.sd7"}, {write / "games/canyon.sd7"}, write / "games/canyon.sd7"},
      {"the deeper", {write / "maps/x/y/Canyon.sd7", write / "maps/canyon.sd7"}, {}, write / "maps/x/y/Canyon.sd7"},
      {"the data folder over the depth",
       {spring / "maps/x/y/Canyon.sd7", write / "maps/canyon.sd7"},
       {},
       write / "maps/canyon.sd7"},
  };
  for (const auto& row : rows) {
    // Names the row in a failure message, since all rows share the same expectations.
    SCOPED_TRACE(row.what);
    LocalContentDatabase db;
    // Differs from the precedence, with the highest-ranked folder last, so marking by the scan's
    // order would give wrong winners.
    db.data_dirs = {spring, config, other, write};  // the scan's order
    for (const fs::path& path : row.maps) db.maps.push_back(MapRecord{path.stem().string(), "", "", path});
    // Only the path is filled in, so the file name to compare has to be taken from it.
    for (const fs::path& path : row.games) db.games.push_back(GameRecord{"", "", "", "", path, {}});
    // Shares its name with no other archive and must stay unmarked in each row.
    db.maps.push_back(MapRecord{"Other", "Other.sd7", "", write / "maps/Other.sd7"});
    MarkIgnoredArchives(db, precedence);
    // The mark is the full path of the archive read, which for a map may be a game: in "games over
    // maps" the map gets /d/write/games/canyon.sd7.
    for (const MapRecord& map : db.maps)
      EXPECT_EQ(map.ignored_for, map.path == row.read || map.name == "Other" ? "" : row.read.string()) << map.path;
    for (const GameRecord& game : db.games)
      EXPECT_EQ(game.ignored_for, game.path == row.read ? "" : row.read.string()) << game.path;
  }
}

TEST(EngineOrder, VersionsSortAsTextIgnoringCaseThenByExecutable) {
  // The executables of b and A are in the opposite order to their versions, so the version must
  // decide first. x and X are equal without case, and there "/a" comes before "/b".
  const EngineRecord b{"b", "/1", 2}, A{"A", "/2", 2}, x{"x", "/b", 2}, X{"X", "/a", 2};
  EXPECT_TRUE(EngineRecordLess(A, b));
  EXPECT_FALSE(EngineRecordLess(b, A));
  EXPECT_TRUE(EngineRecordLess(X, x));
  EXPECT_TRUE(EngineRecordLess(EngineRecord{"105.1.1", "/z", 2}, EngineRecord{"2025.04.10", "/a", 2}));
  // Compared as text, '2' comes before '9', so 2025.04.10 sorts ahead of 99.0; as numbers it would
  // be the other way round.
  EXPECT_TRUE(EngineRecordLess(EngineRecord{"2025.04.10", "/z", 2}, EngineRecord{"99.0", "/a", 2}));
  // A version that is the beginning of another comes first. The executables again point the other
  // way, so treating "10" and "10.0" as equal would fail.
  EXPECT_TRUE(EngineRecordLess(EngineRecord{"10", "/z", 2}, EngineRecord{"10.0", "/a", 2}));
}
