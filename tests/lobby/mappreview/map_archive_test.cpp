// Map archive extraction: real .sdz and .sd7 maps, hostile and broken zips
// made byte by byte, and stand-ins for the 7-Zip tool.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lobby/mappreview/files/city_hash.h"
#include "lobby/mappreview/files/map_archive_extraction.h"
#include "lobby/mappreview/files/seven_zip_extract.h"
#include "lobby/mappreview/files/smf_map.h"
#include "tests/lobby/mappreview/fixture_maps.h"
#include "tests/lobby/mappreview/smf_builder.h"
#include "tests/lobby/mappreview/zip_builder.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using namespace palvestrine;
using test::WriteFile;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

constexpr const char* kNoTool = "Map archive extraction needs tools/7zr.exe in the MarvolundWin folder";
constexpr const char* kNothing = "Zip map archive contains no extractable SMF/SMT payload";

class MapArchive : public ::testing::Test {
 protected:
  MapArchive() {
    options_.cacheRoot = (temp_.path() / "cache").string();
    options_.findSevenZip = [] { return std::string(); };
  }

  std::string Archive(const std::string& name, const std::string& bytes) {
    const fs::path path = temp_.path() / "archives" / name;
    WriteFile(path, bytes);
    return path.string();
  }
  bool Extract(const std::string& archive) { return ExtractMapArchive(archive, smf_, error_, options_); }
  // Every file below the temporary folder outside the archives folder.
  std::vector<std::string> FilesNamed(const std::string& name) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(temp_.path()))
      if (entry.path().filename() == name) found.push_back(entry.path().string());
    return found;
  }
  // Names directly in the cache root.
  std::vector<std::string> CacheFolders() {
    std::vector<std::string> names;
    if (!fs::exists(options_.cacheRoot)) return names;
    for (const auto& entry : fs::directory_iterator(options_.cacheRoot)) names.push_back(entry.path().filename());
    return names;
  }
  std::string FakeTool(const std::string& body) {
    const fs::path path = temp_.path() / "tools" / "7zr";
    WriteFile(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }

  test::TempDir temp_;
  MapArchiveOptions options_;
  std::string smf_;
  std::string error_;
  const std::string smfBytes_ = test::BuildSmf({});
};

TEST_F(MapArchive, RealZipMapsExtractWithTheirMapInfo) {
  for (int size : {2, 8}) {
    ASSERT_TRUE(Extract(test::FixtureMap(size, ".sdz"))) << error_;
    EXPECT_TRUE(error_.empty());
    EXPECT_EQ(fs::path(smf_).filename(), "Map" + std::to_string(size) + ".smf");
    EXPECT_EQ(fs::path(smf_).parent_path().filename(), "maps");
    EXPECT_TRUE(fs::exists(fs::path(smf_).parent_path().parent_path() / "mapinfo.lua"));
    SmfMap map;
    ASSERT_TRUE(map.Load(smf_)) << map.message;
    EXPECT_TRUE(map.water) << "the fixture's sea covers its centre";
    std::vector<uint8_t> pixels;
    int w = 0;
    int h = 0;
    EXPECT_TRUE(map.BuildTileTexture(pixels, w, h));
  }
}

TEST_F(MapArchive, RealSevenZipMapsGoThroughTheTool) {
  const std::string archive = test::FixtureMap(2, ".sd7");
  ASSERT_FALSE(Extract(archive));
  EXPECT_EQ(error_, std::string(kNoTool) + " (Zip end record not found in map archive: " + archive + ")");
  EXPECT_TRUE(CacheFolders().empty());

  options_.findSevenZip = [] { return std::string("/usr/bin/7zr"); };
  ASSERT_TRUE(Extract(archive)) << error_;
  SmfMap map;
  ASSERT_TRUE(map.Load(smf_)) << map.message;
  EXPECT_EQ(map.width, 128);
  EXPECT_TRUE(map.water);
  EXPECT_EQ(CacheFolders().size(), 1u);
}

TEST_F(MapArchive, CacheFolderIsTheHashOfPathSizeAndTime) {
  const std::string archive = Archive("a.sdz", test::BuildZip({{"maps/A.smf", smfBytes_}}));
  ASSERT_TRUE(Extract(archive)) << error_;
  struct stat st {};
  ASSERT_EQ(::stat(archive.c_str(), &st), 0);
  const int64_t ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  EXPECT_EQ(MapArchiveCacheKey(archive, static_cast<uint64_t>(st.st_size), ns),
            archive + ":" + std::to_string(st.st_size) + ":" + std::to_string(ns));
  EXPECT_EQ(fs::path(smf_).parent_path().parent_path().filename(),
            std::to_string(CityHash64(MapArchiveCacheKey(archive, static_cast<uint64_t>(st.st_size), ns))));

  // A second call takes the cache without reading the archive.
  const std::string first = smf_;
  fs::permissions(archive, fs::perms::none);
  ASSERT_TRUE(Extract(archive)) << error_;
  EXPECT_EQ(smf_, first);
  fs::permissions(archive, fs::perms::owner_read | fs::perms::owner_write);

  // A new modification time is a new version: a new folder.
  const timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
  ASSERT_EQ(::utimensat(AT_FDCWD, archive.c_str(), times, 0), 0);
  ASSERT_TRUE(Extract(archive)) << error_;
  EXPECT_NE(smf_, first);
  EXPECT_EQ(CacheFolders().size(), 2u);
}

TEST_F(MapArchive, EntryNamesThatLeaveTheFolderAreRefused) {
  const char* names[] = {"../evil.smf",
                         "/tmp/evil.smf",
                         "X:\\evil.smf",
                         "X:/evil.smf",
                         "\\\\server\\share\\evil.smf",
                         "//server/share/evil.smf",
                         "maps/../../evil.smf",
                         "maps\\..\\..\\evil.smf",
                         "C:evil.smf",
                         "maps//evil.smf",
                         "./evil.smf",
                         "maps/\x01evil.smf"};
  std::vector<test::ZipItem> items;
  for (const char* name : names) items.push_back({name, smfBytes_});
  const std::string archive = Archive("evil.sdz", test::BuildZip(items));
  EXPECT_FALSE(Extract(archive));
  EXPECT_EQ(error_, std::string(kNoTool) + " (" + kNothing + ")");
  EXPECT_TRUE(FilesNamed("evil.smf").empty());
  EXPECT_TRUE(CacheFolders().empty());
}

TEST_F(MapArchive, OnlyMapFilesAreTakenAndExtensionsIgnoreCase) {
  test::SmfRecipe recipe;
  recipe.tileFiles = {{"foo.smt", 1}};
  const std::string archive = Archive("case.sdz", test::BuildZip({{"Maps/Foo.SMF", test::BuildSmf(recipe), false},
                                                                  {"Maps/Foo.SmT", "tiles"},
                                                                  {"readme.txt", "hello"},
                                                                  {"scripts/run.sh", "#!/bin/sh"}}));
  ASSERT_TRUE(Extract(archive)) << error_;
  EXPECT_EQ(fs::path(smf_).filename(), "Foo.SMF");
  EXPECT_EQ(fs::path(smf_).parent_path().filename(), "Maps");
  EXPECT_TRUE(fs::exists(fs::path(smf_).parent_path() / "Foo.SmT"));
  EXPECT_TRUE(FilesNamed("readme.txt").empty());
  EXPECT_TRUE(FilesNamed("run.sh").empty());
}

// A usable map among junk, through the zip reader and through the 7-Zip
// tool: only the map, the tile files it names (beside it), its .smd and the
// archive's mapinfo.lua are unpacked; nothing else reaches the cache, not
// even for a moment in the work folder.
TEST_F(MapArchive, OnlyWhatThePreviewReadsIsUnpacked) {
  test::SmfRecipe recipe;
  recipe.tileFiles = {{"Named.smt", 1}, {"maps/Other.SMT", 1}};
  const std::vector<test::ZipItem> items = {
      {"maps/junk1.smt", std::string(3000, 'j')},
      {"maps/Map.smf", test::BuildSmf(recipe)},
      {"maps/named.smt", test::BuildSmt(1)},
      {"maps/other.smt", test::BuildSmt(1)},
      {"maps/Map.smd", "[MAP] { [WATER] { } }"},
      {"maps/Junk.smd", "junk"},
      {"mapinfo.lua", "return { voidWater = true }"},
      {"elsewhere/mapinfo.lua", "junk"},
      {"elsewhere/named.smt", "junk"},
      {"elsewhere/Second.smf", "junk"},
      {"textures/huge.dds", std::string(5000, 'j')},
      {"maps/junk2.smt", std::string(3000, 'j')},
  };
  const std::vector<std::string> kept = {"mapinfo.lua", "maps/Map.smd", "maps/Map.smf", "maps/named.smt",
                                         "maps/other.smt"};
  // The junk may never be written: a tiny total cap would be passed by it.
  options_.limits.maxTotalBytes = 0;
  for (const test::ZipItem& item : items) options_.limits.maxTotalBytes += item.data.size();
  options_.limits.maxTotalBytes -= 3000 + 3000 + 5000;

  const fs::path payload = temp_.path() / "payload";
  for (const test::ZipItem& item : items) WriteFile(payload / item.name, item.data);
  const std::string sevenZip = (temp_.path() / "archives" / "junk.sd7").string();
  ASSERT_EQ(
      std::system(("cd '" + payload.string() + "' && /usr/bin/7zr a -bd '" + sevenZip + "' . > /dev/null").c_str()), 0);
  fs::remove_all(payload);
  // The tool stand-in logs each run's arguments, then runs the real tool.
  const fs::path runs = temp_.path() / "runs.txt";
  options_.findSevenZip = [&] {
    return FakeTool("echo \"$@\" >> '" + runs.string() + "'\nexec /usr/bin/7zr \"$@\"\n");
  };

  for (const std::string& archive : {Archive("junk.sdz", test::BuildZip(items)), sevenZip}) {
    ASSERT_TRUE(Extract(archive)) << archive << ": " << error_;
    const fs::path folder = fs::path(smf_).parent_path().parent_path();
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(folder).generic_string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, kept) << archive;
    SmfMap map;
    ASSERT_TRUE(map.Load(smf_)) << map.message;
    std::vector<uint8_t> pixels;
    int w = 0;
    int h = 0;
    EXPECT_TRUE(map.BuildTileTexture(pixels, w, h)) << archive;
  }
  // The tool listed the archive, was asked for the map and its settings,
  // then for its tiles.
  std::istringstream log(test::ReadFile(runs));
  std::vector<std::vector<std::string>> asked;
  for (std::string line; std::getline(log, line);) {
    const size_t names = line.find(" -- " + sevenZip);
    ASSERT_NE(names, std::string::npos) << line;
    std::istringstream words(line.substr(names + 4 + sevenZip.size()));
    asked.emplace_back(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
    std::sort(asked.back().begin(), asked.back().end());
  }
  // The tool listed the archive, then was asked for the map and its
  // settings with the tile files that fit beside them in its solid block;
  // the map named no other, so there was no third run.
  const std::vector<std::vector<std::string>> expected = {
      {}, {"mapinfo.lua", "maps/Map.smd", "maps/Map.smf", "maps/named.smt", "maps/other.smt"}};
  EXPECT_EQ(asked, expected);
}

// A solid 7z is decoded from the start of its block for every run that
// takes from it: the real map's tile file, which follows the map there,
// comes out in the map's own run, and the preview reads both.
TEST_F(MapArchive, ASolidArchiveGivesTheMapAndItsTilesInOneRun) {
  const std::string archive = test::FixtureMap(2, ".sd7");
  SevenZipRun listing;
  listing.tool = "/usr/bin/7zr";
  listing.archive = archive;
  std::vector<SevenZipListedEntry> entries;
  std::string why;
  ASSERT_TRUE(ListSevenZipArchive(listing, entries, why)) << why;
  std::vector<std::string> order;
  for (const SevenZipListedEntry& entry : entries)
    if (!entry.block.empty()) order.push_back(entry.path + "@" + entry.block);
  ASSERT_EQ(order, (std::vector<std::string>{"mapinfo.lua@0", "maps/Map2.smf@0", "maps/Map2.smt@0"}));

  const fs::path runs = temp_.path() / "runs.txt";
  options_.findSevenZip = [&] {
    return FakeTool("echo \"$@\" >> '" + runs.string() + "'\nexec /usr/bin/7zr \"$@\"\n");
  };
  ASSERT_TRUE(Extract(archive)) << error_;
  std::istringstream log(test::ReadFile(runs));
  std::vector<std::string> commands;
  for (std::string line; std::getline(log, line);) {
    commands.push_back(line.substr(0, line.find(' ')));
    if (commands.back() == "x") {
      EXPECT_THAT(line, HasSubstr(" maps/Map2.smf mapinfo.lua maps/Map2.smt"));
    }
  }
  EXPECT_EQ(commands, (std::vector<std::string>{"l", "x"})) << test::ReadFile(runs);
  SmfMap map;
  ASSERT_TRUE(map.Load(smf_)) << map.message;
  std::vector<uint8_t> pixels;
  int w = 0;
  int h = 0;
  EXPECT_TRUE(map.BuildTileTexture(pixels, w, h));
}

// Entries that inflate past their caps or lie about their sizes are skipped
// without being written; the archive's good entries still come out.
TEST_F(MapArchive, BombsAndLyingSizesAreSkipped) {
  options_.limits.maxEntryBytes = 1 << 20;
  options_.limits.maxTotalBytes = 3 << 20;
  const std::string zeros(16 << 20, '\0');
  const std::string big(900 << 10, 'x');
  struct Row {
    const char* what;
    test::ZipItem item;
  };
  const Row bad[] = {
      {"bomb over the entry cap", {"maps/bomb.smt", zeros}},
      {"bomb claiming to be small", {"maps/liar.smt", zeros, true, -1, 1000}},
      {"claims more than it holds", {"maps/short.smt", "tiny", true, -1, 5000}},
      {"compressed size past the end", {"maps/past.smt", "tiny", true, 1 << 30, -1}},
      {"stored with two sizes", {"maps/stored.smt", "abcdef", false, -1, 3}},
  };
  for (const Row& row : bad) {
    test::SmfRecipe recipe;
    recipe.tileFiles = {{fs::path(row.item.name).filename().string(), 1}};
    const std::string archive =
        Archive(std::string(row.what) + ".sdz", test::BuildZip({row.item, {"maps/Good.smf", test::BuildSmf(recipe)}}));
    ASSERT_TRUE(Extract(archive)) << row.what << ": " << error_;
    EXPECT_FALSE(fs::exists(fs::path(smf_).parent_path() / fs::path(row.item.name).filename())) << row.what;
  }
  // Four honest entries under the entry cap pass the total cap after three.
  test::SmfRecipe named;
  named.tileFiles = {{"a.smt", 1}, {"b.smt", 1}, {"c.smt", 1}, {"d.smt", 1}};
  const std::string archive = Archive("total.sdz", test::BuildZip({{"maps/Good.smf", test::BuildSmf(named)},
                                                                   {"maps/a.smt", big},
                                                                   {"maps/b.smt", big},
                                                                   {"maps/c.smt", big},
                                                                   {"maps/d.smt", big}}));
  ASSERT_TRUE(Extract(archive)) << error_;
  int written = 0;
  for (const char* name : {"a.smt", "b.smt", "c.smt", "d.smt"})
    written += fs::exists(fs::path(smf_).parent_path() / name) ? 1 : 0;
  EXPECT_EQ(written, 2);
}

// Bombs made here, never kept: a zip whose only map entries pass the caps
// and a 7z whose listing declares more than the caps. Neither is unpacked by
// the tool, and each is remembered by path, size and time, so that a later
// run (a restart) refuses it without trying again.
TEST_F(MapArchive, BombsAreRefusedBeforeTheyUnpackAndRemembered) {
  options_.limits.maxEntryBytes = 1 << 20;
  options_.limits.maxTotalBytes = 2 << 20;
  options_.findSevenZip = [] { return std::string("/usr/bin/7zr"); };
  const std::string zeros(4 << 20, '\0');
  const std::string zipBomb = Archive("zip bomb.sdz", test::BuildZip({{"maps/Bomb.smf", zeros}}));
  WriteFile(temp_.path() / "payload" / "Bomb.smf", zeros);
  const std::string sevenZipBomb = (temp_.path() / "archives" / "bomb.sd7").string();
  ASSERT_EQ(std::system(
                ("/usr/bin/7zr a -bd '" + sevenZipBomb + "' '" + (temp_.path() / "payload").string() + "' > /dev/null")
                    .c_str()),
            0);
  fs::remove_all(temp_.path() / "payload");
  for (const std::string& bomb : {zipBomb, sevenZipBomb}) {
    EXPECT_FALSE(Extract(bomb)) << bomb;
    // Said in plain words, each entry holding 4 MiB of the 1 MiB an entry may take.
    EXPECT_EQ(error_, "Map archive refused: an entry would unpack to 4.0 MiB, more than the 1.0 MiB allowed") << bomb;
    EXPECT_TRUE(FilesNamed("Bomb.smf").empty()) << bomb;
    // A new run: the same archive is refused from memory.
    MapArchiveOptions restarted = options_;
    restarted.findSevenZip = [] { return std::string("/nonexistent/7zr"); };
    std::string smf;
    std::string error;
    EXPECT_FALSE(ExtractMapArchive(bomb, smf, error, restarted));
    EXPECT_EQ(error, error_ + " (not unpacked again)") << bomb;
  }
  // A changed file is a new archive: judged afresh.
  WriteFile(zipBomb, test::BuildZip({{"maps/Good.smf", smfBytes_}}));
  EXPECT_TRUE(Extract(zipBomb)) << error_;
}

// Each entry is judged against what its reader takes before it is unpacked:
// a map past the map reader's limit refuses the archive (remembered, said
// with its reason), settings and tile files past theirs stay packed. Zip
// entries declare sizes they cannot pass; a 7z's listing is read first.
TEST_F(MapArchive, EntriesPastWhatTheirReadersTakeAreNeverUnpacked) {
  const uint64_t overMap = SmfMap::kMaxSmfBytes + (88ull << 20);  // 600 MiB
  const std::string refusal =
      "Map archive refused: its map maps/Huge.smf would unpack to 600.0 MiB, more than the 512.0 MiB a map may take";
  const std::string zipBomb =
      Archive("huge.sdz", test::BuildZip({{"maps/Huge.smf", smfBytes_, true, -1, static_cast<int64_t>(overMap)}}));

  // The 7z stand-in prints a listing of declared sizes and unpacks what it is
  // asked for from a folder of small files, noting each run.
  const fs::path runs = temp_.path() / "runs.txt";
  const fs::path payload = temp_.path() / "payload";
  test::SmfRecipe recipe;
  recipe.tileFiles = {{"big.smt", 1}, {"a.smt", 1}, {"b.smt", 1}, {"c.smt", 1}};
  WriteFile(payload / "maps" / "Map.smf", test::BuildSmf(recipe));
  WriteFile(payload / "maps" / "Huge.smf", smfBytes_);
  for (const char* tile : {"big.smt", "a.smt", "b.smt", "c.smt"}) WriteFile(payload / "maps" / tile, test::BuildSmt(1));
  WriteFile(payload / "mapinfo.lua", "return {}");
  const auto listing = [](const std::vector<std::pair<std::string, uint64_t>>& entries) {
    std::string text = "----------\n";
    for (const auto& [path, size] : entries) text += "Path = " + path + "\nSize = " + std::to_string(size) + "\n\n";
    return text;
  };
  const auto tool = [&](const std::string& list) {
    WriteFile(temp_.path() / "listing.txt", list);
    return FakeTool("echo \"$@\" >> '" + runs.string() + "'\nif [ \"$1\" = l ]; then cat '" +
                    (temp_.path() / "listing.txt").string() + "'; exit 0; fi\nout=${4#-o}\nshift 6\n" +
                    "for e in \"$@\"; do mkdir -p \"$out/$(dirname \"$e\")\"; cp '" + payload.string() +
                    "'/\"$e\" \"$out/$e\"; done\n");
  };
  const auto asked = [&] {
    std::vector<std::string> lines;
    std::istringstream log(test::ReadFile(runs));
    // The command and the entries after the archive's name.
    for (std::string line; std::getline(log, line);)
      lines.push_back(line.substr(0, line.find(' ')) + line.substr(line.find(".sd7") + 4));
    fs::remove(runs);
    return lines;
  };
  const std::string sevenZipBomb = Archive("huge.sd7", "7z\xbc\xaf\x27\x1c huge");
  const std::string sevenZipBombList = listing({{"maps/Huge.smf", overMap}});

  for (const std::string& bomb : {zipBomb, sevenZipBomb}) {
    options_.findSevenZip = [&] { return tool(sevenZipBombList); };
    EXPECT_FALSE(Extract(bomb)) << bomb;
    EXPECT_EQ(error_, refusal) << bomb;
    EXPECT_THAT(FilesNamed("Huge.smf"), ::testing::ElementsAre((payload / "maps" / "Huge.smf").string())) << bomb;
    // Listed, never unpacked (the zip is not even handed to the tool).
    EXPECT_EQ(asked(), bomb == zipBomb ? std::vector<std::string>{} : std::vector<std::string>{"l"}) << bomb;
    EXPECT_FALSE(Extract(bomb));
    EXPECT_EQ(error_, refusal + " (not unpacked again)") << bomb;
    EXPECT_TRUE(asked().empty()) << bomb;
  }

  // An archive the tool cannot list is unpacked whole (a sparse file here)
  // and judged by what came out: refused the same way, nothing kept.
  options_.findSevenZip = [&] {
    return FakeTool("[ \"$1\" = l ] && exit 2\nout=${4#-o}\nmkdir -p \"$out/maps\"\ntruncate -s " +
                    std::to_string(overMap) + " \"$out/maps/Huge.smf\"\n");
  };
  EXPECT_FALSE(Extract(Archive("unlisted.sd7", "7z\xbc\xaf\x27\x1c unlisted")));
  EXPECT_EQ(error_, refusal);
  EXPECT_THAT(FilesNamed("Huge.smf"), ::testing::ElementsAre((payload / "maps" / "Huge.smf").string()));

  // Settings past 4 MiB and tile files past 256 MiB, alone or together,
  // stay packed; the map and the tiles that fit come out.
  const std::string archive = Archive("tiles.sd7", "7z\xbc\xaf\x27\x1c tiles");
  const std::string tiles = listing({{"maps/Map.smf", test::BuildSmf(recipe).size()},
                                     {"mapinfo.lua", SmfMap::kMaxSettingsBytes + 1},
                                     {"maps/big.smt", SmfMap::kMaxSmtBytes + 1},
                                     {"maps/a.smt", 100 << 20},
                                     {"maps/b.smt", 100 << 20},
                                     {"maps/c.smt", 100 << 20}});
  options_.findSevenZip = [&] { return tool(tiles); };
  ASSERT_TRUE(Extract(archive)) << error_;
  EXPECT_THAT(asked(), ::testing::ElementsAre("l", "x maps/Map.smf", "x maps/a.smt maps/b.smt"));
}

// Zip64 entries keep their sizes in an extra field: an honest one reads,
// and a bomb's refusal names the size it declares there.
TEST_F(MapArchive, Zip64SizesComeFromTheirExtraField) {
  test::ZipItem honest{"maps/Small.smf", smfBytes_};
  honest.zip64 = true;
  ASSERT_TRUE(Extract(Archive("zip64.sdz", test::BuildZip({honest})))) << error_;
  EXPECT_EQ(test::ReadFile(smf_), smfBytes_);

  test::ZipItem bomb{"maps/Bomb.smf", smfBytes_, true, -1, static_cast<int64_t>(2ull << 30)};
  bomb.zip64 = true;
  EXPECT_FALSE(Extract(Archive("zip64 bomb.sdz", test::BuildZip({bomb}))));
  EXPECT_EQ(
      error_,
      "Map archive refused: its map maps/Bomb.smf would unpack to 2.0 GiB, more than the 512.0 MiB a map may take");
}

// A map that unpacks past the size its header declares is refused with that
// reason, never handed to the tool, and remembered: a later try writes
// nothing.
TEST_F(MapArchive, AMapLargerThanItsHeaderSaysIsRefusedAndRemembered) {
  const std::string big = smfBytes_ + std::string(1 << 20, 'x');
  const std::string archive = Archive("liar.sdz", test::BuildZip({{"maps/Liar.smf", big, true, -1, 4096}}));
  const fs::path runs = temp_.path() / "runs.txt";
  options_.findSevenZip = [&] {
    return FakeTool("echo \"$@\" >> '" + runs.string() + "'\nexec /usr/bin/7zr \"$@\"\n");
  };
  const std::string refusal =
      "Map archive refused: its map maps/Liar.smf unpacks to more than the 4096 bytes its header declares";
  EXPECT_FALSE(Extract(archive));
  EXPECT_EQ(error_, refusal);
  EXPECT_FALSE(fs::exists(runs));
  EXPECT_TRUE(FilesNamed("Liar.smf").empty());
  EXPECT_FALSE(Extract(archive));
  EXPECT_EQ(error_, refusal + " (not unpacked again)");
  EXPECT_FALSE(fs::exists(runs));
}

TEST_F(MapArchive, EndRecordIsFoundBehindTheLongestComment) {
  const std::string comment(65535, 'c');
  ASSERT_TRUE(Extract(Archive("comment.sdz", test::BuildZip({{"maps/C.smf", smfBytes_}}, comment)))) << error_;

  const std::string pushed =
      Archive("pushed.sdz", test::BuildZip({{"maps/P.smf", smfBytes_}}, comment, std::string(1000, 't')));
  EXPECT_FALSE(Extract(pushed));
  EXPECT_THAT(error_, HasSubstr("(Zip end record not found in map archive: " + pushed + ")"));
}

TEST_F(MapArchive, BrokenArchivesSayWhy) {
  const std::string tiny = Archive("tiny.sdz", "PK");
  EXPECT_FALSE(Extract(tiny));
  EXPECT_EQ(error_, std::string(kNoTool) + " (Zip map archive is too small: " + tiny + ")");

  std::string zip = test::BuildZip({{"maps/X.smf", smfBytes_}});
  test::PutI32(zip, zip.size() - 6, static_cast<int32_t>(zip.size()));  // directory offset past the end
  const std::string offset = Archive("offset.sdz", zip);
  EXPECT_FALSE(Extract(offset));
  EXPECT_EQ(error_, std::string(kNoTool) + " (Zip central directory is invalid in map archive: " + offset + ")");

  EXPECT_FALSE(Extract(Archive("empty.sdz", test::BuildZip({}))));
  EXPECT_EQ(error_, std::string(kNoTool) + " (" + kNothing + ")");

  const std::string missing = (temp_.path() / "none.sdz").string();
  EXPECT_FALSE(Extract(missing));
  EXPECT_EQ(error_, "Map archive does not exist: " + missing);
  fs::create_directories(temp_.path() / "dir.sdz");
  EXPECT_FALSE(Extract((temp_.path() / "dir.sdz").string()));
  EXPECT_THAT(error_, StartsWith("Map archive does not exist: "));
  EXPECT_TRUE(smf_.empty());
}

// Tiles without a map are not unpacked: nothing is left that a later call
// could take for a finished cache.
TEST_F(MapArchive, AFailedExtractionLeavesNoCache) {
  const std::string archive = Archive("tiles.sdz", test::BuildZip({{"maps/only.smt", "tiles"}}));
  EXPECT_FALSE(Extract(archive));
  EXPECT_EQ(error_, std::string(kNoTool) + " (" + kNothing + ")");
  EXPECT_THAT(CacheFolders(), ::testing::IsEmpty());
}

TEST_F(MapArchive, TwoExtractionsOfOneArchiveDoNotInterleave) {
  test::SmfRecipe recipe;
  recipe.tileFiles.clear();
  for (int i = 0; i < 20; ++i) recipe.tileFiles.push_back({"t" + std::to_string(i) + ".smt", 1});
  std::vector<test::ZipItem> items = {{"maps/Twin.smf", test::BuildSmf(recipe)}};
  for (int i = 0; i < 20; ++i) items.push_back({"maps/t" + std::to_string(i) + ".smt", std::string(200000, 'a' + i)});
  const std::string archive = Archive("twin.sdz", test::BuildZip(items));
  std::string smf[2];
  std::string error[2];
  bool ok[2] = {false, false};
  std::thread a([&] { ok[0] = ExtractMapArchive(archive, smf[0], error[0], options_); });
  std::thread b([&] { ok[1] = ExtractMapArchive(archive, smf[1], error[1], options_); });
  a.join();
  b.join();
  ASSERT_TRUE(ok[0]) << error[0];
  ASSERT_TRUE(ok[1]) << error[1];
  EXPECT_EQ(smf[0], smf[1]);
  EXPECT_EQ(CacheFolders().size(), 1u);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(fs::file_size(fs::path(smf[0]).parent_path() / ("t" + std::to_string(i) + ".smt")), 200000u);
}

TEST_F(MapArchive, AToolThatFailsOrHangsIsReported) {
  const std::string archive = Archive("odd.sd7", "7z\xbc\xaf\x27\x1c and more than twenty-two bytes");
  options_.findSevenZip = [this] { return FakeTool("exit 2\n"); };
  EXPECT_FALSE(Extract(archive));
  EXPECT_EQ(error_, "7zr failed with exit code 2 (Zip end record not found in map archive: " + archive + ")");

  // A tool that would outlast any guard; the guard only catches a hang (the
  // listing and the extraction each start a tool, which a busy machine may
  // take seconds to do).
  options_.findSevenZip = [this] { return FakeTool("exec sleep 3600\n"); };
  options_.toolSeconds = 0.5;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Extract(archive));
  EXPECT_LT(std::chrono::steady_clock::now() - start, test_time::Scaled(std::chrono::seconds(300)));
  EXPECT_THAT(error_, StartsWith("7zr timed out after 0.5 seconds"));
  options_.toolSeconds = MapArchiveOptions().toolSeconds;

  options_.findSevenZip = [this] { return FakeTool("exit 0\n"); };
  EXPECT_FALSE(Extract(archive));
  EXPECT_EQ(error_, "Archive contains no Spring .smf map");
  EXPECT_THAT(CacheFolders(), ::testing::IsEmpty());
}

// The tool's output is checked like zip entries: links are removed, and an
// output past the size cap fails the extraction.
TEST_F(MapArchive, ToolOutputIsCheckedLikeZipEntries) {
  const std::string archive = Archive("links.sd7", "7z\xbc\xaf\x27\x1c");
  WriteFile(temp_.path() / "secret.smf", "secret");
  // The tool gets its arguments as separate words: the output folder after -o,
  // the archive after "--".
  options_.findSevenZip = [this] {
    return FakeTool(
        "[ \"$1\" = x ] && [ \"$5\" = -- ] || exit 9\nout=${4#-o}\nmkdir -p \"$out/maps\"\n"
        "ln -s '" +
        (temp_.path() / "secret.smf").string() +
        "' \"$out/maps/a.smf\"\n"
        "echo real > \"$out/maps/b.smf\"\necho junk > \"$out/maps/readme.txt\"\n");
  };
  ASSERT_TRUE(Extract(archive)) << error_;
  EXPECT_EQ(fs::path(smf_).filename(), "b.smf");
  // It could not list the archive, so it unpacked it whole: what the preview
  // does not read is gone before the cache keeps anything.
  EXPECT_TRUE(FilesNamed("readme.txt").empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(smf_).parent_path() / "a.smf")));

  options_.limits.maxEntryBytes = 1000;
  options_.findSevenZip = [this] {
    return FakeTool("out=${4#-o}\nmkdir -p \"$out\"\nhead -c 5000 /dev/zero > \"$out/big.smf\"\n");
  };
  const std::string big = Archive("big.sd7", "7z\xbc\xaf\x27\x1c big");
  EXPECT_FALSE(Extract(big));
  // Refused, and remembered as too large.
  EXPECT_THAT(error_, StartsWith("Map archive refused: 7zr output exceeds the map archive size limit"));
}

TEST_F(MapArchive, ArchiveNamesThatLookLikeOptionsStayNames) {
  fs::create_directories(temp_.path() / "archives");
  const std::string archive = (temp_.path() / "archives" / "-rf.sd7").string();
  fs::copy_file(test::FixtureMap(2, ".sd7"), archive);
  options_.findSevenZip = [] { return std::string("/usr/bin/7zr"); };
  ASSERT_TRUE(Extract(archive)) << error_;
  EXPECT_EQ(fs::path(smf_).filename(), "Map2.smf");
}

}  // namespace

namespace {

// The tool is looked up beside the program and in absolute PATH folders,
// never in the current folder.
TEST(SevenZipLookup, AbsolutePathEntriesOnly) {
  test::TempDir temp;
  const fs::path bin = temp.path() / "bin";
  WriteFile(bin / "7zr", "#!/bin/sh\n");
  fs::permissions(bin / "7zr", fs::perms::owner_all);
  test::ScopedEnv env;
  env.Set("PATH", bin.string());
  EXPECT_EQ(FindSevenZipExecutable(), (bin / "7zr").string());

  const fs::path old = fs::current_path();
  fs::current_path(temp.path());
  env.Set("PATH", "bin:.:");
  EXPECT_EQ(FindSevenZipExecutable(), "");
  fs::current_path(old);
}

}  // namespace

namespace {

// The cache is disposable and made again from the archives: it lives in the
// per-user cache folder, and what earlier versions left in the data folder
// goes, but nothing else there.
TEST(MapArchiveCacheFolder, IsInTheUserCacheFolderAndTheFormerOneIsCleared) {
  test::TempDir temp;
  test::ScopedEnv env;
  env.Set("XDG_CACHE_HOME", (temp.path() / "xdg-cache").string()).Set("HOME", (temp.path() / "home").string());
  EXPECT_EQ(DefaultMapArchiveCacheRoot(), (temp.path() / "xdg-cache" / "Marvolund" / "map-archives").string());
  env.Unset("XDG_CACHE_HOME");
  EXPECT_EQ(DefaultMapArchiveCacheRoot(), (temp.path() / "home" / ".cache" / "Marvolund" / "map-archives").string());

  const fs::path former = temp.path() / "data" / "spring-maps" / "archives";
  const fs::path elsewhere = temp.path() / "elsewhere";
  WriteFile(former / "1234567890" / "maps" / "a.smf", "smf");
  WriteFile(former / "42.refused", "too large");
  WriteFile(former / "42.part-AbC123" / "maps" / "b.smt", "smt");
  WriteFile(elsewhere / "keep", "keep");
  fs::create_directory_symlink(elsewhere, former / "77");
  RemoveFormerMapArchiveCache(former.string());
  EXPECT_FALSE(fs::exists(former)) << "only its own entries were there";
  EXPECT_TRUE(fs::exists(elsewhere / "keep")) << "a link goes as a link";

  // Something that is not the cache's stays, and so does the folder.
  WriteFile(former / "99" / "x.smf", "smf");
  WriteFile(former / "notes.txt", "mine");
  WriteFile(former / "9a", "mine");
  RemoveFormerMapArchiveCache(former.string());
  EXPECT_FALSE(fs::exists(former / "99"));
  EXPECT_TRUE(fs::exists(former / "notes.txt"));
  EXPECT_TRUE(fs::exists(former / "9a"));
  // A former folder that is a link is left alone.
  const fs::path linked = temp.path() / "linked";
  fs::create_directory_symlink(former, linked);
  WriteFile(former / "5", "x");
  RemoveFormerMapArchiveCache(linked.string());
  EXPECT_TRUE(fs::exists(former / "5"));
}

}  // namespace
