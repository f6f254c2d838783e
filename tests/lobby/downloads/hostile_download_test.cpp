// Hostile mirrors against every way the program fetches (curl, wget and its
// own download): endless bodies stop at their cap, short bodies are never
// kept, redirects keep the transport rules, and credentials never reach a
// command line. Also the caps on what the fetched texts may hold.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "lobby/downloads/builtin_download.h"
#include "lobby/downloads/download_manager.h"
#include "lobby/downloads/download_text.h"
#include "lobby/downloads/engine_archive_listing.h"
#include "lobby/downloads/engine_release_metadata.h"
#include "lobby/downloads/engine_unpack.h"
#include "lobby/downloads/map_mirror.h"
#include "lobby/downloads/rapid_list_check.h"
#include "lobby/downloads/seven_zip_listing.h"
#include "lobby/downloads/tool_discovery.h"
#include "lobby/downloads/tool_transfer.h"
#include "lobby/downloads/transfer_failure.h"
#include "tests/lobby/downloads/download_test_files.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"
#include "tests/support/write_gzip.h"

namespace fs = std::filesystem;
using namespace palvestrine;
using ::testing::HasSubstr;

namespace {

constexpr DownloadLimit kSmallLimit{1u << 20, "a test file"};

using test::Way;
using test::WayName;

class HostileMirror : public ::testing::Test {
 protected:
  HostileMirror() {
    test::WriteFile(site_.path() / "map.sdz", test::ArchiveBytes("PK\x03\x04", 300000));
    curl_ = FindTool("", {"curl"});
    wget_ = FindTool("", {"wget"});
  }

  // Fetches `path` of the server into `target` the given way; the log's
  // lines joined.
  bool Fetch(Way way, const std::string& url, const fs::path& target, std::string& text) {
    std::vector<std::string> log;
    bool ok = false;
    if (way == Way::Builtin) {
      ok = DownloadFileBuiltin(url, target, log, {}, kSmallLimit);
    } else {
      ToolFetch fetch;
      fetch.wget = way == Way::Wget;
      fetch.run.arguments =
          fetch.wget ? std::vector<std::string>{wget_, "--tries=2", "--waitretry=0", "-O", target.string(), url}
                     : std::vector<std::string>{curl_, "-fL", "-o", target.string(), url};
      fetch.run.mergeErrorOutput = true;
      fetch.run.timeLimitSeconds = 120;
      fetch.limit = kSmallLimit;
      fetch.outputFile = target.string();
      const CommandResult result = RunToolFetch(std::move(fetch));
      log.push_back(result.output);
      ok = result.status == 0;
      if (!ok) fs::remove(target);  // what the callers do with a failed tool's file
    }
    text.clear();
    for (const std::string& line : log) text += line + "\n";
    return ok;
  }

  test::TempDir site_;
  test::TempDir target_;
  test::LoopbackHttpServer server_{site_.path()};
  std::string curl_;
  std::string wget_;
};

TEST_F(HostileMirror, EveryWayKeepsTheCapsAndTheTransportRules) {
  ASSERT_FALSE(curl_.empty());
  ASSERT_FALSE(wget_.empty());
  const std::string port = std::to_string(server_.port());
  struct Row {
    std::string path;
    bool ok;
    std::string said;  // in the log of a failure
  } rows[] = {
      {"/map.sdz", true, ""},
      {"/redirect/5/map.sdz", true, ""},
      // An endless body stops at the cap, with the cap in the message.
      {"/endless/map.sdz", false, "more than 1 MiB, the most allowed for a test file"},
      // A body shorter than its announced length.
      {"/truncated/map.sdz", false, ""},
      {"/redirect/6/map.sdz", false, ""},
      {"/redirect-to/ftp/127.0.0.1:" + port + "/map.sdz", false, ""},
      {"/redirect-to/file//etc/passwd", false, ""},
  };
  for (const Way way : kFetchWays) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(WayName(way)) + " " + row.path);
      const fs::path folder = target_.path() / WayName(way);
      fs::create_directories(folder);
      std::string log;
      const fs::path target = folder / "map.sdz";
      EXPECT_EQ(Fetch(way, server_.url() + row.path, target, log), row.ok) << log;
      if (!row.said.empty()) {
        EXPECT_THAT(log, HasSubstr(row.said));
      }
      if (row.ok) {
        EXPECT_EQ(test::ReadFile(target), test::ReadFile(site_.path() / "map.sdz"));
        fs::remove(target);
      }
      // Nothing is left behind, and an endless body never grew far past the cap.
      EXPECT_TRUE(fs::is_empty(folder)) << log;
    }
  }
}

// A failure is said by its cause, on every way, never as a bare exit status.
TEST_F(HostileMirror, EachFailureIsSaidByItsCause) {
  const std::string port = std::to_string(server_.port());
  struct Row {
    std::string path;
    std::string curl, wget, builtin;  // in the reason
  } rows[] = {
      {"/missing.sdz", "HTTP 404 (not found)", "HTTP 404 (not found)", "HTTP 404 (not found)"},
      {"/redirect-to/ftp/127.0.0.1:" + port + "/map.sdz", "a protocol that is not allowed", "only http and https",
       "Protocol \"ftp\""},
      {"/redirect/6/map.sdz", "too many redirects", "more than 5 redirects", "Maximum (5) redirects"},
  };
  for (const Way way : kFetchWays) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(WayName(way)) + " " + row.path);
      const fs::path target = target_.path() / "map.sdz";
      const std::string url = server_.url() + row.path;
      FetchFailure failure;
      if (way == Way::Builtin) {
        std::vector<std::string> log;
        EXPECT_FALSE(DownloadFileBuiltin(url, target, log, {}, kSmallLimit, &failure));
      } else {
        ToolFetch fetch;
        fetch.wget = way == Way::Wget;
        fetch.run.arguments = fetch.wget ? std::vector<std::string>{wget_, "-O", target.string(), url}
                                         : std::vector<std::string>{curl_, "-fL", "-o", target.string(), url};
        fetch.run.mergeErrorOutput = true;
        fetch.limit = kSmallLimit;
        fetch.outputFile = target.string();
        const CommandResult result = RunToolFetch(std::move(fetch));
        EXPECT_NE(result.status, 0);
        failure = TransferFailureReason(result, -1, target.string());
      }
      const std::string& wanted = way == Way::Curl ? row.curl : way == Way::Wget ? row.wget : row.builtin;
      EXPECT_THAT(failure.text, HasSubstr(wanted));
      EXPECT_THAT(failure.text, ::testing::Not(HasSubstr("exit")));
      // A file that was not there is told apart by its kind, on every way.
      EXPECT_EQ(failure.NotFound(), row.path == "/missing.sdz");
      std::error_code ec;
      fs::remove(target, ec);
    }
  }
}

// An index page without end stops as soon as it passes its cap, through
// curl and wget alike, however much a tool's output the runner keeps.
TEST_F(HostileMirror, AnEndlessIndexStopsAtItsCap) {
  for (const Way way : {Way::Curl, Way::Wget}) {
    SCOPED_TRACE(WayName(way));
    std::vector<std::string> log;
    const std::vector<MirrorLink> links = ScanMapMirrorIndex(
        server_.url() + "/endless/maps", way == Way::Curl ? curl_ : "", way == Way::Wget ? wget_ : "", log);
    EXPECT_TRUE(links.empty());
    std::string all;
    for (const std::string& line : log) all += line + "\n";
    EXPECT_THAT(all, HasSubstr("sync: failed to read map mirror index: " + LimitText(kIndexPageLimit)));
  }
}

// What each tool prints for a failure it ends with, read into the cause; a
// run the runner or the fetch rules ended is said in their words.
TEST(TransferFailure, ToolMessagesAndExitStatusesBecomeTheirCause) {
  const test::TempDir folder;
  const std::string file = (folder.path() / "part").string();
  const struct {
    int status;
    std::string output;
    std::string reason;
    CommandEnding ending = CommandEnding::Exited;
    std::string note = "";
  } rows[] = {
      {23, "curl: (23) Failure writing output to destination\n",
       "cannot write the file (Failure writing output to destination)"},
      {3, "Saving to: 'x'\nCannot write to 'x' (No space left on device).\n",
       "cannot write the file: No space left on device"},
      {52, "curl: (52) Empty reply from server\n", "the server sent an empty reply (Empty reply from server)"},
      {28, "curl: (28) Operation too slow. Less than 1024 bytes/sec transferred the last 60 seconds\n",
       "too slow: less than 1 KiB/s for 60 s"},
      {7, "curl: (7) Failed to connect to 127.0.0.1 port 1: Connection refused\n",
       "could not connect to the server (Failed to connect to 127.0.0.1 port 1: Connection refused)"},
      {4, "Connecting to 127.0.0.1:1... failed: Connection refused.\n", "network failure"},
      {5, "", "the server's certificate could not be verified"},
      {-1,
       "HTTP request sent, awaiting response... 302 Found\nwget: redirect to ftp://h/x refused: only http and https "
       "are followed\n",
       "redirect to ftp://h/x refused: only http and https are followed", CommandEnding::Refused,
       "redirect to ftp://h/x refused: only http and https are followed"},
      {-1, "curl: stalled: no data for 60 s\n", "stalled: no data for 60 s", CommandEnding::Stalled,
       "stalled: no data for 60 s"},
      {-1, "curl: timed out after 300 seconds\n", "timed out", CommandEnding::TimedOut, "timed out after 300 seconds"},
      {-1, "curl: only http and https addresses are fetched\n", "only http and https addresses are fetched",
       CommandEnding::Refused, "only http and https addresses are fetched"},
      {-1, "curl: cancelled\n", "cancelled", CommandEnding::Stopped, "cancelled"},
      // A tool's own words that look like the runner's are read as the tool's.
      {8, "wget: stalled: no data for 60 s\nERROR 404: Not Found.\n", "HTTP 404 (not found)"},
      {99, "", "the download tool failed (exit 99)"},
      // A tool that did not exit by itself says how it ended.
      {-1, "curl: killed by signal: Killed\n", "the download tool was killed by signal: Killed",
       CommandEnding::Signalled, "killed by signal: Killed"},
      {-1, "cannot start /usr/bin/curl: Permission denied", "the download tool could not be started: Permission denied",
       CommandEnding::NotStarted, "Permission denied"},
      {-1, "curl: could no longer be waited for: No child processes\n",
       "the download tool could no longer be waited for: No child processes", CommandEnding::Lost,
       "could no longer be waited for: No child processes"},
      {-1, "curl: stopped: more than 1.0 GiB\n", "stopped: more than 1.0 GiB", CommandEnding::TooLarge,
       "stopped: more than 1.0 GiB"},
      {-1, "curl: too slow: less than 1 KiB/s for 60 s\n", "too slow: less than 1 KiB/s for 60 s",
       CommandEnding::TooSlow, "too slow: less than 1 KiB/s for 60 s"},
  };
  for (const auto& row : rows) {
    CommandResult result;
    result.status = row.status;
    result.ending = row.ending;
    result.output = row.output;
    result.note = row.note;
    EXPECT_EQ(TransferFailureReason(result, -1, file).text, row.reason) << row.output;
  }
}

// A download tool killed by a signal, or one that cannot start, says so in
// the map's failure, never "the download tool failed (exit -1)".
TEST_F(HostileMirror, AToolThatDidNotExitSaysHowItEnded) {
  const fs::path killed = target_.path() / "killed-curl";
  test::WriteFile(killed, "#!/bin/sh\nkill -KILL $$\n");
  fs::permissions(killed, fs::perms::owner_all);
  fs::create_directories(target_.path() / "maps");
  const struct {
    std::string tool, reason;
  } rows[] = {
      {killed.string(), "the download tool was killed by signal: Killed"},
      {(target_.path() / "no-such-curl").string(), "the download tool could not be started: No such file or directory"},
  };
  for (const auto& row : rows) {
    std::vector<std::string> log;
    FetchFailure failure;
    EXPECT_FALSE(
        FetchMapFile(server_.url(), {target_.path() / "maps"}, "map.sdz", "Map", row.tool, "", log, {}, &failure));
    EXPECT_EQ(failure.text, row.reason);
  }
}

TEST_F(HostileMirror, ARedirectFromHttpsToHttpOrAnotherSchemeIsRefused) {
  struct Row {
    std::string from, location, next, refusal;
  } rows[] = {
      {"https://a.example/x", "https://b.example/y", "https://b.example/y", ""},
      {"https://a.example/x", "http://b.example/y", "", "stays on https"},
      {"http://a.example/x", "https://b.example/y", "https://b.example/y", ""},
      {"http://a.example/m/x", "/y", "http://a.example/y", ""},
      {"http://a.example/m/x?q", "y", "http://a.example/m/y", ""},
      {"https://a.example/x", "//b.example/y", "https://b.example/y", ""},
      {"http://a.example/x", "ftp://b.example/y", "", "only http and https"},
      {"http://a.example/x", "file:///etc/passwd", "", "only http and https"},
  };
  for (const Row& row : rows) {
    std::string refusal;
    EXPECT_EQ(FollowRedirect(row.from, row.location, refusal), row.next) << row.location;
    if (!row.refusal.empty()) {
      EXPECT_THAT(refusal, HasSubstr(row.refusal));
    }
  }
}

// A program killed mid-fetch leaves its credentials folder behind; the next
// start removes it (and a file of an older program), yet never the folder of
// a fetch still running elsewhere.
TEST(CredentialFiles, ThoseOfAProgramNoLongerRunningGoAtStart) {
  const test::TempDir cache;
  test::ScopedEnv env;
  env.Set("XDG_CACHE_HOME", cache.path().string());
  const fs::path folder = cache.path() / "Marvolund" / "credentials";
  // An id that is surely free now: a child that has ended and been reaped.
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  int status = 0;
  ASSERT_EQ(::waitpid(gone, &status, 0), gone);
  const std::string live = "fetch-" + std::to_string(::getpid()) + "-aB3dE9";
  const std::vector<std::string> stale = {"fetch-" + std::to_string(gone) + "-x1Y2z3", "fetch-Q7rT2p"};
  test::WriteFile(folder / stale[0] / "curl.config", "user = \"player:hunter2\"\n");
  test::WriteFile(folder / stale[1], "user = \"player:hunter2\"\n");
  test::WriteFile(folder / live / ".netrc", "machine m login player password hunter2\n");
  { const DownloadManager started; }
  for (const std::string& name : stale) EXPECT_FALSE(fs::exists(folder / name)) << name;
  EXPECT_TRUE(fs::exists(folder / live / ".netrc")) << "a running program's fetch keeps its folder";
}

TEST(FetchedTexts, AreReadWithinTheirCaps) {
  // Release metadata: nesting and size.
  std::vector<ReleaseAsset> assets;
  EXPECT_FALSE(ParseReleaseAssets(std::string(1 << 20, '['), assets));
  EXPECT_FALSE(ParseReleaseAssets("{\"assets\": " + std::string(40, '[') + std::string(40, ']') + "}", assets));
  EXPECT_TRUE(ParseReleaseAssets(R"({"assets": [{"name": "a[[[[", "browser_download_url": "https://x/a"}]})", assets));
  ASSERT_EQ(assets.size(), 1u);
  const std::string padded = R"({"assets": [], "body": ")" + std::string(kReleaseMetadataLimit.bytes, 'x') + "\"}";
  EXPECT_FALSE(ParseReleaseAssets(padded, assets));

  // A mirror index of more entries than kept, of exactly as many, and of as
  // many with a repeated name after them: only the first has more.
  for (const size_t extra : {size_t{10}, size_t{0}}) {
    for (const bool repeat : {false, true}) {
      std::string page;
      for (size_t i = 0; i < kMaxMirrorIndexEntries + extra; ++i)
        page += "<a href=\"m" + std::to_string(i) + ".sd7\">x</a>\n";
      if (repeat) page += "<a href=\"m0.sd7\">again</a>\n";
      bool more = !extra;
      const std::vector<std::string> links = ExtractArchiveLinks(page, &more);
      EXPECT_EQ(links.size(), kMaxMirrorIndexEntries);
      EXPECT_EQ(links.back(), "m" + std::to_string(kMaxMirrorIndexEntries - 1) + ".sd7");
      EXPECT_EQ(more, extra > 0) << extra << " more, repeated " << repeat;
    }
  }
}

TEST(FetchedTexts, SevenZipListingGivesEachEntryItsSizeForBothReaders) {
  const std::string header = "7-Zip [64] 16.02\r\n--\r\nPath = bomb.7z\r\nType = 7z\r\nPhysical Size = 900\r\n\r\n";
  struct Row {
    std::string entries;
    std::vector<std::string> paths;
    std::vector<uintmax_t> sizes;
    std::vector<std::string> links;
    uintmax_t total;
  } rows[] = {
      // The archive's own block before the line counts for nothing.
      {"", {}, {}, {}, 0},
      {"Path = maps/a.smf\nSize = 100\nAttributes = A -rw-r--r--\n\nPath = maps\nSize = 0\nAttributes = D drwxr-xr-x\n",
       {"maps/a.smf", "maps"},
       {100, 0},
       {},
       100},
      {"Path = l\nSize = 5\nAttributes = A lrwxrwxrwx\n", {"l"}, {5}, {"l"}, 5},
      // A size before any name still counts; huge sizes saturate.
      {"Size = 7\nPath = b\nSize = 99999999999999999999999\nPath = c\nSize = 1\n",
       {"b", "c"},
       {7, UINTMAX_MAX, 1},
       {},
       UINTMAX_MAX},
  };
  for (const Row& row : rows) {
    const std::string listing = header + "----------\n" + row.entries;
    std::vector<uintmax_t> sizes;
    for (const SevenZipListedEntry& entry : ReadSevenZipListing(listing)) sizes.push_back(entry.size);
    EXPECT_EQ(sizes, row.sizes) << row.entries;
    std::vector<std::string> names, links;
    uintmax_t total = 0;
    ReadArchiveListing(listing, true, names, links, total);
    EXPECT_EQ(names, row.paths) << row.entries;
    EXPECT_EQ(links, row.links) << row.entries;
    EXPECT_EQ(total, row.total) << row.entries;
  }
}

TEST(FetchedTexts, TarListingSizesAreAddedBeforeUnpacking) {
  struct Row {
    std::string listing;
    uintmax_t max;
    bool ok;
    uintmax_t total;
    std::string problem;
  } rows[] = {
      {"-rw-r--r-- 0/0     100 2024-01-01 12:00 a\ndrwxr-xr-x 0/0 0 2024-01-01 12:00 d/\n", 1000, true, 100, ""},
      {"-rw-r--r-- 0/0 600 2024-01-01 12:00 a\n-rw-r--r-- 0/0 600 2024-01-01 12:00 b c\n", 1000, false, 0, "too large"},
      {"-rw-r--r-- 0/0 99999999999999999999999999 2024-01-01 12:00 a\n", 1000, false, 0, "too large"},
      {"crw-r--r-- 0/0 1,3 2024-01-01 12:00 dev/null\n", 1000, false, 0, "special file"},
      {"prw-r--r-- 0/0 0 2024-01-01 12:00 fifo\n", 1000, false, 0, "special file"},
      {"-rw-r--r--\n", 1000, false, 0, "cannot be read"},
      {"lrwxrwxrwx 0/0 0 2024-01-01 12:00 l -> a\nhrw-r--r-- 0/0 0 2024-01-01 12:00 h link to a\n", 1000, true, 0, ""},
  };
  for (const Row& row : rows) {
    uintmax_t total = 0;
    std::string problem;
    EXPECT_EQ(SumTarListing(row.listing, row.max, total, problem), row.ok) << row.listing;
    if (row.ok) {
      EXPECT_EQ(total, row.total);
    }
    EXPECT_THAT(problem, HasSubstr(row.problem));
  }
}

// Runs a program with a shell command line (for making test archives).
void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

TEST(EngineArchive, TarSizesAreCheckedBeforeUnpackingAndModesAreTamed) {
  test::TempDir temp;
  const fs::path source = temp.path() / "source";
  fs::create_directories(source / "bin");
  // 5 GiB that take no room: a sparse file, stored sparse in the archive.
  Shell("truncate -s 5G '" + (source / "bin" / "huge").string() + "'");
  Shell("tar -C '" + source.string() + "' -cSzf '" + (temp.path() / "bomb.tar.gz").string() + "' bin");
  fs::remove_all(source);
  fs::create_directories(source / "bin");
  test::WriteFile(source / "bin" / "spring", "#!/bin/sh\n");
  fs::permissions(source / "bin" / "spring", static_cast<fs::perms>(06777), fs::perm_options::replace);
  fs::permissions(source / "bin", static_cast<fs::perms>(01777), fs::perm_options::replace);
  Shell("tar -C '" + source.string() + "' -czf '" + (temp.path() / "modes.tar.gz").string() + "' bin");

  const fs::path engines = temp.path() / "engine";
  std::vector<std::string> log;
  EXPECT_FALSE(ExtractEngineArchive(temp.path() / "bomb.tar.gz", engines / "1", "", log));
  EXPECT_THAT(log.back(), HasSubstr("the unpacked archive would be too large"));
  // Refused before anything was written.
  EXPECT_TRUE(fs::is_empty(engines));

  log.clear();
  ASSERT_TRUE(ExtractEngineArchive(temp.path() / "modes.tar.gz", engines / "2", "", log)) << log.back();
  const auto mode = [&](const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()); };
  EXPECT_EQ(mode(engines / "2" / "bin" / "spring") & 07022u, 0u);
  EXPECT_EQ(mode(engines / "2" / "bin") & 07022u, 0u);
  EXPECT_NE(mode(engines / "2" / "bin" / "spring") & 0100u, 0u);  // still runnable
}

// A folder and a file stored as mode 000 come out usable by whoever runs the
// engine, from tar and from 7-Zip alike.
TEST(EngineArchive, AFolderStoredAsMode000IsMadeUsable) {
  test::TempDir temp;
  const fs::path source = temp.path() / "source";
  test::WriteFile(source / "locked" / "file", "data");
  test::WriteFile(source / "spring", "#!/bin/sh\n");
  fs::permissions(source / "spring", static_cast<fs::perms>(0700), fs::perm_options::replace);
  fs::permissions(source / "locked" / "file", fs::perms::none, fs::perm_options::replace);
  fs::permissions(source / "locked", fs::perms::none, fs::perm_options::replace);
  Shell("tar -C '" + source.string() + "' -czf '" + (temp.path() / "locked.tar.gz").string() + "' locked spring");
  Shell("cd '" + source.string() + "' && 7z a -bd '" + (temp.path() / "locked.7z").string() +
        "' locked spring >/dev/null");
  fs::permissions(source / "locked", fs::perms::owner_all, fs::perm_options::replace);
  const std::string sevenZip = FindTool("", kSevenZipNames);
  ASSERT_FALSE(sevenZip.empty());
  const auto mode = [&](const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()); };
  for (const char* archive : {"locked.tar.gz", "locked.7z"}) {
    SCOPED_TRACE(archive);
    const fs::path engine = temp.path() / "engine" / archive;
    std::vector<std::string> log;
    ASSERT_TRUE(ExtractEngineArchive(temp.path() / archive, engine, sevenZip, log)) << log.back();
    EXPECT_EQ(mode(engine / "locked"), 0755u);
    EXPECT_EQ(mode(engine / "locked" / "file"), 0644u);
    EXPECT_EQ(mode(engine / "spring"), 0755u);
  }
}

// pr-downloader makes a file name of each package hash in a repository's
// list and a folder of each repository's address: a list that would lead it
// out of its folder is refused, naming the repository and the line.
TEST(RapidLists, APathWherePrDownloaderWouldWriteIsRefused) {
  const std::string hash = "0123456789abcdef0123456789ABCDEF";
  const std::string byPath = " is refused: its list names a package by a path out of pr-downloader's folder (line ";
  const std::string address =
      " is refused: it gives repository \"main\" an address out of pr-downloader's folder (line ";
  struct Case {
    const char* name;
    const char* file;
    std::string text;
    std::string problem;
  };
  const Case cases[] = {
      {"plain packages", "host/repo/versions.gz", "t:1," + hash + ",,Game 1\n\nt:2, " + hash + " ,a b,Game, 2", ""},
      {"a hash that is a path", "host/repo/versions.gz", "t:1," + hash + ",,Game 1\nevil:test,../../x/aaaa,,Game 1\n",
       "the rapid repository host/repo" + byPath + "2: \"../../x/aaaa\")"},
      {"a path with nothing after it", "host/repo/versions.gz", "evil:test,/etc/x",
       "the rapid repository host/repo" + byPath + "1: \"/etc/x\")"},
      {"a long path", "host/repo/versions.gz", "evil," + std::string(300, '.') + ",,G",
       "the rapid repository host/repo" + byPath + "1: \"" + std::string(60, '.') + "...\")"},
      {"plain addresses", "host/repos.gz", "main,https://repos.example/main,,\nother,http://127.0.0.1:8/a/b/,,\n", ""},
      {"an address with dots", "host/repos.gz", "a,http://r/a,,\nmain,http://r/main/../../x,,\n",
       "the rapid repository list host" + address + "2: \"http://r/main/../../x\")"},
      {"a host of dots", "host/repos.gz", "main,http://../x,,\n",
       "the rapid repository list host" + address + "1: \"http://../x\")"},
      {"another scheme", "host/repos.gz", "main,file:///etc,,\n",
       "the rapid repository list host" + address + "1: \"file:///etc\")"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    test::WriteGzip(dir.path() / "rapid" / c.file, c.text);
    EXPECT_EQ(RapidListsProblem(dir.path() / "rapid"), c.problem) << c.name;
  }
  test::TempDir dir;
  const fs::path rapid = dir.path() / "rapid";
  EXPECT_EQ(RapidListsProblem(rapid), "");  // none yet
  // A link could lead pr-downloader's writes anywhere.
  fs::create_directories(rapid);
  fs::create_directory_symlink(dir.path(), rapid / "host");
  EXPECT_EQ(RapidListsProblem(rapid),
            "the rapid repository lists are refused: they hold a link, host, which could lead pr-downloader out of its "
            "folder");
  fs::remove(rapid / "host");
  // What the program does not read of a list, it cannot vouch for.
  test::WriteGzip(rapid / "host" / "repo" / "versions.gz", "t:1," + std::string(64u << 20, 'a'));
  EXPECT_EQ(RapidListsProblem(rapid),
            "the rapid repository host/repo is refused: its list is larger than 64 MiB unpacked, more than the program "
            "checks");
}

}  // namespace
