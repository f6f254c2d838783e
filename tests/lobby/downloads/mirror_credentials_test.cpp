// A mirror address with a user name and password, however the player spells
// them: the address is split once, every route (curl, wget, the built-in
// download) gets into a mirror that asks for them, for the map index, a map
// and an engine archive, and neither the log nor a tool's arguments or
// environment ever hold them; a redirect elsewhere goes without them, and an
// address that cannot be used as written says why and starts nothing: among
// them every address with an '@' after a '/', '?' or '#', which curl and a
// browser read as one host and the last '@' as another.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "lobby/downloads/builtin_download.h"
#include "lobby/downloads/download_manager.h"
#include "lobby/downloads/engine_release.h"
#include "lobby/downloads/map_mirror.h"
#include "lobby/downloads/mirror_url.h"
#include "lobby/downloads/rapid_master.h"
#include "lobby/downloads/tool_transfer.h"
#include "tests/lobby/downloads/download_test_files.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/read_file.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using namespace palvestrine;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// A credential as the player writes it between "://" and the host, and the
// user name and password it means.
struct Spelling {
  const char* name;
  std::string written, user, password;
};
const Spelling kSpellings[] = {
    {"slash", "mapuser:S3c%2FretPW", "mapuser", "S3c/retPW"},
    {"hash", "mapuser:S3c%23retPW", "mapuser", "S3c#retPW"},
    {"question_mark", "mapuser:S3c%3fretPW", "mapuser", "S3c?retPW"},
    {"at", "mapuser:S3c@retPW", "mapuser", "S3c@retPW"},
    {"percent_encoded", "mapuser:S3c%2Fret%23PW%40", "mapuser", "S3c/ret#PW@"},
    {"no_user", ":S3cretPW", "", "S3cretPW"},
    {"user_only", "mapuser", "mapuser", ""},
    {"blanks_quotes_backslash", "mapuser:%20S3c\"ret\\PW%20", "mapuser", " S3c\"ret\\PW "},
};
void PrintTo(const Spelling& s, std::ostream* os) { *os << s.name; }

// What must never be shown, logged or handed to a child: the password, and
// the user name where there is no password (then it is the secret).
std::vector<std::string> Secrets(const Spelling& s) {
  std::vector<std::string> secrets;
  if (!s.password.empty()) secrets.push_back(s.password);
  const std::string written = s.written.substr(s.written.find(':') == std::string::npos ? 0 : s.written.find(':') + 1);
  if (!written.empty() && written != s.password) secrets.push_back(written);
  if (s.password.empty()) secrets.push_back(s.user);
  return secrets;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

TEST(MirrorAddresses, EverySpellingOfACredentialIsSplitOffWhole) {
  for (const Spelling& s : kSpellings) {
    SCOPED_TRACE(s.name);
    const MirrorAddress mirror("http://" + s.written + "@127.0.0.1:8302/maps");
    EXPECT_EQ(mirror.url, "http://127.0.0.1:8302/maps");
    EXPECT_TRUE(mirror.credential.present);
    EXPECT_EQ(mirror.credential.user, s.user);
    EXPECT_EQ(mirror.credential.password, s.password);
    EXPECT_EQ(mirror.problem, "");
    EXPECT_EQ(RedactUrl("https://" + s.written + "@m.example/"), "https://m.example/");
  }
  const MirrorAddress plain("https://m.example/maps/");
  EXPECT_EQ(plain.url, "https://m.example/maps/");
  EXPECT_FALSE(plain.credential.present);
  EXPECT_FALSE(MirrorAddress("").credential.present);
  // Nothing before the last '@' is ever shown; one meant for the path is
  // written %40.
  EXPECT_EQ(RedactUrl("https://user:secret@host.example/a@b"), "https://b");
  EXPECT_EQ(RedactUrl("https://host.example/a%40b"), "https://host.example/a%40b");

  // What cannot be used as written says why, and still shows nothing of it.
  struct Unusable {
    std::string written, url, problem;
  } unusable[] = {
      {"http://us%3Aer:pw@h/maps", "http://h/maps", "user name holds a ':'"},
      {"http://user:p%0Aw@h/maps", "http://h/maps", "control character"},
      {"http://user:p\tw@h/maps", "http://h/maps", "control character"},
      {"http://user:S3c/ret@/maps", "http:///maps", "names no host"},
      {"http://user:S3c/ret@", "http://", "names no host"},
      {"user:S3c/ret@h/maps", "h/maps", "does not begin with http:// or https://"},
      // Half typed.
      {"http://user:S3cret@h/maps/?tok=x@", "http://", "names no host"},
      {"http://h/maps@", "http://", "names no host"},
      // An '@' after a '/', '?' or '#': the host is another for curl.
      {"http://user:S3cret@h/maps/?tok=x@g/maps/", "http://g/maps/", "write an '@' of the path or query as %40"},
      {"http://h/maps/x@g/maps", "http://g/maps", "unclear which host it names"},
      {"http://user:S3c/ret@g/maps", "http://g/maps", "a '/', '?' or '#' of the user name or password as %2F"},
  };
  EXPECT_EQ(MirrorAddress("").problem, "");
  EXPECT_EQ(MirrorAddress("http://").problem, "");  // no credential: the fetch says what is wrong
  for (const Unusable& u : unusable) {
    const MirrorAddress mirror(u.written);
    EXPECT_EQ(mirror.url, u.url) << u.written;
    EXPECT_THAT(mirror.problem, HasSubstr(u.problem)) << u.written;
    EXPECT_THAT(mirror.UnusableText("map mirror"),
                HasSubstr("the map mirror address cannot be used as written: " + mirror.problem));
  }
}

using test::Way;
using test::WayName;

class MirrorCredentials : public ::testing::Test {
 protected:
  MirrorCredentials() {
    env_.Set("XDG_CACHE_HOME", (work_.path() / "cache").string());
    test::WriteFile(site_.path() / "maps" / "Comet_Crater.sd7", test::ArchiveBytes(test::kSevenZipHead, 5000));
    test::WriteFile(site_.path() / "maps" / "index.html", "<a href=\"Comet_Crater.sd7\">Comet_Crater.sd7</a>\n");
    const fs::path files = work_.path() / "files";
    test::WriteFile(files / "spring", "#!/bin/sh\necho engine\n");
    ::chmod((files / "spring").c_str(), 0755);
    test::WriteFile(files / "base" / "springcontent.sdz", "content");
    engineArchive_ = work_.path() / "engine.tar.gz";
    EXPECT_EQ(test::RunProgram({"/usr/bin/tar", "-czf", engineArchive_.string(), "-C", files.string(), "."}), 0);
    // Each tool runs through a wrapper that keeps its arguments and its
    // environment (as /proc shows them), and the mode of the file it is
    // given the credential in.
    for (const char* tool : {"curl", "wget"}) {
      const fs::path wrapper = work_.path() / "bin" / tool;
      test::WriteFile(wrapper,
                      std::string("#!/bin/sh\n") + "{ echo RUN; tr '\\000' '\\n' < /proc/$$/cmdline; echo ENV; " +
                          "tr '\\000' '\\n' < /proc/$$/environ; " +
                          "for f in \"$HOME/.netrc\" $(printf '%s\\n' \"$@\" | grep curl.config); do " +
                          "[ -f \"$f\" ] && echo MODE $(stat -c %a \"$f\") $(stat -c %a \"$(dirname \"$f\")\"); " +
                          "done; } >> '" + Record().string() + "'\nexec /usr/bin/" + tool + " \"$@\"\n");
      ::chmod(wrapper.c_str(), 0755);
    }
    settings_.content_paths = {work_.path() / "install"};
    settings_.working_directory = work_.path() / "work";
  }
  fs::path Record() const { return work_.path() / "record"; }
  std::string Tool(Way way, const char* name) const {
    return (way == Way::Curl && std::string(name) == "curl") || (way == Way::Wget && std::string(name) == "wget")
               ? (work_.path() / "bin" / name).string()
               : "";
  }
  // The mirror's folder behind a door that opens to `credential` alone.
  std::string Door(const std::string& credential, const std::string& folder) const {
    return "@127.0.0.1:" + std::to_string(server_.port()) + "/auth-hex/" + test::LoopbackHttpServer::Hex(credential) +
           "/" + folder;
  }
  fs::path CredentialsFolder() const { return work_.path() / "cache" / "Marvolund" / "credentials"; }

  test::TempDir site_;
  test::TempDir work_;
  test::ScopedEnv env_;
  test::LoopbackHttpServer server_{site_.path()};
  Settings settings_;
  fs::path engineArchive_;
};

// The map index, a map and an engine archive, each way, for the spelling.
class MirrorCredentialSpellings : public MirrorCredentials, public ::testing::WithParamInterface<Spelling> {};

TEST_P(MirrorCredentialSpellings, EveryRouteGetsInAndNothingShowsThem) {
  const Spelling& s = GetParam();
  const std::string credential = s.user + ":" + s.password;
  int n = 0;
  for (const Way way : kFetchWays) {
    SCOPED_TRACE(WayName(way));
    fs::remove(Record());
    const std::string curl = Tool(way, "curl");
    const std::string wget = Tool(way, "wget");
    std::vector<std::string> log;
    settings_.map_mirror_url = "http://" + s.written + Door(credential, "maps/");
    const std::vector<MirrorLink> links = ScanMapMirrorIndex(settings_.map_mirror_url, curl, wget, log);
    ASSERT_EQ(links.size(), 1u) << Joined(log);
    EXPECT_EQ(links[0].name, "Comet_Crater.sd7");

    BattleInfo battle;
    battle.mapName = "Comet_Crater";
    const fs::path maps = work_.path() / "install" / "maps";
    fs::remove_all(maps);
    std::string reason;
    ASSERT_TRUE(DownloadMapFromMirror(battle, settings_, curl, wget, log, {}, &reason)) << reason << Joined(log);
    EXPECT_EQ(test::ReadFile(maps / "Comet_Crater.sd7"), test::ReadFile(site_.path() / "maps" / "Comet_Crater.sd7"));

    battle.engineVersion = "7." + std::to_string(++n);
    fs::create_directories(site_.path() / "engines" / battle.engineVersion);
    fs::copy_file(engineArchive_, site_.path() / "engines" / battle.engineVersion /
                                      ("recoil_" + battle.engineVersion + "_amd64-linux.tar.gz"));
    settings_.engine_mirror_url = "http://" + s.written + Door(credential, "engines");
    EngineReleaseFailure failure;
    ASSERT_TRUE(DownloadEngineRelease(battle, settings_, curl, wget, "", log, &failure, true))
        << failure.reason << Joined(log);
    EXPECT_TRUE(fs::exists(work_.path() / "install" / "engine" / battle.engineVersion / "spring"));

    const std::string record = way == Way::Builtin ? "" : test::ReadFile(Record());
    if (way != Way::Builtin) {
      // The wrapper ran for the listing, the map and the engine archive.
      const std::vector<std::string> lines = test::ReadLines(Record());
      EXPECT_GE(std::count(lines.begin(), lines.end(), "RUN"), 3);
      EXPECT_THAT(record, HasSubstr("/Comet_Crater.sd7\nENV\n"));
      EXPECT_THAT(record, HasSubstr("\nHOME="));
      EXPECT_THAT(record, HasSubstr("_amd64-linux.tar.gz"));
      // Only curl's configuration or wget's .netrc holds it, owner-only
      // in an owner-only folder.
      EXPECT_THAT(record, HasSubstr("MODE 600 700"));
    }
    for (const std::string& secret : Secrets(s)) {
      EXPECT_THAT(Joined(log), Not(HasSubstr(secret)));
      EXPECT_THAT(record, Not(HasSubstr(secret))) << "a child's arguments or environment";
    }
    // The private folders went with their fetches.
    EXPECT_TRUE(!fs::exists(CredentialsFolder()) || fs::is_empty(CredentialsFolder()));
  }
}

INSTANTIATE_TEST_SUITE_P(Spellings, MirrorCredentialSpellings, ::testing::ValuesIn(kSpellings),
                         [](const ::testing::TestParamInfo<Spelling>& param) { return std::string(param.param.name); });

// curl, wget and the built-in download follow a redirect to another port of
// the same host, yet the mirror's credential stays behind: the other server
// is asked without it.
TEST_F(MirrorCredentials, ARedirectElsewhereGoesWithoutThem) {
  test::TempDir elsewhere;
  test::WriteFile(elsewhere.path() / "Comet_Crater.sd7", test::ArchiveBytes(test::kSevenZipHead, 5000));
  test::LoopbackHttpServer other(elsewhere.path(), false, "mapuser:S3c/retPW");
  const MirrorAddress mirror("http://mapuser:S3c%2FretPW@127.0.0.1:" + std::to_string(server_.port()) +
                             "/redirect-to/http/127.0.0.1:" + std::to_string(other.port()));
  fs::create_directories(work_.path() / "maps");
  for (const Way way : kFetchWays) {
    SCOPED_TRACE(WayName(way));
    const size_t refusals = other.Refusals().size();
    std::vector<std::string> log;
    FetchFailure failure;
    EXPECT_FALSE(FetchMapFile(mirror, ArchiveShelf{work_.path() / "maps"}, "Comet_Crater.sd7", "Comet_Crater",
                              Tool(way, "curl"), Tool(way, "wget"), log, {}, &failure))
        << Joined(log);
    EXPECT_GT(other.Refusals().size(), refusals) << Joined(log);
  }
}

// wget is given its .netrc only while the address stays on the mirror's
// scheme, host and port.
TEST_F(MirrorCredentials, WgetHasItsNetrcOnlyOnTheMirrorsOwnOrigin) {
  const fs::path homes = work_.path() / "homes";
  const fs::path tool = work_.path() / "fake-wget";
  test::WriteFile(tool, "#!/bin/sh\nfor a; do last=$a; done\necho \"$last $HOME\" >> '" + homes.string() +
                            "'\ncase $last in\n"
                            "*/first) echo 'Location: /same' >&2; exit 8;;\n"
                            "*/same) echo 'Location: http://127.0.0.1:2/other' >&2; exit 8;;\n"
                            "esac\nexit 0\n");
  ::chmod(tool.c_str(), 0755);
  ToolFetch fetch;
  fetch.wget = true;
  fetch.run.arguments = {tool.string(), "-qO-", "http://127.0.0.1:1/first"};
  fetch.credential = MirrorAddress("http://mapuser:S3c%2FretPW@127.0.0.1:1/first").credential;
  EXPECT_TRUE(RunToolFetch(std::move(fetch)).Succeeded());
  const std::vector<std::string> lines = test::ReadLines(homes);
  ASSERT_EQ(lines.size(), 3u);
  const std::string home = CredentialsFolder().string() + "/fetch-";
  EXPECT_THAT(lines[0], HasSubstr(home));
  EXPECT_THAT(lines[1], HasSubstr(home));
  EXPECT_THAT(lines[2], Not(HasSubstr(home)));
}

// An address that cannot be used as written says why where the player looks
// and starts no tool; an address given to a tool never carries a
// credential, nor one that would break the tool's file.
TEST_F(MirrorCredentials, AnUnusableAddressSaysWhyAndStartsNothing) {
  for (const std::string& written :
       {std::string("http://us%3Aer:S3cretPW@127.0.0.1:1/maps"),
        std::string("http://user:S3c%0Aurl=x@127.0.0.1:1/maps"), std::string("http://user:S3c/ret@/maps")}) {
    SCOPED_TRACE(written);
    fs::remove(Record());
    settings_.map_mirror_url = written;
    settings_.engine_mirror_url = written;
    std::vector<std::string> log;
    EXPECT_TRUE(ScanMapMirrorIndex(written, Tool(Way::Curl, "curl"), "", log).empty());
    BattleInfo battle;
    battle.mapName = "Comet_Crater";
    battle.engineVersion = "9.1";
    std::string reason;
    EXPECT_FALSE(DownloadMapFromMirror(battle, settings_, Tool(Way::Curl, "curl"), "", log, {}, &reason));
    EXPECT_THAT(reason, HasSubstr("the map mirror address cannot be used as written: "));
    EngineReleaseFailure failure;
    EXPECT_FALSE(DownloadEngineRelease(battle, settings_, "", Tool(Way::Wget, "wget"), "", log, &failure, true));
    EXPECT_THAT(failure.reason, HasSubstr("the engine mirror address cannot be used as written: "));
    EXPECT_THAT(Joined(log), HasSubstr("sync: the map mirror address cannot be used as written: "));
    EXPECT_THAT(Joined(log), Not(HasSubstr("S3c")));
    EXPECT_FALSE(fs::exists(Record()));
  }
  for (const bool wget : {false, true}) {
    ToolFetch fetch;
    fetch.wget = wget;
    fetch.run.arguments = {Tool(wget ? Way::Wget : Way::Curl, wget ? "wget" : "curl"),
                           "http://user:S3c/ret@127.0.0.1:1/map.sdz"};
    EXPECT_EQ(RunToolFetch(fetch).ending, CommandEnding::Refused);
    fetch.run.arguments.back() = "http://127.0.0.1:1/map.sdz";
    fetch.credential = {"user", "S3c\n--url=x", true};
    EXPECT_EQ(RunToolFetch(fetch).ending, CommandEnding::Refused);
  }
  EXPECT_FALSE(fs::exists(Record()));
  std::vector<std::string> log;
  EXPECT_FALSE(DownloadFileBuiltin("http://user:S3c/ret@127.0.0.1:1/map.sdz", work_.path() / "m.sdz", log, {},
                                   {1 << 20, "a map"}));
  EXPECT_THAT(Joined(log), Not(HasSubstr("S3c")));
}

// Addresses whose '@' comes after a '/', '?' or '#': curl, a browser and
// the standard read host A, the last '@' host B. "{PATH}" is the mirror's
// folder, "{A}" and "{B}" the two hosts.
struct Ambiguous {
  const char* name;
  std::string written;
  std::string secret;  // what must never be shown, or ""
};
const Ambiguous kAmbiguous[] = {
    {"at_in_query", "http://mapuser:S3cretPW@{A}{PATH}?tok=x@{B}{PATH}", "S3cretPW"},
    {"at_in_query_alone", "http://{A}{PATH}?tok=x@{B}{PATH}", ""},
    {"at_in_path", "http://{A}{PATH}x@{B}{PATH}", ""},
    {"at_in_fragment", "http://{A}{PATH}#x@{B}{PATH}", ""},
    {"slash_in_password", "http://mapuser:S3c/retPW@{B}{PATH}", "S3c/retPW"},
    {"question_mark_in_password", "http://mapuser:S3c?retPW@{B}{PATH}", "S3c?retPW"},
    {"hash_in_password", "http://mapuser:S3c#retPW@{B}{PATH}", "S3c#retPW"},
    {"slash_in_user", "HTTP://map/user@{B}{PATH}", "map/user"},
    {"https_megabyte_password", "https://mapuser:" + std::string(1 << 20, 'p') + "@{A}{PATH}?t=@{B}{PATH}", "ppppp"},
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  return text;
}

template <class Manager>
void WaitIdle(Manager& manager) {
  const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(120));
  while (manager.State() == Running && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Every such address is refused before anything is asked of either host, on
// every way the program fetches (its own list) and for every use: the map
// index, a battle's map, the Downloads page's maps, an engine archive, and
// the rapid repository pr-downloader is pointed at. The refusal says how to
// write the address, and nothing shows the password.
TEST_F(MirrorCredentials, AnAtAfterASlashQuestionMarkOrHashIsRefusedOnEveryRoute) {
  test::TempDir otherSite;
  test::WriteFile(otherSite.path() / "maps" / "Comet_Crater.sd7", test::ArchiveBytes(test::kSevenZipHead, 5000));
  test::WriteFile(otherSite.path() / "maps" / "index.html", "<a href=\"Comet_Crater.sd7\">Comet_Crater.sd7</a>\n");
  test::LoopbackHttpServer a(site_.path(), true);
  test::LoopbackHttpServer b(otherSite.path(), true);
  const std::string hostA = "127.0.0.1:" + std::to_string(a.port());
  const std::string hostB = "127.0.0.1:" + std::to_string(b.port());
  // A pr-downloader that says when it is run.
  const fs::path prd = work_.path() / "prd";
  test::WriteFile(prd, "#!/bin/sh\necho ran >> '" + Record().string() + "'\n");
  ::chmod(prd.c_str(), 0755);
  for (const Ambiguous& spelling : kAmbiguous) {
    SCOPED_TRACE(spelling.name);
    auto address = [&](const std::string& path) {
      return Replaced(Replaced(Replaced(spelling.written, "{PATH}", path), "{A}", hostA), "{B}", hostB);
    };
    for (const Way way : kFetchWays) {
      SCOPED_TRACE(WayName(way));
      const std::string curl = Tool(way, "curl");
      const std::string wget = Tool(way, "wget");
      Settings settings = settings_;
      settings.map_mirror_url = address("/maps/");
      settings.engine_mirror_url = address("/engines/");
      settings.rapid_repo_source = "dovrak";
      settings.rapid_repo_master_url = address("/repos.gz");
      settings.curl_executable = curl;
      settings.wget_executable = wget;
      settings.pr_downloader_executable = prd.string();
      std::vector<std::string> log;
      const std::string refusal = "cannot be used as written: it is unclear which host it names";

      EXPECT_TRUE(ScanMapMirrorIndex(settings.map_mirror_url, curl, wget, log).empty());
      EXPECT_THAT(Joined(log), HasSubstr("the map mirror address " + refusal));
      BattleInfo battle;
      battle.id = 5;
      battle.mapName = "Comet_Crater";
      battle.engineVersion = "7.1";
      std::string reason;
      EXPECT_FALSE(DownloadMapFromMirror(battle, settings, curl, wget, log, {}, &reason));
      EXPECT_THAT(reason, HasSubstr("the map mirror address " + refusal));
      EXPECT_THAT(reason, HasSubstr("write an '@' of the path or query as %40"));
      EngineReleaseFailure failure;
      EXPECT_FALSE(DownloadEngineRelease(battle, settings, curl, wget, "", log, &failure, true));
      EXPECT_THAT(failure.reason, HasSubstr("the engine mirror address " + refusal));
      EXPECT_THAT(RapidMasterForTool(settings).problem, HasSubstr("the rapid repository address " + refusal));

      // The Downloads page's maps and a sync whose game comes through
      // pr-downloader.
      DownloadManager manager;
      std::string message;
      ASSERT_EQ(manager.QueueMapDownloads(settings, {"Comet_Crater.sd7"}, message), Running) << message;
      WaitIdle(manager);
      std::vector<DownloadEvent> events = manager.DrainEvents();
      ASSERT_FALSE(events.empty());
      EXPECT_THAT(events.back().text, HasSubstr("Comet_Crater.sd7: the map mirror address " + refusal));
      battle.mapLocal = battle.engineLocal = true;
      battle.gameName = "TestGame 1.0";
      battle.missingContent = {"game"};
      ASSERT_EQ(manager.QueueMissingContent(battle, settings, message), Running) << message;
      WaitIdle(manager);
      events = manager.DrainEvents();
      ASSERT_FALSE(events.empty());
      EXPECT_THAT(events.back().text, HasSubstr("game TestGame 1.0 failed: the rapid repository address " + refusal));
      for (const DownloadEvent& event : events) log.push_back(event.text);

      EXPECT_EQ(a.Requests(), std::vector<std::string>{});
      EXPECT_EQ(b.Requests(), std::vector<std::string>{});
      EXPECT_FALSE(fs::exists(Record())) << "a tool ran: " << test::ReadFile(Record());
      if (!spelling.secret.empty()) {
        EXPECT_THAT(Joined(log), Not(HasSubstr(spelling.secret)));
      }
    }
  }
}

}  // namespace
