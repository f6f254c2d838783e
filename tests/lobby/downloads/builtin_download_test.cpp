// The program's own download (libcurl) against a loopback HTTP server, and
// the plausibility check of content archives.
#include "lobby/downloads/builtin_download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/lobby/downloads/download_test_files.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using namespace palvestrine;
using ::testing::HasSubstr;

namespace {

// A download is checked as the archive its name says when it names a
// one-file archive the engine reads; anything else (an index page, an
// engine archive, which its own rule checks) passes as it came.
TEST(ContentArchive, ExtensionsAndPlausibility) {
  test::TempDir temp;
  struct Row {
    std::string name, bytes;
    bool plausible;
  } rows[] = {
      {"a.sd7", test::ArchiveBytes(test::kSevenZipHead, 1023), false},
      {"b.sd7", test::ArchiveBytes(test::kSevenZipHead, 1024), true},
      {"c.SD7", test::ArchiveBytes(test::kSevenZipHead, 1024), true},
      {"d.sd7", test::ArchiveBytes("PK", 2000), false},
      {"e.sdz", test::ArchiveBytes("PK", 2000), true},
      {"f.sdz", test::ArchiveBytes("ZZ", 2000), false},
      {"g.sdp", test::ArchiveBytes("", 10), true},
      {"i.sdd", "", true},
      {"j.zip", "", true},
      {"k.7z", "", true},
      {"l.html", "x", true},
  };
  for (const Row& row : rows) {
    test::WriteFile(temp.path() / row.name, row.bytes);
    EXPECT_EQ(IsPlausibleContentFile(temp.path() / row.name, row.name), row.plausible) << row.name;
  }
}

class BuiltinDownload : public ::testing::Test {
 protected:
  BuiltinDownload() {
    test::WriteFile(site_.path() / "Good Map.sd7", test::ArchiveBytes(test::kSevenZipHead, 3 << 20));
    test::WriteFile(site_.path() / "good.sdz", test::ArchiveBytes("PK\x03\x04", 1500));
    test::WriteFile(site_.path() / "small.sd7", test::ArchiveBytes(test::kSevenZipHead, 1023));
    test::WriteFile(site_.path() / "notes.html", "<html></html>");
  }
  test::TempDir site_;
  test::TempDir target_;
  test::LoopbackHttpServer server_{site_.path()};
};

TEST_F(BuiltinDownload, KeepsOnlyCompletePlausibleFiles) {
  struct Row {
    std::string path, saveAs;
    bool ok;
    std::string logged;
  } rows[] = {
      {"/Good%20Map.sd7", "Good Map.sd7", true, ""}, {"/good.sdz", "good.sdz", true, ""},
      {"/notes.html", "notes.html", true, ""},       {"/small.sd7", "small.sd7", false, "not a valid Spring archive"},
      {"/missing.sd7", "missing.sd7", false, "404"}, {"/truncated/Good%20Map.sd7", "cut.sd7", false, "download failed"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> log;
    std::vector<int> percents;
    const fs::path target = target_.path() / "maps" / row.saveAs;
    EXPECT_EQ(DownloadFileBuiltin(
                  server_.url() + row.path, target, log, [&](int p) { percents.push_back(p); }, kMapArchiveLimit),
              row.ok)
        << row.path;
    EXPECT_EQ(fs::exists(target), row.ok) << row.path;
    ASSERT_FALSE(log.empty());
    EXPECT_THAT(log.front(), HasSubstr("sync running: built-in download " + server_.url() + row.path));
    if (row.ok) {
      EXPECT_EQ(log.size(), 1u) << log.back();
      ASSERT_FALSE(percents.empty());
      EXPECT_EQ(percents.back(), 100);
      EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
      EXPECT_EQ(std::adjacent_find(percents.begin(), percents.end()), percents.end());  // each value once
      EXPECT_EQ(test::ReadFile(target), test::ReadFile(site_.path() / fs::path(row.saveAs)));
    } else {
      EXPECT_THAT(log.back(), HasSubstr(row.logged));
    }
  }
  // Nothing but the complete files: no temporary or partial file is left.
  EXPECT_EQ(test::FolderEntries(target_.path() / "maps"),
            (std::vector<std::string>{"Good Map.sd7", "good.sdz", "notes.html"}));
}

TEST_F(BuiltinDownload, RefusesOtherSchemesAndHidesPasswords) {
  std::vector<std::string> log;
  EXPECT_FALSE(DownloadFileBuiltin("file:///etc/passwd", target_.path() / "p.sd7", log, {}, kMapArchiveLimit));
  EXPECT_THAT(log.back(), HasSubstr("only http and https"));
  log.clear();
  // A credential goes apart from the address; one written into it is
  // refused, and neither is logged.
  const std::string withPassword = "http://player:hunt/er2@127.0.0.1:" + std::to_string(server_.port()) + "/good.sdz";
  EXPECT_FALSE(DownloadFileBuiltin(withPassword, target_.path() / "good.sdz", log, {}, kMapArchiveLimit));
  EXPECT_TRUE(DownloadFileBuiltin(server_.url() + "/good.sdz", target_.path() / "good.sdz", log, {}, kMapArchiveLimit,
                                  nullptr, {"player", "hunt/er2", true}));
  for (const std::string& line : log) EXPECT_THAT(line, ::testing::Not(HasSubstr("hunt")));
  // A folder that cannot be made is reported.
  test::WriteFile(target_.path() / "file", "x");
  log.clear();
  EXPECT_FALSE(
      DownloadFileBuiltin(server_.url() + "/good.sdz", target_.path() / "file" / "x.sdz", log, {}, kMapArchiveLimit));
  EXPECT_THAT(log.back(), HasSubstr("failed to create download directory"));
}

}  // namespace
