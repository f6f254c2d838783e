// The map mirror: link extraction, name candidates, and map downloads with
// curl, wget and the built-in download against a loopback mirror.
#include "lobby/downloads/map_mirror.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "lobby/content/content_scanner.h"
#include "lobby/downloads/content_sync_check.h"
#include "lobby/downloads/download_manager.h"
#include "lobby/downloads/map_file_placement.h"
#include "lobby/mappreview/files/map_info_text.h"
#include "lobby/mappreview/files/seven_zip_extract.h"
#include "tests/lobby/downloads/download_test_files.h"
#include "tests/support/fixtures.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/read_file.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using namespace palvestrine;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

TEST(MapMirrorLinks, ExtractionTable) {
  struct Row {
    std::string page;
    std::vector<std::string> links;
  } rows[] = {
      {"<a href=\"maps/Dry_Flats_v2.sd7?download=1#top\">x</a>", {"Dry_Flats_v2.sd7"}},
      {"<a href=maps/Dry_Flats_v2.sd7>x</a>", {"Dry_Flats_v2.sd7"}},
      {"<a HREF=\"a.sd7\"> <a href = \"b.sd7\">", {}},
      {"<a href='Some%20Map.sd7'>", {"Some Map.sd7"}},  // escapes are decoded
      {"<a href=\"R&amp;D%2B1.sdz\">", {"R&D+1.sdz"}},  // entities too
      {"<a href=\"x.SDZ\"><a href=\"notes.txt\"><a href=\"../\"><a href=\".\">", {"x.SDZ"}},
      {"<a href=\"Map.sd7\"><a href=\"Map.sd7\"><a href=\"map.sd7\">", {"Map.sd7", "map.sd7"}},
      {"<a href=\"a.sd7\"><a href=\"b.sd7>", {"a.sd7"}},  // a quote never closed ends the page
      {"<a href=\"a.sd7\"> href=c.sd7", {"a.sd7"}},       // runs to the end without a delimiter
      {"href", {}},
      {"<a href=\"-rf.sd7\"><a href=\"x%2F..%2Fy.sd7\"><a href=\"e%0Ax.sd7\"><a href=\"ok.sd7\">", {"ok.sd7"}},
  };
  for (const Row& row : rows) EXPECT_EQ(ExtractArchiveLinks(row.page), row.links) << row.page;
}

// Where a listed archive lies: in the sub-folder its link names, as long as
// that is inside the mirror. A link that leaves it, and a name that could not
// be installed, are not listed at all: only what the mirror can give is.
TEST(MapMirrorLinks, OnlyWhatLiesInsideTheMirrorIsListed) {
  const std::string mirror = "http://user:pw@h.example:8080/files/maps/";
  const struct {
    std::string href;
    std::string name, folder;  // name "": left out
  } rows[] = {
      {"Flat.sd7", "Flat.sd7", ""},
      {"sub/Deep.sd7", "Deep.sd7", "sub"},
      {"./a/b%20c/Two.sdz", "Two.sdz", "a/b c"},
      {"/files/maps/abs/Abs.sd7", "Abs.sd7", "abs"},
      {"http://h.example:8080/files/maps/full/Full.sd7", "Full.sd7", "full"},
      {"//h.example:8080/files/maps/net/Net.sd7", "Net.sd7", "net"},
      {"http://other.example/files/maps/x/Other.sd7", "", ""},
      {"//other.example/files/maps/Net.sd7", "", ""},
      {"https://h.example:8080/files/maps/x/Scheme.sd7", "", ""},
      {"file:///files/maps/Local.sd7", "", ""},
      {"file:Local.sd7", "", ""},
      {"/files/mapsX/y/Beside.sd7", "", ""},
      {"/elsewhere/Away.sd7", "", ""},
      {"/Root.sd7", "", ""},
      {"../up/Up.sd7", "", ""},
      {"..%2FUp.sd7", "", ""},
      {"sub/../../Climb.sd7", "", ""},
      {"x%2F..%2F..%2Fy/Encoded.sd7", "", ""},
      {"a//Empty.sd7", "", ""},
      {".hidden.sd7", "", ""},
      {".cache/In.sd7", "", ""},
      {std::string(196, 'n') + ".sd7", std::string(196, 'n') + ".sd7", ""},
      {std::string(300, 'n') + ".sd7", "", ""},
  };
  for (const auto& row : rows) {
    const std::vector<MirrorLink> links = ExtractArchiveLinkPlaces("<a href=\"" + row.href + "\">x</a>", mirror);
    if (row.name.empty()) {
      EXPECT_TRUE(links.empty()) << row.href;
      continue;
    }
    ASSERT_EQ(links.size(), 1u) << row.href;
    EXPECT_EQ(links[0].name, row.name) << row.href;
    EXPECT_EQ(links[0].folder, row.folder) << row.href;
  }
  // Without the mirror's address only links relative to the page count.
  EXPECT_EQ(ExtractArchiveLinks("<a href=\"/abs/A.sd7\"><a href=\"http://h/B.sd7\"><a href=\"c/C.sd7\">"),
            std::vector<std::string>{"C.sd7"});
  EXPECT_EQ(MirrorLinkUrl("http://h/m", {"A B.sd7", "x y/z"}), "http://h/m/x%20y/z/A%20B.sd7");
  EXPECT_EQ(MirrorLinkUrl("http://h/m", {"A.sd7", ""}), "http://h/m/A.sd7");
}

TEST(MapMirrorNames, BaseNamesCandidatesAndMatching) {
  EXPECT_THAT(MapBaseNames("Lake Isle v4a"), ElementsAre("Lake Isle v4a", "Lake_Isle_v4a", "Lake Isle V4a",
                                                         "Lake_Isle_V4a", "lake isle v4a", "lake_isle_v4a"));
  const std::vector<std::string> candidates = MapCandidateFileNames("Lake Isle v4a");
  ASSERT_EQ(candidates.size(), 12u);
  EXPECT_THAT(std::vector<std::string>(candidates.begin(), candidates.begin() + 4),
              ElementsAre("Lake Isle v4a.sd7", "Lake Isle v4a.sdz", "Lake_Isle_v4a.sd7", "Lake_Isle_v4a.sdz"));
  EXPECT_THAT(MapCandidateFileNames("Harbor.sdz"), ElementsAre("Harbor.sdz", "harbor.sdz"));
  // A name of an archive no mirror hands as one file is asked for as none.
  EXPECT_THAT(MapCandidateFileNames("Harbor.sdd"), ElementsAre());
  const std::vector<std::string> stemmed = MapBaseNames("Lake Isle V4a.0");
  EXPECT_NE(std::find(stemmed.begin(), stemmed.end(), "lake_isle_v4a"), stemmed.end());
  EXPECT_TRUE(MirrorEntryMatchesMap("lake_isle_v4a.sd7", "Lake Isle V4a.0"));
  EXPECT_TRUE(MirrorEntryMatchesMap("LAKE-ISLE-V4A.0.sdz", "Lake Isle V4a.0"));
  EXPECT_FALSE(MirrorEntryMatchesMap("lake_isle_v5.sd7", "Lake Isle V4a.0"));
  // A file that leaves the version out matches, after any that names it.
  EXPECT_EQ(MirrorEntryMatch("Tundra_1.0.sd7", "Tundra 1.0"), 2);
  EXPECT_EQ(MirrorEntryMatch("Tundra.sdz", "Tundra 1.0"), 1);
  EXPECT_EQ(MirrorEntryMatch("Tundra.sdz", "Tundra"), 2);
  EXPECT_EQ(MirrorEntryMatch("Tundra2.sdz", "Tundra 1.0"), 0);
  EXPECT_EQ(MirrorEntryMatch("Tundra.sdz", "Tundra Pass 1.0"), 0);
}

class MapMirror : public ::testing::Test {
 protected:
  MapMirror() {
    const fs::path maps = site_.path() / "maps";
    test::WriteFile(maps / "Lake Isle v4a.sd7", test::ArchiveBytes(test::kSevenZipHead, 200000));
    test::WriteFile(maps / "lake_isle_v4a.sd7", test::ArchiveBytes(test::kSevenZipHead, 3000));
    test::WriteFile(maps / "Harbor.sdz", test::ArchiveBytes("PK\x03\x04", 5000));
    test::WriteFile(maps / "tiny.sd7", test::ArchiveBytes(test::kSevenZipHead, 1023));
    test::WriteFile(maps / "index.html",
                    "<html><body><a href=\"Lake%20Isle%20v4a.sd7\">Lake Isle v4a.sd7</a>\n"
                    "<a href='lake_isle_v4a.sd7'>x</a> <a href=Harbor.sdz>Harbor.sdz</a>\n"
                    "<a href=\"../\">up</a> <a href=\"tiny.sd7\">t</a></body></html>\n");
    settings_.content_paths = {install_.path()};
    settings_.map_mirror_url = server_.url() + "/maps/";
  }
  fs::path MapsFolder() const { return install_.path() / "maps"; }
  // The battle map `mapName` from the mirror into an empty maps folder.
  bool BattleMapFromMirror(const std::string& mapName, const std::string& curl, const std::string& wget,
                           std::string& reason) {
    fs::remove_all(MapsFolder());
    BattleInfo battle;
    battle.mapName = mapName;
    std::vector<std::string> log;
    return DownloadMapFromMirror(battle, settings_, curl, wget, log, {}, &reason);
  }
  // Waits (a hang guard only) until the manager's job has ended.
  static void Finish(DownloadManager& manager) {
    const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(120));
    while (manager.State() == Running && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  test::TempDir site_;
  test::TempDir install_;
  test::LoopbackHttpServer server_{site_.path()};
  Settings settings_;
};

struct Tools {
  const char* name;
  std::string curl, wget;
};
const Tools kTools[] = {{"curl", "/usr/bin/curl", ""}, {"wget", "", "/usr/bin/wget"}, {"built-in", "", ""}};

TEST_F(MapMirror, ScanReadsTheListingWithEachTool) {
  for (const Tools& tools : kTools) {
    std::vector<std::string> log;
    std::vector<std::string> names;
    for (const MirrorLink& link : ScanMapMirrorIndex(server_.url() + "/maps", tools.curl, tools.wget, log))
      names.push_back(link.name);
    EXPECT_THAT(names, ElementsAre("Lake Isle v4a.sd7", "lake_isle_v4a.sd7", "Harbor.sdz", "tiny.sd7")) << tools.name;
    EXPECT_EQ(log.back(), "sync: mirror index returned 4 archive links") << tools.name;
    log.clear();
    EXPECT_TRUE(ScanMapMirrorIndex(server_.url() + "/nothing", tools.curl, tools.wget, log).empty());
    EXPECT_FALSE(log.empty());
  }
  std::vector<std::string> log;
  EXPECT_TRUE(ScanMapMirrorIndex(std::string("-o/tmp/x"), "/usr/bin/curl", "", log).empty());
  EXPECT_THAT(log.back(), HasSubstr("must begin with http:// or https://"));
}

TEST_F(MapMirror, FetchKeepsOnlyCompletePlausibleMaps) {
  const std::string base = server_.url() + "/maps";
  const std::string cut = server_.url() + "/truncated/maps";
  for (const Tools& tools : kTools) {
    SCOPED_TRACE(tools.name);
    fs::remove_all(MapsFolder());
    fs::create_directories(MapsFolder());
    std::vector<std::string> log;
    std::vector<std::string> texts;
    const LineCallback onLine = [&](const DownloadEvent& event) { texts.push_back(event.text); };
    EXPECT_TRUE(
        FetchMapFile(base, {MapsFolder()}, "Lake Isle v4a.sd7", "Lake Isle", tools.curl, tools.wget, log, onLine));
    EXPECT_EQ(test::ReadFile(MapsFolder() / "Lake Isle v4a.sd7"),
              test::ReadFile(site_.path() / "maps/Lake Isle v4a.sd7"));
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "map download Lake Isle: 100%");
    for (const std::string& text : texts) EXPECT_EQ(text.rfind("map download Lake Isle: ", 0), 0u) << text;

    EXPECT_FALSE(FetchMapFile(base, {MapsFolder()}, "missing.sd7", "m", tools.curl, tools.wget, log, onLine));
    EXPECT_FALSE(FetchMapFile(cut, {MapsFolder()}, "Harbor.sdz", "h", tools.curl, tools.wget, log, onLine));
    EXPECT_FALSE(FetchMapFile(base, {MapsFolder()}, "tiny.sd7", "t", tools.curl, tools.wget, log, onLine));
    EXPECT_THAT(log.back(), HasSubstr("not a valid Spring archive"));
    EXPECT_FALSE(FetchMapFile(base, {MapsFolder()}, "../escape.sd7", "e", tools.curl, tools.wget, log, onLine));
    EXPECT_THAT(log.back(), HasSubstr("refusing map file name ../escape.sd7"));
    // Failures leave nothing: no partial, empty or temporary file.
    EXPECT_EQ(test::FolderEntries(MapsFolder()), (std::vector<std::string>{"Lake Isle v4a.sd7"}));
  }
}

TEST_F(MapMirror, ProgressComesLiveFromStandardError) {
  test::TempDir temp;
  const fs::path tool = temp.path() / "tool.sh";
  test::WriteFile(tool,
                  "#!/bin/sh\nprintf 'start\\n 45%%\\r 45%%\\n' >&2\nsleep 0.3\nprintf '100%%\\n' >&2\n"
                  "i=0; while [ $i -lt 25 ]; do echo out$i; i=$((i+1)); done\n");
  ::chmod(tool.c_str(), 0755);
  std::vector<std::string> log;
  std::vector<std::pair<std::string, double>> texts;
  const auto start = std::chrono::steady_clock::now();
  std::vector<DownloadEvent> events;
  EXPECT_TRUE(RunLoggedMapDownload({tool.string()}, "M", log, [&](const DownloadEvent& event) {
    texts.emplace_back(event.text, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    events.push_back(event);
  }));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].first, "map download M: 45%");
  EXPECT_EQ(texts[1].first, "map download M: 100%");
  // The events say what their texts say: the map, its name and the percent.
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].state, Running);
    EXPECT_EQ(events[i].item, DownloadItem::Map);
    EXPECT_EQ(events[i].itemName, "M");
    EXPECT_EQ(events[i].percent, i == 0 ? 45 : 100);
  }
  EXPECT_LT(texts[0].second, texts[1].second - 0.2);  // seen while the tool still ran
  EXPECT_EQ(log.front(), "sync running: " + tool.string());
  EXPECT_EQ(log.size(), 21u);  // the running line and the first 20 output lines
  EXPECT_EQ(log[1], "sync: out0");

  texts.clear();
  log.clear();
  const fs::path quiet = temp.path() / "quiet.sh";
  test::WriteFile(quiet, "#!/bin/sh\nexit 0\n");
  ::chmod(quiet.c_str(), 0755);
  EXPECT_TRUE(RunLoggedMapDownload({quiet.string()}, "Q", log,
                                   [&](const DownloadEvent& event) { texts.emplace_back(event.text, 0); }));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].first, "map download Q: 100%");
  EXPECT_FALSE(RunLoggedMapDownload({"/bin/false"}, "F", log, {}));
  EXPECT_EQ(log.back(), "sync command failed with exit 1");
}

TEST_F(MapMirror, BattleMapFoundThroughTheListing) {
  BattleInfo battle;
  battle.mapName = "Lake Isle V4a.0";
  std::vector<std::string> log;
  std::vector<std::string> texts;
  EXPECT_TRUE(DownloadMapFromMirror(battle, settings_, "/usr/bin/curl", "", log,
                                    [&](const DownloadEvent& event) { texts.push_back(event.text); }));
  // Both spellings match; the first in page order is taken.
  EXPECT_EQ(test::FolderEntries(MapsFolder()), (std::vector<std::string>{"Lake Isle v4a.sd7"}));
  EXPECT_EQ(texts.front(), "map download Lake Isle V4a.0: matched mirror file Lake Isle v4a.sd7");

  // Not in the listing: the candidates are tried, and a failure leaves nothing.
  battle.mapName = "Nowhere";
  log.clear();
  EXPECT_FALSE(DownloadMapFromMirror(battle, settings_, "", "/usr/bin/wget", log, {}));
  EXPECT_EQ(test::FolderEntries(MapsFolder()), (std::vector<std::string>{"Lake Isle v4a.sd7"}));
}

// A battle names its map "NAME 1.0", the mirror's file is NAME.sdz: the
// listing finds it before any name is guessed; a file that names the version
// comes first.
TEST_F(MapMirror, AFileWithoutTheVersionIsFoundInTheListingFirst) {
  test::WriteFile(site_.path() / "maps" / "Tundra.sdz", test::ArchiveBytes("PK\x03\x04", 3000));
  test::WriteFile(site_.path() / "maps" / "Glacier.sd7", test::ArchiveBytes(test::kSevenZipHead, 3000));
  test::WriteFile(site_.path() / "maps" / "Glacier_v2.sd7", test::ArchiveBytes(test::kSevenZipHead, 3000));
  test::WriteFile(site_.path() / "maps" / "index.html",
                  "<a href=\"Glacier.sd7\">g</a> <a href=\"Tundra.sdz\">t</a> <a href=\"Glacier_v2.sd7\">g2</a>\n");
  const std::pair<const char*, const char*> rows[] = {{"Tundra 1.0", "Tundra.sdz"}, {"Glacier v2", "Glacier_v2.sd7"}};
  for (const auto& [map, file] : rows) {
    SCOPED_TRACE(map);
    fs::remove_all(MapsFolder());
    BattleInfo battle;
    battle.mapName = map;
    std::vector<std::string> log;
    std::vector<std::string> texts;
    EXPECT_TRUE(DownloadMapFromMirror(battle, settings_, "/usr/bin/curl", "", log,
                                      [&](const DownloadEvent& event) { texts.push_back(event.text); }));
    EXPECT_EQ(test::FolderEntries(MapsFolder()), std::vector<std::string>{file});
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "map download " + std::string(map) + ": matched mirror file " + file);
    for (const std::string& text : texts) EXPECT_THAT(text, Not(HasSubstr(": trying ")));
  }
}

// A hostile listing names hidden files, files elsewhere and names no file
// system takes: the index lists only what can be installed, and a hidden
// name asked for anyway is refused.
TEST_F(MapMirror, AHostileIndexListsOnlyWhatCanBeInstalled) {
  test::WriteFile(site_.path() / "maps" / ".hidden.sd7", test::ArchiveBytes(test::kSevenZipHead, 3000));
  test::WriteFile(site_.path() / "up.sd7", test::ArchiveBytes(test::kSevenZipHead, 3000));
  test::WriteFile(site_.path() / "maps" / "index.html",
                  "<a href=\".hidden.sd7\">h</a> <a href=\"../up.sd7\">u</a> <a href=\"/up.sd7\">a</a>\n"
                  "<a href=\"http://192.0.2.1/maps/Far.sd7\">f</a> <a href=\"file:///etc/Local.sd7\">l</a>\n"
                  "<a href=\"" +
                      std::string(300, 'n') + ".sd7\">n</a> <a href=\"Harbor.sdz\">Harbor</a>\n");
  DownloadManager manager;
  std::string message;
  manager.QueueMapIndexRefresh(settings_, message);
  Finish(manager);
  ASSERT_EQ(manager.MapIndex().size(), 1u);
  EXPECT_EQ(manager.MapIndex()[0].name, "Harbor.sdz");
  ASSERT_EQ(manager.QueueMapDownloads(settings_, {".hidden.sd7"}, message), Running) << message;
  Finish(manager);
  const std::vector<DownloadEvent> events = manager.DrainEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().state, Failed);
  EXPECT_THAT(events.back().text, HasSubstr("failed: .hidden.sd7: refused file name: begins with '.'"));
  EXPECT_FALSE(fs::exists(MapsFolder() / ".hidden.sd7"));
}

// An archive the listing links in a sub-folder is fetched there, for a
// battle map, and from the Downloads page after an index refresh.
TEST_F(MapMirror, ArchivesInSubFoldersAreFetchedWhereTheyAre) {
  test::ScopedEnv env;
  env.Set("PATH", "/usr/bin");
  test::WriteFile(site_.path() / "deep" / "maps" / "v2" / "Deep Lake.sd7",
                  test::ArchiveBytes(test::kSevenZipHead, 4000));
  test::WriteFile(site_.path() / "deep" / "maps" / "index.html",
                  "<a href=\"v2/Deep%20Lake.sd7\">Deep Lake</a> <a href=\"/deep/maps/v2/Deep%20Lake.sd7\">again</a>\n");
  settings_.map_mirror_url = server_.url() + "/deep/maps";
  for (const Tools& tools : kTools) {
    SCOPED_TRACE(tools.name);
    std::string reason;
    EXPECT_TRUE(BattleMapFromMirror("Deep Lake", tools.curl, tools.wget, reason)) << reason;
    EXPECT_EQ(test::FolderEntries(MapsFolder()), (std::vector<std::string>{"Deep Lake.sd7"}));
  }
  fs::remove_all(MapsFolder());
  DownloadManager manager;
  std::string message;
  manager.QueueMapIndexRefresh(settings_, message);
  Finish(manager);
  ASSERT_EQ(manager.MapIndex().size(), 1u);
  EXPECT_EQ(manager.MapIndex()[0].url, server_.url() + "/deep/maps/v2/Deep%20Lake.sd7");
  ASSERT_EQ(manager.QueueMapDownloads(settings_, {"Deep Lake.sd7"}, message), Running) << message;
  Finish(manager);
  EXPECT_EQ(manager.State(), Complete);
  EXPECT_EQ(test::FolderEntries(MapsFolder()), (std::vector<std::string>{"Deep Lake.sd7"}));
}

TEST_F(MapMirror, BatchReportsEachMapAndASummary) {
  test::ScopedEnv env;
  env.Set("PATH", "/usr/bin");
  DownloadManager manager;
  std::string message;
  ASSERT_EQ(manager.QueueMapDownloads(settings_, {"Harbor.sdz", "missing.sd7", "Lake Isle v4a.sd7"}, message), Running);
  Finish(manager);
  std::vector<std::string> milestones;
  const std::vector<DownloadEvent> events = manager.DrainEvents();
  for (const DownloadEvent& e : events) {
    if (e.text.rfind("map download started", 0) == 0 || e.text.rfind("map download complete", 0) == 0 ||
        e.text.rfind("map download failed", 0) == 0 || e.text.rfind("map download incomplete", 0) == 0)
      milestones.push_back(e.text);
  }
  EXPECT_THAT(
      milestones,
      ElementsAre("map download started 1/3: Harbor.sdz", "map download complete: Harbor.sdz",
                  "map download started 2/3: missing.sd7", "map download failed: missing.sd7: HTTP 404 (not found)",
                  "map download started 3/3: Lake Isle v4a.sd7", "map download complete: Lake Isle v4a.sd7",
                  "map download incomplete: 2/3 maps downloaded\nfailed: missing.sd7: HTTP 404 "
                  "(not found)\narrived: Harbor.sdz\narrived: Lake Isle v4a.sd7"));
  EXPECT_EQ(events.back().state, Failed);
  EXPECT_TRUE(events.back().rescan);
  EXPECT_EQ(manager.State(), Failed);
  EXPECT_EQ(test::FolderEntries(MapsFolder()), (std::vector<std::string>{"Harbor.sdz", "Lake Isle v4a.sd7"}));
  // The job follows the batch to its summary, past the failed map.
  EXPECT_EQ(manager.Jobs().front().status, events.back().text);
}

TEST_F(MapMirror, IndexRefreshSortsAndEncodes) {
  DownloadManager manager;
  std::string message;
  manager.QueueMapIndexRefresh(settings_, message);
  const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(60));
  // The worker reports its last event just after the state turns: wait for the event.
  std::vector<DownloadEvent> events;
  while ((events.empty() || events.back().state == Running) && std::chrono::steady_clock::now() < deadline) {
    for (DownloadEvent& e : manager.DrainEvents()) events.push_back(std::move(e));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::vector<MapIndexEntry> index = manager.MapIndex();
  ASSERT_EQ(index.size(), 4u);
  EXPECT_EQ(index[0].name, "Harbor.sdz");
  EXPECT_EQ(index[1].url, server_.url() + "/maps/Lake%20Isle%20v4a.sd7");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().text, "map mirror refresh complete: 4 maps");
  EXPECT_EQ(events.back().mapIndex, MapIndexOutcome::Refreshed);
  EXPECT_EQ(events.front().mapIndex, MapIndexOutcome::None);
  EXPECT_EQ(manager.State(), Complete);

  // A failed refresh keeps the index.
  settings_.map_mirror_url = server_.url() + "/nothing";
  manager.QueueMapIndexRefresh(settings_, message);
  while (manager.State() == Running) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(manager.MapIndex().size(), 4u);
  EXPECT_EQ(manager.State(), Failed);
}

// Every mirror address is the base and the path joined by one slash,
// however the setting and the path are written.
TEST(MapMirrorAddresses, JoinedWithExactlyOneSlash) {
  const struct {
    std::string base, path, joined;
  } rows[] = {
      {"http://m/maps", "Harbor.sdz", "http://m/maps/Harbor.sdz"},
      {"http://m/maps/", "Harbor.sdz", "http://m/maps/Harbor.sdz"},
      {"http://m/maps//", "Harbor.sdz", "http://m/maps/Harbor.sdz"},
      {"http://m/maps/", "/Harbor.sdz", "http://m/maps/Harbor.sdz"},
      {"http://m/maps", "//v2/Harbor.sdz", "http://m/maps/v2/Harbor.sdz"},
      {"http://m/maps", "", "http://m/maps/"},
      {"http://m/maps/", "", "http://m/maps/"},
      {"http://m/maps//", "/", "http://m/maps/"},
      {"http://m", "", "http://m/"},
      {"https://u:p@m:8080/a/b///", "c%20d/e.sd7", "https://u:p@m:8080/a/b/c%20d/e.sd7"},
      // The scheme's own slashes are no trailing ones.
      {"http://", "x.sd7", "http://x.sd7"},
      // A query is kept at the end; the path is joined before it.
      {"http://m/maps/?token=abc", "Delta.sd7", "http://m/maps/Delta.sd7?token=abc"},
      {"http://m/maps?token=abc", "", "http://m/maps/?token=abc"},
      {"http://m/maps//?a=1&b=/x/", "/v2/Delta.sd7", "http://m/maps/v2/Delta.sd7?a=1&b=/x/"},
      {"http://m/maps/?", "Delta.sd7", "http://m/maps/Delta.sd7?"},
      {"http://m/maps/?t=1#top", "Delta.sd7", "http://m/maps/Delta.sd7?t=1"},  // a fragment is never sent
      {"http://m/maps/#top", "Delta.sd7", "http://m/maps/Delta.sd7"},
      {"http://m?t=1", "Delta.sd7", "http://m/Delta.sd7?t=1"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(JoinMirrorUrl(row.base, row.path), row.joined) << row.base << " + " << row.path;
  EXPECT_EQ(MirrorBase("http://m/maps//"), "http://m/maps");
  EXPECT_EQ(MirrorBase("http://m/maps"), "http://m/maps");
  EXPECT_EQ(MirrorBase("http://m/maps//?token=abc"), "http://m/maps?token=abc");
  EXPECT_EQ(MirrorFolder("http://m/maps//?token=abc"), "http://m/maps");
  EXPECT_EQ(MirrorLinkUrl("http://m/maps/", {"Deep Lake.sd7", "v2/old"}), "http://m/maps/v2/old/Deep%20Lake.sd7");
  EXPECT_EQ(MirrorLinkUrl("http://m/maps//", {"Harbor.sdz", ""}), "http://m/maps/Harbor.sdz");
  EXPECT_EQ(MirrorLinkUrl("http://m/maps/?t=a/b", {"Harbor.sdz", "v2"}), "http://m/maps/v2/Harbor.sdz?t=a/b");
}

// Only http and https addresses are fetched, the scheme read without case:
// one rule for the mirror's listing, its maps, the built-in download, the
// tools and the engine archives.
TEST(MapMirrorAddresses, OnlyHttpAndHttpsInAnyCase) {
  const struct {
    std::string url, scheme;
    bool web, secure;
  } rows[] = {
      {"http://m/maps", "http", true, false},  {"HTTP://m/maps", "http", true, false},
      {"https://m/maps", "https", true, true}, {"HtTpS://m/maps", "https", true, true},
      {"ftp://m/maps", "ftp", false, false},   {"file:///etc/passwd", "file", false, false},
      {"-o/tmp/x", "", false, false},          {"m/maps?u=http://x", "", false, false},
      {"httpx://m", "httpx", false, false},    {"", "", false, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(UrlScheme(row.url), row.scheme) << row.url;
    EXPECT_EQ(IsWebAddress(row.url), row.web) << row.url;
    EXPECT_EQ(IsSecureWebAddress(row.url), row.secure) << row.url;
  }
}

// The mirror hears no doubled slash from any request: the index (at start
// and for a battle's map), a battle's map, the Downloads page's maps, with
// every tool, however many slashes end the setting.
TEST_F(MapMirror, NoRequestCarriesADoubledSlash) {
  test::ScopedEnv env;
  env.Set("PATH", "/usr/bin");
  test::LoopbackHttpServer logged(site_.path(), true);
  for (const std::string& ending : std::vector<std::string>{"/maps", "/maps/", "/maps//"}) {
    settings_.map_mirror_url = logged.url() + ending;
    for (const Tools& tools : kTools) {
      SCOPED_TRACE(ending + std::string(" ") + tools.name);
      fs::remove_all(MapsFolder());
      BattleInfo battle;
      battle.mapName = "Harbor";
      std::vector<std::string> log;
      std::string reason;
      EXPECT_TRUE(DownloadMapFromMirror(battle, settings_, tools.curl, tools.wget, log, {}, &reason)) << reason;
      // A map the mirror lacks: every guessed name is asked for too.
      battle.mapName = "Nowhere";
      EXPECT_FALSE(DownloadMapFromMirror(battle, settings_, tools.curl, tools.wget, log, {}, &reason));
    }
    DownloadManager manager;
    std::string message;
    manager.QueueMapIndexRefresh(settings_, message);
    Finish(manager);
    ASSERT_EQ(manager.MapIndex().size(), 4u) << ending;
    for (const MapIndexEntry& entry : manager.MapIndex())
      EXPECT_EQ(entry.url.find("//", entry.url.find("://") + 3), std::string::npos) << entry.url;
    fs::remove_all(MapsFolder());
    ASSERT_EQ(manager.QueueMapDownloads(settings_, {"Harbor.sdz", "Lake Isle v4a.sd7"}, message), Running) << message;
    Finish(manager);
    EXPECT_EQ(manager.State(), Complete) << ending;
  }
  const std::vector<std::string> requests = logged.Requests();
  // The listing, the maps and the guesses were all asked for.
  EXPECT_THAT(requests, testing::Contains("/maps/"));
  EXPECT_THAT(requests, testing::Contains("/maps/Harbor.sdz"));
  EXPECT_THAT(requests, testing::Contains("/maps/Nowhere.sd7"));
  for (const std::string& path : requests) EXPECT_THAT(path, Not(HasSubstr("//")));
}

// A mirror address with a query (a token the mirror asks for), its scheme
// written in capitals: every request (the listing, a battle's map, the
// Downloads page's maps, with every tool) goes to the path it names, the
// query kept at its end.
TEST_F(MapMirror, AQueryStaysAtTheEndOfEveryRequest) {
  test::ScopedEnv env;
  env.Set("PATH", "/usr/bin");
  test::LoopbackHttpServer logged(site_.path(), true);
  settings_.map_mirror_url = "HTTP" + logged.url().substr(4) + "/maps/?token=abc";
  for (const Tools& tools : kTools) {
    SCOPED_TRACE(tools.name);
    std::string reason;
    EXPECT_TRUE(BattleMapFromMirror("Harbor", tools.curl, tools.wget, reason)) << reason;
    EXPECT_EQ(test::ReadFile(MapsFolder() / "Harbor.sdz"), test::ReadFile(site_.path() / "maps" / "Harbor.sdz"));
  }
  DownloadManager manager;
  std::string message;
  manager.QueueMapIndexRefresh(settings_, message);
  Finish(manager);
  ASSERT_EQ(manager.MapIndex().size(), 4u);
  fs::remove_all(MapsFolder());
  ASSERT_EQ(manager.QueueMapDownloads(settings_, {"Lake Isle v4a.sd7"}, message), Running) << message;
  Finish(manager);
  EXPECT_EQ(manager.State(), Complete);
  const std::vector<std::string> requests = logged.Requests();
  EXPECT_THAT(requests, testing::Contains("/maps/?token=abc"));
  EXPECT_THAT(requests, testing::Contains("/maps/Harbor.sdz?token=abc"));
  EXPECT_THAT(requests, testing::Contains("/maps/Lake%20Isle%20v4a.sd7?token=abc"));
  for (const std::string& path : requests) EXPECT_THAT(path, testing::EndsWith("?token=abc"));
}

// A map that arrives is said to be here only once the program's check
// takes it: one it refuses fails the battle's sync and the Downloads page's
// batch with the refusal, stays where it arrived, and the scan is asked for
// so that the battle shows why.
TEST_F(MapMirror, AnArrivedMapTheProgramRefusesIsNoArrival) {
  std::vector<fs::path> checked;
  auto refusing = [&](const fs::path& archive) {
    checked.push_back(archive);
    return std::string("its map could not be read");
  };
  BattleInfo battle;
  battle.id = 7;
  battle.engineLocal = battle.gameLocal = true;
  battle.mapLocal = false;
  battle.mapName = "Harbor";
  battle.missingContent = {"map: Harbor"};
  DownloadManager manager;
  manager.SetMapArchiveCheck(refusing);
  std::string message;
  ASSERT_EQ(manager.QueueMissingContent(battle, settings_, message), Running) << message;
  Finish(manager);
  std::vector<DownloadEvent> events = manager.DrainEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().state, Failed);
  EXPECT_TRUE(events.back().rescan);
  EXPECT_THAT(events.back().text,
              HasSubstr("map Harbor failed: the program refuses the downloaded Harbor.sdz: its map could not be read"));
  EXPECT_THAT(checked, ElementsAre(MapsFolder() / "Harbor.sdz"));
  EXPECT_TRUE(fs::exists(MapsFolder() / "Harbor.sdz"));

  manager.QueueMapIndexRefresh(settings_, message);
  Finish(manager);
  fs::remove_all(MapsFolder());
  ASSERT_EQ(manager.QueueMapDownloads(settings_, {"Harbor.sdz"}, message), Running) << message;
  Finish(manager);
  events = manager.DrainEvents();
  EXPECT_EQ(manager.State(), Failed);
  EXPECT_TRUE(events.back().rescan);
  EXPECT_THAT(events.back().text, HasSubstr("map download incomplete: 0/1 maps downloaded\nfailed: Harbor.sdz: the "
                                            "program refuses the downloaded Harbor.sdz: its map could not be read"));
  EXPECT_TRUE(fs::exists(MapsFolder() / "Harbor.sdz"));

  // A map the check takes arrives as before.
  manager.SetMapArchiveCheck([](const fs::path&) { return std::string(); });
  fs::remove_all(MapsFolder());
  ASSERT_EQ(manager.QueueMapDownloads(settings_, {"Harbor.sdz"}, message), Running) << message;
  Finish(manager);
  EXPECT_EQ(manager.State(), Complete);
}

// The names a download may take when its own is held by another file.
TEST(MapFilePlacement, NamesTriedInOrder) {
  const struct {
    std::string file, map;
    std::vector<std::string> first;
  } rows[] = {
      {"Canyon.sd7", "Canyon 2.0", {"Canyon.sd7", "Canyon 2.0.sd7", "Canyon (2).sd7", "Canyon (3).sd7"}},
      // From the Downloads page the map is named by its file.
      {"Canyon.sd7", "Canyon.sd7", {"Canyon.sd7", "Canyon (2).sd7", "Canyon (3).sd7"}},
      {"lake_isle_v4a.sdz", "Lake Isle V4a", {"lake_isle_v4a.sdz", "Lake Isle V4a.sdz", "lake_isle_v4a (2).sdz"}},
      {"Harbor.sdz", "Harbor", {"Harbor.sdz", "Harbor (2).sdz"}},  // the map's name gives the file's again
      // A map name that is no safe file name gives no name.
      {"Odd.sd7", "a/b", {"Odd.sd7", "Odd (2).sd7"}},
      {"Odd.sd7", "", {"Odd.sd7", "Odd (2).sd7"}},
  };
  for (const auto& row : rows) {
    const std::vector<std::string> names = MapFileNames(row.file, row.map);
    ASSERT_GE(names.size(), row.first.size()) << row.file;
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + static_cast<long>(row.first.size())), row.first)
        << row.file << " for " << row.map;
    // Bounded, and never the same name twice.
    EXPECT_EQ(names.back(), fs::path(row.file).stem().string() + " (99)" + fs::path(row.file).extension().string());
    EXPECT_LE(names.size(), kMaxMapFileNumber + 1);
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << row.file;
  }
  // Names that would pass the longest a download may take are left out.
  const std::string longStem(196, 'x');
  EXPECT_THAT(MapFileNames(longStem + ".sd7", "M"), ElementsAre(longStem + ".sd7", "M.sd7"));
}

// What is in the maps folder stays, whatever it is: another file, a
// folder, a link; the same bytes are the map already; with every name
// taken nothing moves and the download stays where it was.
TEST(MapFilePlacement, NothingInTheMapsFolderIsReplaced) {
  test::TempDir dir;
  const fs::path maps = dir.path() / "maps";
  fs::create_directories(maps / "Canyon 2.0.sd7");  // a folder
  test::WriteFile(maps / "Canyon.sd7", "the player's own");
  fs::create_symlink("Canyon.sd7", maps / "Canyon (2).sd7");
  const fs::path part = dir.path() / "part";
  test::WriteFile(part, "new map");
  PlacedArchive placed;
  std::string error;
  ASSERT_TRUE(PlaceMapFile(part, {maps}, "Canyon.sd7", "Canyon 2.0", placed, error)) << error;
  EXPECT_EQ(placed.name, "Canyon (3).sd7");
  EXPECT_EQ(placed.path, maps / "Canyon (3).sd7");
  EXPECT_FALSE(placed.alreadyThere);
  EXPECT_EQ(test::ReadFile(maps / "Canyon (3).sd7"), "new map");
  EXPECT_EQ(test::ReadFile(maps / "Canyon.sd7"), "the player's own");
  EXPECT_TRUE(fs::is_symlink(maps / "Canyon (2).sd7"));
  EXPECT_TRUE(fs::is_directory(maps / "Canyon 2.0.sd7"));
  EXPECT_FALSE(fs::exists(part));

  // The same bytes again: the map is there, nothing new is made. A link to
  // the same bytes is no copy of them: the map comes beside it.
  test::WriteFile(part, "the player's own");
  ASSERT_TRUE(PlaceMapFile(part, {maps}, "Canyon.sd7", "Canyon 2.0", placed, error)) << error;
  EXPECT_EQ(placed.name, "Canyon.sd7");
  EXPECT_TRUE(placed.alreadyThere);
  EXPECT_FALSE(fs::exists(part));
  test::WriteFile(dir.path() / "elsewhere.sd7", "linked bytes");
  fs::create_symlink(dir.path() / "elsewhere.sd7", maps / "Link.sd7");
  test::WriteFile(part, "linked bytes");
  ASSERT_TRUE(PlaceMapFile(part, {maps}, "Link.sd7", "", placed, error)) << error;
  EXPECT_EQ(placed.name, "Link (2).sd7");
  EXPECT_FALSE(placed.alreadyThere);
  EXPECT_TRUE(fs::is_symlink(maps / "Link.sd7"));
  EXPECT_EQ(test::FolderEntries(maps), (std::vector<std::string>{"Canyon (2).sd7", "Canyon (3).sd7", "Canyon 2.0.sd7",
                                                                 "Canyon.sd7", "Link (2).sd7", "Link.sd7"}));

  // Every name taken: the download is not moved, and the reason says so.
  for (const std::string& name : MapFileNames("Full.sd7", "Full 1.0")) test::WriteFile(maps / name, "other");
  test::WriteFile(part, "a map of its own");
  EXPECT_FALSE(PlaceMapFile(part, {maps}, "Full.sd7", "Full 1.0", placed, error));
  EXPECT_THAT(error, HasSubstr("is held by another file in a data folder the engine reads, compared without case"));
  EXPECT_EQ(test::ReadFile(part), "a map of its own");
  EXPECT_EQ(test::ReadFile(maps / "Full.sd7"), "other");
}

// A name is free only as the engine compares names: without case, at any
// depth of the maps and games folders of every data folder. A local archive
// of the same bytes, under any name in any of them, is the map already when
// the engine reads it: of the entries of its name, the one in the data
// folder it ranks first, in games over maps, the deeper one.
TEST(MapFilePlacement, ANameIsFreeOnlyAsTheEngineComparesNames) {
  const struct {
    const char* what;
    std::vector<std::string> local;  // "<data folder>/<path>": a, b or c; content "other"
    std::string placedName;          // the download's name, or where its bytes already are
    bool alreadyThere = false;
    std::vector<std::string> precedence = {};  // the engine's order of the data folders, when not a, b, c
  } rows[] = {
      {"nothing there", {}, "Canyon.sd7"},
      {"lower case beside it", {"a/maps/canyon.sd7"}, "Canyon 2.0.sd7"},
      {"upper case in another data folder", {"b/maps/CANYON.SD7"}, "Canyon 2.0.sd7"},
      {"in a sub-folder", {"c/maps/old/canyon.sd7"}, "Canyon 2.0.sd7"},
      {"in a games folder", {"b/games/Canyon.sd7"}, "Canyon 2.0.sd7"},
      {"a folder of that name", {"b/maps/CANYON.sd7/x"}, "Canyon 2.0.sd7"},
      {"both names taken", {"a/maps/canyon.sd7", "c/maps/canyon 2.0.SD7"}, "Canyon (2).sd7"},
      {"another extension", {"a/maps/Canyon.sdz"}, "Canyon.sd7"},
      {"outside the archive folders", {"b/Canyon.sd7", "b/engine/Canyon.sd7"}, "Canyon.sd7"},
      {"a hidden name", {"a/maps/.Canyon.sd7"}, "Canyon.sd7"},
      {"the same bytes under another name", {"b/maps/Canyon v2.sd7=new"}, "Canyon v2.sd7", true},
      {"the same bytes in a sub-folder", {"c/games/x/y.sdz=new"}, "y.sdz", true},
      {"the same bytes in no archive", {"c/maps/y.txt=new"}, "Canyon.sd7"},
      // The engine reads one archive of a name: the same bytes are the map
      // only when they are that one.
      {"the same bytes under a name a later data folder holds", {"b/maps/v2.sd7=new", "c/maps/V2.SD7"}, "v2.sd7", true},
      {"the same bytes under a name an earlier data folder holds",
       {"b/maps/V2.SD7", "c/maps/v2.sd7=new"},
       "Canyon.sd7"},
      {"the same bytes under a name the engine's first data folder holds",
       {"b/maps/v2.sd7=new", "c/maps/V2.SD7"},
       "Canyon.sd7",
       false,
       {"c", "b"}},
      {"the same bytes in maps, its name in games", {"b/maps/v2.sd7=new", "b/games/v2.sd7"}, "Canyon.sd7"},
      {"the same bytes deeper than another of its name", {"b/maps/x/v2.sd7=new", "b/maps/V2.sd7"}, "v2.sd7", true},
      {"the same bytes under a name a folder holds", {"b/maps/v2.sd7=new", "b/games/v2.sd7/x"}, "Canyon.sd7"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    test::TempDir dir;
    for (const std::string& file : row.local) {
      const size_t equals = file.find('=');
      test::WriteFile(dir.path() / file.substr(0, equals), equals == std::string::npos ? "other" : "new map");
    }
    const fs::path maps = dir.path() / "a" / "maps";
    fs::create_directories(maps);
    std::vector<fs::path> precedence;
    for (const std::string& folder : row.precedence) precedence.push_back(dir.path() / folder);
    const ArchiveShelf shelf{maps, {dir.path() / "a", dir.path() / "b", dir.path() / "c"}, precedence};
    const fs::path part = dir.path() / "part";
    test::WriteFile(part, "new map");
    PlacedArchive placed;
    std::string error;
    ASSERT_TRUE(PlaceMapFile(part, shelf, "Canyon.sd7", "Canyon 2.0", placed, error)) << error;
    EXPECT_EQ(placed.name, row.placedName);
    EXPECT_EQ(placed.alreadyThere, row.alreadyThere);
    EXPECT_FALSE(fs::exists(part));
    if (!row.alreadyThere) {
      EXPECT_EQ(test::ReadFile(maps / row.placedName), "new map");
    }
    // Nothing that was there changed.
    for (const std::string& file : row.local) {
      const size_t equals = file.find('=');
      EXPECT_EQ(test::ReadFile(dir.path() / file.substr(0, equals)), equals == std::string::npos ? "other" : "new map");
    }
  }
}

// A local Canyon.sd7 holds "Canyon 1.0"; the mirror's Canyon.sd7 holds
// "Canyon 2.0". Syncing a battle on Canyon 2.0 (found in the listing by its
// name without the version) or downloading Canyon.sd7 from the Downloads
// page keeps the local archive and lands the new one under a free name; a
// rescan finds both maps, and battles on either are ready.
TEST_F(MapMirror, ALocalArchiveOfAnotherMapIsKept) {
  test::ScopedEnv env;
  env.Set("PATH", "/usr/bin");
  const fs::path made = site_.path() / "made";
  const std::string log = (site_.path() / "fixtures.log").string();
  ASSERT_EQ(test::RunProgram({test::FixtureScript("make-map.sh"), (made / "1").string(), "Canyon"}, log), 0)
      << test::ReadFile(log);
  ASSERT_EQ(
      test::RunProgram({test::FixtureScript("make-map.sh"), "--version", "2.0", (made / "2").string(), "Canyon"}, log),
      0)
      << test::ReadFile(log);
  const std::string old = test::ReadFile(made / "1" / "Canyon.sd7");
  const std::string fresh = test::ReadFile(made / "2" / "Canyon.sd7");
  ASSERT_NE(old, fresh);
  test::WriteFile(site_.path() / "canyon" / "Canyon.sd7", fresh);
  test::WriteFile(site_.path() / "canyon" / "index.html", "<a href=\"Canyon.sd7\">Canyon.sd7</a>\n");
  settings_.map_mirror_url = server_.url() + "/canyon/";
  const std::string sevenZip = FindSevenZipExecutable();
  ASSERT_FALSE(sevenZip.empty());
  // The maps a rescan finds, by their own names, with their files.
  auto rescan = [&] {
    const LocalContentDatabase db = LocalContentScanner([&](const fs::path& archive) {
                                      return ReadArchiveMapInfo(archive, sevenZip);
                                    }).ScanFolders({install_.path()});
    std::vector<std::string> found;
    for (const MapRecord& map : db.maps) found.push_back(map.map_name + " in " + map.file_name);
    std::sort(found.begin(), found.end());
    ContentSyncChecker checker;
    for (const char* name : {"Canyon 1.0", "Canyon 2.0"}) {
      BattleInfo battle;
      battle.mapName = name;
      EXPECT_TRUE(checker.CheckBattle(battle, db).mapLocal) << name;
    }
    return found;
  };
  for (const Tools& tools : kTools) {
    SCOPED_TRACE(tools.name);
    fs::remove_all(MapsFolder());
    test::WriteFile(MapsFolder() / "Canyon.sd7", old);
    BattleInfo battle;
    battle.mapName = "Canyon 2.0";
    std::vector<std::string> lines;
    std::vector<std::string> texts;
    std::string reason;
    ASSERT_TRUE(DownloadMapFromMirror(
        battle, settings_, tools.curl, tools.wget, lines,
        [&](const DownloadEvent& event) { texts.push_back(event.text); }, &reason))
        << reason;
    EXPECT_TRUE(test::ReadFile(MapsFolder() / "Canyon.sd7") == old) << "the local Canyon.sd7 changed";
    EXPECT_TRUE(test::ReadFile(MapsFolder() / "Canyon 2.0.sd7") == fresh) << "Canyon 2.0.sd7 is not the download";
    EXPECT_EQ(test::FolderEntries(MapsFolder()), (std::vector<std::string>{"Canyon 2.0.sd7", "Canyon.sd7"}));
    EXPECT_THAT(texts,
                testing::Contains("map download Canyon 2.0: saved as Canyon 2.0.sd7: the name Canyon.sd7 is taken"));
    EXPECT_THAT(rescan(), ElementsAre("Canyon 1.0 in Canyon.sd7", "Canyon 2.0 in Canyon 2.0.sd7"));
    // Synced again, the map is there already: no third file.
    ASSERT_TRUE(DownloadMapFromMirror(battle, settings_, tools.curl, tools.wget, lines, {}, &reason)) << reason;
    EXPECT_EQ(test::FolderEntries(MapsFolder()), (std::vector<std::string>{"Canyon 2.0.sd7", "Canyon.sd7"}));
  }

  // The Downloads page: the mirror's Canyon.sd7 comes beside the local one.
  fs::remove_all(MapsFolder());
  test::WriteFile(MapsFolder() / "Canyon.sd7", old);
  DownloadManager manager;
  std::string message;
  ASSERT_EQ(manager.QueueMapDownloads(settings_, {"Canyon.sd7"}, message), Running) << message;
  Finish(manager);
  EXPECT_EQ(manager.State(), Complete);
  std::vector<std::string> texts;
  for (const DownloadEvent& event : manager.DrainEvents()) texts.push_back(event.text);
  EXPECT_THAT(texts, testing::Contains("map download complete: Canyon.sd7 (saved as Canyon (2).sd7)"));
  EXPECT_TRUE(test::ReadFile(MapsFolder() / "Canyon.sd7") == old) << "the local Canyon.sd7 changed";
  EXPECT_TRUE(test::ReadFile(MapsFolder() / "Canyon (2).sd7") == fresh) << "Canyon (2).sd7 is not the download";
  EXPECT_THAT(rescan(), ElementsAre("Canyon 1.0 in Canyon.sd7", "Canyon 2.0 in Canyon (2).sd7"));
}

}  // namespace
