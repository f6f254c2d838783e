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

#include "lobby/downloads/download_manager.h"
#include "tests/lobby/downloads/download_test_files.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/read_file.h"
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
  ASSERT_EQ(candidates.size(), 18u);
  EXPECT_THAT(std::vector<std::string>(candidates.begin(), candidates.begin() + 4),
              ElementsAre("Lake Isle v4a.sd7", "Lake Isle v4a.sdz", "Lake Isle v4a.7z", "Lake_Isle_v4a.sd7"));
  EXPECT_THAT(MapCandidateFileNames("Harbor.sdz"), ElementsAre("Harbor.sdz", "harbor.sdz"));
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
  EXPECT_TRUE(ScanMapMirrorIndex("-o/tmp/x", "/usr/bin/curl", "", log).empty());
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
        FetchMapFile(base, MapsFolder(), "Lake Isle v4a.sd7", "Lake Isle", tools.curl, tools.wget, log, onLine));
    EXPECT_EQ(test::ReadFile(MapsFolder() / "Lake Isle v4a.sd7"),
              test::ReadFile(site_.path() / "maps/Lake Isle v4a.sd7"));
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "map download Lake Isle: 100%");
    for (const std::string& text : texts) EXPECT_EQ(text.rfind("map download Lake Isle: ", 0), 0u) << text;

    EXPECT_FALSE(FetchMapFile(base, MapsFolder(), "missing.sd7", "m", tools.curl, tools.wget, log, onLine));
    EXPECT_FALSE(FetchMapFile(cut, MapsFolder(), "Harbor.sdz", "h", tools.curl, tools.wget, log, onLine));
    EXPECT_FALSE(FetchMapFile(base, MapsFolder(), "tiny.sd7", "t", tools.curl, tools.wget, log, onLine));
    EXPECT_THAT(log.back(), HasSubstr("not a valid Spring archive"));
    EXPECT_FALSE(FetchMapFile(base, MapsFolder(), "../escape.sd7", "e", tools.curl, tools.wget, log, onLine));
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
    fs::remove_all(MapsFolder());
    BattleInfo battle;
    battle.mapName = "Deep Lake";
    std::vector<std::string> log;
    std::string reason;
    EXPECT_TRUE(DownloadMapFromMirror(battle, settings_, tools.curl, tools.wget, log, {}, &reason)) << reason;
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

}  // namespace
