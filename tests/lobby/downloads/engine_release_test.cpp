// Engine release archives from a loopback mirror: archive names, release
// metadata, the checks before unpacking and the refusal of archives that
// would write outside the engine folder.
#include "lobby/downloads/engine_release.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lobby/content/engine_trust.h"
#include "lobby/downloads/download_limits.h"
#include "lobby/downloads/download_text.h"
#include "lobby/downloads/engine_release_metadata.h"
#include "lobby/downloads/engine_unpack.h"
#include "lobby/downloads/engine_version.h"
#include "lobby/downloads/tool_discovery.h"
#include "lobby/session/windows_conventions.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/read_file.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using namespace palvestrine;
using ::testing::HasSubstr;

namespace {

// Ends each line with a newline, so one HasSubstr can search a whole log and a failed check prints
// it readably.
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

TEST(EngineRelease, NamesVersionsAndMetadata) {
  // The '+' stays raw in the archive name; only the URL encodes it, as
  // FetchesAndUnpacksWithEachTool checks.
  EXPECT_EQ(EngineArchiveNames("105.1+x").front(), "recoil_105.1+x_amd64-linux.7z");
  EXPECT_EQ(EngineArchiveNames("1").size(), 6u);
  // The platform switch stays set after the call, so it is put back before the checks that follow.
  // Windows lists one name more than the six above, at the end of the list.
  SetWindowsPlatform(true);
  EXPECT_EQ(EngineArchiveNames("1").size(), 7u);
  EXPECT_EQ(EngineArchiveNames("1").back(), "spring_1_windows64.zip");
  SetWindowsPlatform(false);

  // The longest version still accepted. One more '7' makes the last entry of the refused list, and
  // that is also the text whose refusal names the limit.
  const std::string longest(kMaxEngineVersionBytes, '7');
  for (const std::string& good :
       {std::string("105.1"), std::string("2025.04.10"), std::string("105.1-1-gabc+dev"), std::string("v1_2"), longest})
    EXPECT_TRUE(IsSafeEngineVersion(good)) << good;
  // A version becomes a folder name and part of an archive name and URL. So nothing may be empty,
  // climb or split a path, begin with a dot or dash, or hold a space, line break or semicolon.
  for (const std::string& bad :
       {std::string(""), std::string(".."), std::string(".5"), std::string("-rf"), std::string("1/2"),
        std::string("1 2"), std::string("1\n2"), std::string("a\\b"), std::string("1;2"), longest + "7"})
    EXPECT_FALSE(IsSafeEngineVersion(bad)) << bad;
  // Every name of the longest version taken is one a download may take.
  for (const bool windows : {false, true}) {
    // Both platforms are tried because their name lists differ, and the longest version gives the
    // longest name each list can produce.
    SetWindowsPlatform(windows);
    for (const std::string& name : EngineArchiveNames(longest)) EXPECT_TRUE(IsSafeDownloadName(name)) << name;
  }
  // The loop ends with Windows switched on; the tests below publish and expect Linux archive
  // names.
  SetWindowsPlatform(false);
  EXPECT_THAT(EngineVersionRefusal(longest + "7"), HasSubstr("longer than 100 characters"));

  std::vector<ReleaseAsset> assets;
  // Of the four entries only the first survives: the second has an empty name, the third is a
  // number, the fourth has no address. Such entries are passed over without failing the whole
  // list.
  EXPECT_TRUE(ParseReleaseAssets(
      R"({"assets":[{"name":"a.7z","browser_download_url":"https://x/a.7z","size":12,"digest":"sha256:ABCD"},
                    {"name":"","browser_download_url":"https://x/b"}, 5, {"name":"c"}]})",
      assets));
  ASSERT_EQ(assets.size(), 1u);
  EXPECT_EQ(assets[0].size, 12u);
  // The "sha256:" prefix is cut off and the digits are lowered, so ABCD becomes abcd.
  EXPECT_EQ(assets[0].sha256, "abcd");
  // The vector still holds an asset from the call before. An object without "assets" succeeds with
  // an empty list, which also shows that old results are cleared.
  EXPECT_TRUE(ParseReleaseAssets("{}", assets));
  EXPECT_TRUE(assets.empty());
  // These fail as a whole: a top level that is no object, an address of the wrong type, and text
  // that is not JSON. Compare the missing address above, which costs only its own entry.
  EXPECT_FALSE(ParseReleaseAssets("[1]", assets));
  EXPECT_FALSE(ParseReleaseAssets("{\"assets\":[{\"name\":\"a\",\"browser_download_url\":1}]}", assets));
  EXPECT_FALSE(ParseReleaseAssets("{not json", assets));
}

// Packs sound and hostile archives into a temporary folder, serves another folder over loopback
// HTTP and points the settings at both. Tests put archives on the site with Publish, run
// DownloadEngineRelease and look at the folders and the log. GoogleTest builds a new fixture for
// each test, so no engine or download carries over. The constructor uses EXPECT because ASSERT
// returns from its function, which a constructor does not allow.
class EngineMirror : public ::testing::Test {
 protected:
  EngineMirror() {
    // The engine's files, packed as .tar.gz and .7z.
    const fs::path files = work_.path() / "files";
    test::WriteFile(files / "spring", "#!/bin/sh\necho engine\n");
    ::chmod((files / "spring").c_str(), 0755);
    test::WriteFile(files / "base" / "springcontent.sdz", "content");
    good_tar_ = work_.path() / "good.tar.gz";
    good_7z_ = work_.path() / "good.7z";
    EXPECT_EQ(test::RunProgram({"/usr/bin/tar", "-czf", good_tar_.string(), "-C", files.string(), "."}), 0);
    // With sh -c the first argument after the script is $0 and the next $1, so the folder and the
    // archive path need no quoting into the script. Changing folder first keeps the entry names
    // relative to the engine's root.
    EXPECT_EQ(test::RunProgram(
                  {"/bin/sh", "-c", "cd \"$0\" && 7z a -bd \"$1\" . >/dev/null", files.string(), good_7z_.string()}),
              0);
    // A tar whose entry climbs out, and a 7z with a link that leaves the folder.
    climbing_tar_ = work_.path() / "climb.tar.gz";
    // Written through tarfile because tar itself strips a leading "../" when it packs. The size
    // must be set, since addfile copies just that many bytes: one here.
    EXPECT_EQ(test::RunProgram({"/usr/bin/env", "python3", "-c",
                                "import tarfile,io,sys\n"
                                "t=tarfile.open(sys.argv[1],'w:gz')\n"
                                "i=tarfile.TarInfo('../outside-marker'); d=b'x'; i.size=len(d)\n"
                                "t.addfile(i, io.BytesIO(d)); t.close()\n",
                                climbing_tar_.string()}),
              0);
    const fs::path linked = work_.path() / "linked";
    test::WriteFile(linked / "spring", "x");
    // Seen from install/engine/9.9, the four steps up reach engine, install, the temporary folder
    // and then its parent, so the link points outside everything the test owns.
    fs::create_symlink("../../../..", linked / "up");
    linking_7z_ = work_.path() / "link.7z";
    linking_tar_ = work_.path() / "link.tar.gz";
    EXPECT_EQ(test::RunProgram({"/usr/bin/tar", "-czf", linking_tar_.string(), "-C", linked.string(), "spring", "up"}),
              0);
    // -snl stores the link as a link; without it 7-Zip would follow "up" and pack what lies there.
    EXPECT_EQ(test::RunProgram({"/bin/sh", "-c", "cd \"$0\" && 7z a -bd -snl \"$1\" spring up >/dev/null",
                                linked.string(), linking_7z_.string()}),
              0);

    settings_.content_paths = {work_.path() / "install"};
    settings_.working_directory = work_.path() / "work";
    // Ends in a slash, while other tests set a mirror without one. The logged address
    // "/engines/105." in FetchesAndUnpacksWithEachTool holds only if the join gives a single
    // slash.
    settings_.engine_mirror_url = server_.url() + "/engines/";
    sevenZip_ = FindTool("", kSevenZipNames);
  }

  // Places an archive where the mirror address expects it: engines/<version>/<name>. copy_file
  // throws if the target exists, so a test may publish a given version and name once.
  void Publish(const std::string& version, const std::string& name, const fs::path& archive) {
    fs::create_directories(site_.path() / "engines" / version);
    fs::copy_file(archive, site_.path() / "engines" / version / name);
  }
  fs::path EngineFolder(const std::string& version) const { return work_.path() / "install" / "engine" / version; }

  // Order matters: server_ is built from site_.path(), so site_ must be declared first. Members
  // are destroyed in reverse, so the server goes before the folder it serves.
  test::TempDir site_;
  test::TempDir work_;
  test::LoopbackHttpServer server_{site_.path()};
  Settings settings_;
  std::string sevenZip_;
  fs::path good_tar_, good_7z_, climbing_tar_, linking_7z_, linking_tar_;
};

// A mirror that is not the release host gives no checksum: its archive is
// fetched once, found, and neither unpacked nor kept without the player's
// word; with it the archive is installed.
TEST_F(EngineMirror, AnArchiveFromAnotherMirrorWaitsForThePlayersWord) {
  // Both archives are sound, so only the missing checksum can hold the install back. The reason
  // expected below names the tar.gz, the first of the two in the order of candidates.
  Publish("7.7", "recoil_7.7_amd64-linux.tar.gz", good_tar_);
  Publish("7.7", "recoil_7.7_linux-amd64.7z", good_7z_);
  BattleInfo battle;
  battle.engineVersion = "7.7";
  std::vector<std::string> log;
  EngineReleaseFailure failure;
  // The last argument, the player's word, is left at its default here; the second run passes true.
  EXPECT_FALSE(DownloadEngineRelease(battle, settings_, "/usr/bin/curl", "", sevenZip_, log, &failure));
  EXPECT_TRUE(failure.unverified) << Joined(log);
  EXPECT_EQ(failure.origin, EngineOrigin::OtherMirror);
  EXPECT_EQ(failure.reason,
            "the archive recoil_7.7_amd64-linux.tar.gz could not be verified: it comes from a mirror that is not the "
            "release host, which gives no checksum");
  // Counts the logged commands that name the archive. Exactly one means that the fetch was not
  // repeated after the archive was found.
  size_t fetches = 0;
  for (const std::string& line : log)
    fetches +=
        line.rfind("sync running: ", 0) == 0 && line.find("/7.7/recoil_7.7_amd64-linux.tar.gz") != std::string::npos;
  EXPECT_EQ(fetches, 1u) << Joined(log);
  EXPECT_FALSE(fs::exists(EngineFolder("7.7")));
  // is_empty throws on a missing path, so this also requires that the downloads folder was made.
  EXPECT_TRUE(fs::is_empty(work_.path() / "work" / "downloads")) << Joined(log);
  log.clear();
  ASSERT_TRUE(DownloadEngineRelease(battle, settings_, "/usr/bin/curl", "", sevenZip_, log, nullptr, true))
      << Joined(log);
  EXPECT_THAT(Joined(log), HasSubstr("installing engine archive recoil_7.7_amd64-linux.tar.gz unverified"));
  EXPECT_TRUE(fs::exists(EngineFolder("7.7") / "spring"));
  // The player's word is kept with the engine, for every later run.
  EXPECT_TRUE(InUnverifiedEngine(EngineFolder("7.7") / "spring"));
  // The mark's content is the reason itself, in the same words UnverifiedEngineReason gives for
  // this origin.
  EXPECT_EQ(test::ReadFile(EngineFolder("7.7") / kUnverifiedEngineMark),
            UnverifiedEngineReason(EngineOrigin::OtherMirror));
}

TEST_F(EngineMirror, FetchesAndUnpacksWithEachTool) {
  // An empty path means the tool is not available, so the row with both empty leaves the program's
  // own download.
  struct Tools {
    const char* name;
    std::string curl, wget;
  } tools[] = {{"curl", "/usr/bin/curl", ""}, {"wget", "", "/usr/bin/wget"}, {"built-in", "", ""}};
  int n = 0;
  for (const Tools& t : tools) {
    SCOPED_TRACE(t.name);
    // A version with a '+': encoded in URLs, raw in names and folders.
    const std::string version = "105." + std::to_string(++n) + "+dev";
    Publish(version, "recoil_" + version + "_amd64-linux.tar.gz", good_tar_);
    Publish(version, "recoil_" + version + "_linux-amd64.7z", good_7z_);
    BattleInfo battle;
    battle.engineVersion = version;
    std::vector<std::string> log;
    ASSERT_TRUE(DownloadEngineRelease(battle, settings_, t.curl, t.wget, sevenZip_, log, nullptr, true)) << Joined(log);
    EXPECT_EQ(test::ReadFile(EngineFolder(version) / "spring"), "#!/bin/sh\necho engine\n");
    EXPECT_TRUE(fs::exists(EngineFolder(version) / "base" / "springcontent.sdz"));
    EXPECT_THAT(Joined(log), HasSubstr("/engines/105." + std::to_string(n) + "%2Bdev/recoil_"));
    // An installed archive stays in the downloads folder, unlike one that is withheld or refused.
    EXPECT_TRUE(fs::exists(work_.path() / "work" / "downloads" / ("recoil_" + version + "_amd64-linux.tar.gz")));
  }
  // Again over what is there.
  BattleInfo battle;
  // The first round already installed this version with curl, so its engine folder and archive
  // both exist.
  battle.engineVersion = "105.1+dev";
  std::vector<std::string> log;
  EXPECT_TRUE(DownloadEngineRelease(battle, settings_, "/usr/bin/curl", "", sevenZip_, log, nullptr, true))
      << Joined(log);
  // The mask keeps the ordinary permission bits, which must be exactly 0700: the owner alone may
  // enter.
  EXPECT_EQ(fs::status(work_.path() / "work" / "downloads").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(EngineMirror, ArchivesThatLeaveTheFolderAreRefused) {
  const std::string version = "9.9";
  // Each bad archive takes a different candidate name, so one run has to go past every refusal to
  // reach the next.
  Publish(version, "recoil_9.9_amd64-linux.7z", linking_7z_);
  Publish(version, "recoil_9.9_amd64-linux.tar.gz", climbing_tar_);
  Publish(version, "recoil_9.9_linux-amd64.tar.gz", linking_tar_);
  BattleInfo battle;
  battle.engineVersion = version;
  std::vector<std::string> log;
  // The player's word is given, and still does not override the refusals: it covers a missing
  // checksum only.
  EXPECT_FALSE(DownloadEngineRelease(battle, settings_, "/usr/bin/curl", "", sevenZip_, log, nullptr, true));
  const std::string all = Joined(log);
  // 7-Zip refuses the link itself; tar unpacks it and the check afterwards refuses it.
  EXPECT_THAT(all, HasSubstr("Dangerous link path was ignored"));
  EXPECT_THAT(all, HasSubstr("linux-amd64.tar.gz: link up leaves the folder"));
  EXPECT_THAT(all, HasSubstr("entry ../outside-marker climbs out of the folder"));
  EXPECT_FALSE(fs::exists(EngineFolder(version)));
  // "../outside-marker" would land in install/engine if unpacked in a folder directly below it,
  // and in install if unpacked in install/engine itself, so both places are checked.
  EXPECT_FALSE(fs::exists(work_.path() / "install" / "outside-marker"));
  EXPECT_FALSE(fs::exists(work_.path() / "install" / "engine" / "outside-marker"));
  // Nothing half-unpacked is left beside the engines.
  for (const auto& entry : fs::directory_iterator(work_.path() / "install" / "engine"))
    ADD_FAILURE() << "left over: " << entry.path();
  // Missing tools are named.
  log.clear();
  // The archive is sound, so the empty 7z path is the only thing that can fail.
  EXPECT_FALSE(ExtractEngineArchive(good_7z_, EngineFolder("x"), "", log));
  EXPECT_THAT(log.back(), HasSubstr("because 7z is unavailable"));
}

TEST_F(EngineMirror, ABrokenTransferLeavesNothing) {
  // The archive is whole on disk; only the way it is served differs, so a failure here comes from
  // the transfer.
  Publish("8.8", "recoil_8.8_amd64-linux.tar.gz", good_tar_);
  settings_.engine_mirror_url = server_.url() + "/truncated/engines";
  BattleInfo battle;
  battle.engineVersion = "8.8";
  // The empty path runs the same check through the program's own download, since wget is empty
  // too.
  for (const std::string& curl : {std::string("/usr/bin/curl"), std::string()}) {
    std::vector<std::string> log;
    EXPECT_FALSE(DownloadEngineRelease(battle, settings_, curl, "", sevenZip_, log, nullptr, true)) << Joined(log);
    EXPECT_FALSE(fs::exists(EngineFolder("8.8")));
    EXPECT_TRUE(fs::is_empty(work_.path() / "work" / "downloads")) << Joined(log);
  }
}

// The player hears why: the refused archive's own fault, not the archives
// that were not there after it.
TEST_F(EngineMirror, ARefusedArchiveIsTheReasonGiven) {
  // The only archive published, so the later candidate names are not found. Comparing the whole
  // reason shows that those misses did not replace or extend the refusal.
  Publish("9.8", "recoil_9.8_amd64-linux.tar.gz", climbing_tar_);
  BattleInfo battle;
  battle.engineVersion = "9.8";
  for (const std::string& curl : {std::string("/usr/bin/curl"), std::string()}) {
    std::vector<std::string> log;
    EngineReleaseFailure failure;
    EXPECT_FALSE(DownloadEngineRelease(battle, settings_, curl, "", sevenZip_, log, &failure, true));
    EXPECT_EQ(failure.reason,
              "the archive recoil_9.8_amd64-linux.tar.gz was refused: entry ../outside-marker climbs out of the folder")
        << Joined(log);
  }
}

TEST_F(EngineMirror, ReleaseMetadataIsCheckedBeforeUnpacking) {
  // All three addresses lead to the loopback server, and the mirror lies under the release host,
  // so the run asks for release metadata, as the log lines below show.
  settings_.engine_release_host = server_.url();
  settings_.engine_release_api_host = server_.url() + "/api";
  settings_.engine_mirror_url = server_.url() + "/beyond-all-reason/RecoilEngine/releases/download";
  const std::string archive = test::ReadFile(good_7z_);
  // Listed in other letter case than the candidate name.
  auto metadata = [&](const std::string& version, size_t size) {
    const std::string name = "RECOIL_" + version + "_AMD64-LINUX.7Z";
    // The archive is served under /assets and not under the mirror path, so an install proves that
    // the address in the metadata was followed.
    test::WriteFile(site_.path() / "assets" / name, archive);
    test::WriteFile(site_.path() / "api/repos/beyond-all-reason/RecoilEngine/releases/tags" / version,
                    R"({"assets":[{"name":")" + name + R"(","browser_download_url":")" + server_.url() + "/assets/" +
                        name + R"(","size":)" + std::to_string(size) + "}]}");
  };
  metadata("106.0", archive.size());
  BattleInfo battle;
  battle.engineVersion = "106.0";
  std::vector<std::string> log;
  // Listed without a checksum: withheld until the player agrees.
  EngineReleaseFailure failure;
  // The listed size is right, yet the archive is still withheld: a matching size does not stand in
  // for a checksum.
  EXPECT_FALSE(DownloadEngineRelease(battle, settings_, "/usr/bin/curl", "", sevenZip_, log, &failure));
  EXPECT_TRUE(failure.unverified) << Joined(log);
  EXPECT_FALSE(fs::exists(EngineFolder("106.0")));
  log.clear();
  ASSERT_TRUE(DownloadEngineRelease(battle, settings_, "/usr/bin/curl", "", sevenZip_, log, nullptr, true))
      << Joined(log);
  EXPECT_EQ(log[0], "sync: querying GitHub release metadata for engine");
  EXPECT_EQ(log[1], "sync: GitHub release has 1 assets");
  // The file is saved in the spelling the release lists, not in that of the candidate name.
  EXPECT_TRUE(fs::exists(work_.path() / "work" / "downloads" / "RECOIL_106.0_AMD64-LINUX.7Z"));
  EXPECT_TRUE(fs::exists(EngineFolder("106.0") / "spring"));

  // A size that does not match: not unpacked, not kept; the mirror archives follow.
  metadata("107.0", archive.size() + 1);
  battle.engineVersion = "107.0";
  log.clear();
  EXPECT_FALSE(DownloadEngineRelease(battle, settings_, "", "/usr/bin/wget", sevenZip_, log));
  EXPECT_THAT(Joined(log), HasSubstr("the release lists " + std::to_string(archive.size() + 1)));
  EXPECT_FALSE(fs::exists(EngineFolder("107.0")));
  EXPECT_FALSE(fs::exists(work_.path() / "work" / "downloads" / "RECOIL_107.0_AMD64-LINUX.7Z"));

  // Metadata without end stops at its cap, said once, through each route.
  settings_.engine_release_api_host = server_.url() + "/endless";
  for (const auto& [curl, wget] : {std::pair<std::string, std::string>{"/usr/bin/curl", ""}, {"", "/usr/bin/wget"}}) {
    log.clear();
    EXPECT_FALSE(DownloadEngineRelease(battle, settings_, curl, wget, sevenZip_, log));
    // Gathers what was logged about the metadata apart from the line announcing the query.
    // Comparing the whole vector catches a second message as well as a wrong one.
    std::vector<std::string> said;
    for (const std::string& line : log)
      if (line.find("release metadata") != std::string::npos && line.find("querying") == std::string::npos)
        said.push_back(line);
    EXPECT_EQ(said, std::vector<std::string>{"sync: failed to read GitHub release metadata: " +
                                             LimitText(kReleaseMetadataLimit)})
        << Joined(log);
  }
  settings_.engine_release_api_host = server_.url() + "/api";

  // An https mirror never fetches over plain http.
  settings_.engine_release_host = "https://127.0.0.1:1";
  settings_.engine_mirror_url = "https://127.0.0.1:1/beyond-all-reason/RecoilEngine/releases/download";
  log.clear();
  EXPECT_FALSE(DownloadEngineRelease(battle, settings_, "/usr/bin/curl", "", sevenZip_, log));
  EXPECT_THAT(Joined(log), HasSubstr("refusing release metadata from http://"));
}

}  // namespace
