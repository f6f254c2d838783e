// The lobby window's life cycle without a server: start-up from stored
// settings, the per-frame title, the scan before the connection, scans that
// fail, and links.
#include <sys/stat.h>

#include <chrono>
#include <exception>
#include <future>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/lobby_view/palvestrine_view.h"
#include "lobby/session/line_masking.h"
#include "tests/app/lobby_window/lobby_window_fixture.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/read_file.h"
#include "tests/support/room_lines.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

using namespace palvestrine;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The scan launchers here hand back futures that are already finished, so the next poll or frame
// takes the result, and a test can fix the order of events without waiting on a thread.
class WindowCommands : public LobbyWindowTest {
 protected:
  WindowCommands() {
    // Nothing here may reach beyond this machine.
    window.client.settings.server_host = "127.0.0.1";
    window.client.settings.server_port = test::UnusedLoopbackPort();
  }
  // Scans that are over at once: an empty database, or an exception.
  static LocalContentScanTask::Launcher EmptyScan() {
    return [](Settings) {
      // The promise dies when the launcher returns. The value must be set before that, or the
      // future would report a broken promise instead of an empty database.
      std::promise<LocalContentDatabase> done;
      done.set_value({});
      return done.get_future();
    };
  }
  static LocalContentScanTask::Launcher ThrowingScan(const char* what) {
    // Only the pointer is captured, so the text must outlive the launcher; the caller passes a
    // literal. The exception is stored in the future and surfaces when the result is taken, not at
    // the launch.
    return [what](Settings) {
      std::promise<LocalContentDatabase> done;
      done.set_exception(std::make_exception_ptr(std::runtime_error(what)));
      return done.get_future();
    };
  }
};

}  // namespace

// Each case saves a path, starts a fresh window on those settings, and compares the path in
// memory, the path on disk and the first log line. A name ending in .exe does not help a file that
// lacks the execute bit.
TEST_F(WindowCommands, TheEngineCheckAtStartKeepsAnExecutableWhateverItsName) {
  const auto dir = home.dir.path() / "engines";
  test::WriteFile(dir / "spring", "#!/bin/sh\n");
  test::WriteFile(dir / "recoil.exe", "MZ");
  test::WriteFile(dir / "run.sh", "#!/bin/sh\n");
  chmod((dir / "spring").c_str(), 0755);
  chmod((dir / "run.sh").c_str(), 0644);
  // A directory normally carries execute bits too, so a check of the permission alone would keep
  // this path.
  std::filesystem::create_directories(dir / "folder");
  struct Case {
    std::string path;
    bool kept;
  };
  for (const Case& c : {Case{(dir / "spring").string(), true}, Case{(dir / "recoil.exe").string(), false},
                        Case{(dir / "run.sh").string(), false}, Case{(dir / "folder").string(), false},
                        Case{(dir / "missing").string(), false}}) {
    Settings stored;
    stored.engine_executable = c.path;
    stored.username = "";
    ASSERT_TRUE(SaveSettings(stored));
    PalvestrineWindow w;
    WireLikeProgram(w, core);
    ASSERT_TRUE(w.Init());
    EXPECT_EQ(w.client.settings.engine_executable, c.kept ? c.path : "") << c.path;
    // The file is rewritten only when the path was dropped.
    EXPECT_EQ(LoadSettings().engine_executable, c.kept ? c.path : "") << c.path;
    // The clearing must be the first thing Init logs. The emptiness test comes first because a
    // kept path need not leave any line to index.
    const bool logged =
        !w.client.lobbyState.protocolLog.empty() &&
        w.client.lobbyState.protocolLog[0].text == "stored engine executable is not an executable file; clearing it";
    EXPECT_EQ(logged, !c.kept) << c.path;
    w.Deinit();
  }
}

TEST_F(WindowCommands, InitTakesTheStoredSettingsAndConnectsWithStoredCredentials) {
  test::FakeLobbyServer server;
  server.SendLine("TASSERVER 0.38 * 8201 0");
  Settings stored;
  stored.server_host = "127.0.0.1";
  stored.server_port = server.port();
  stored.username = "bob";
  SetPassword(stored, "hunter2");
  stored.lobby_top_buttons = {"Login", "", "Chat"};
  stored.last_ready = true;
  ASSERT_TRUE(SaveSettings(stored));

  PalvestrineWindow w;
  WireLikeProgram(w, core);
  ASSERT_TRUE(w.Init());
  // The blank caption survives the join, giving two separators in a row; it is
  // SplitTopButtonLabels that drops blanks.
  EXPECT_EQ(w.topButtonsText, "Login, , Chat");
  EXPECT_TRUE(w.client.room.LocalReady());
  EXPECT_EQ(w.minWidth, 860.0);
  EXPECT_EQ(w.minHeight, 560.0);
  EXPECT_EQ(w.title,
            "Marvolund: connect, login, scan local content, inspect "
            "battles, join/launch when synced.");
  // The server has sent its greeting but no ACCEPTED, so the login that Init began stays pending.
  EXPECT_TRUE(w.client.account.LoginPending());
  // The view is the only child, over the whole client area, not movable or
  // resizable.
  ASSERT_NE(w.view, nullptr);
  EXPECT_EQ(w.FindChild(0), w.view);
  EXPECT_EQ(w.children.size(), 1u);
  EXPECT_EQ(w.view->id, 52000);
  EXPECT_EQ(std::vector<double>({w.view->sx1, w.view->sy1, w.view->sx2, w.view->sy2}),
            std::vector<double>({0.0, 0.0, 1.0, 1.0}));
  EXPECT_FALSE(w.view->transformMovable || w.view->transformResizable);
  std::vector<std::string> logged;
  for (const auto& m : w.client.lobbyState.protocolLog) logged.emplace_back(m.text);
  // The whole log is compared, so the order counts: the scan and the map index are asked for
  // before the connection, and an extra line at start-up fails the test.
  EXPECT_EQ(logged, (std::vector<std::string>{"local scan queued", "map mirror refresh queued",
                                              "downloads: fetching Pellum map index", "auto connecting as bob"}));
  EXPECT_EQ(w.client.contentDownloads.StatusText(), "map mirror refresh queued");
  EXPECT_TRUE(server.WaitForConnections(1));
  // Nothing has drawn or polled since Init, so the scan's result has not been taken and it still
  // counts as running.
  EXPECT_TRUE(w.client.localContent.ScanRunning());
  w.Deinit();
  EXPECT_FALSE(w.client.localContent.ScanRunning()) << "Deinit waits for the scan and drops it";
  EXPECT_EQ(w.view, nullptr);
  EXPECT_TRUE(w.children.empty());
}

TEST_F(WindowCommands, DrawSetsTheStatusTitleAtMostTwiceASecond) {
  window.Draw(0, 0);
  EXPECT_EQ(window.title, "disconnected | battles 0 | engines 0 maps 0 games 0");
  window.client.lobbyState.battles.resize(2);
  test::EditLocalContent(window.client.localContent, [](LocalContentDatabase& db) {
    db.maps.resize(3);
    db.engines.resize(1);
  });
  // The title waits for strictly more than half a second: at 0.5 s it still shows 0 battles
  // although two are listed, and at 0.51 s it catches up.
  now += 0.5;
  window.Draw(0, 0);
  EXPECT_EQ(window.title, "disconnected | battles 0 | engines 0 maps 0 games 0") << "not after exactly 0.5 s";
  now += 0.01;
  window.Draw(0, 0);
  EXPECT_EQ(window.title, "disconnected | battles 2 | engines 1 maps 3 games 0");
}

TEST_F(WindowCommands, DrawTakesTheScanBeforeItPumpsTheConnection) {
  window.client.localContent.SetScanLauncher(EmptyScan());
  window.actions.scanLocal.Activate();
  window.client.lobbyState.connected = true;  // the connection's own flag is down: the watchdog notices
  window.Draw(0, 0);
  const std::vector<std::string> logged = Logged();
  // The first line is from queuing the scan. Were the connection pumped first, the two lines after
  // it would come the other way round.
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[1], "local scan: engines=0 maps=0 games=0");
  EXPECT_EQ(logged[2], "DISCONNECTED socket watchdog noticed closed connection");
}

// A scan can fail in two ways: the launcher throws and there is no future to poll, or the future
// delivers an exception. Neither may leave the scan marked as running or replace the database.
TEST_F(WindowCommands, AScanThatFailsIsReportedAndTheNextOneRuns) {
  test::EditLocalContent(window.client.localContent, [](LocalContentDatabase& db) { db.maps.resize(2); });
  // The return type is spelled out because a lambda that only throws would be deduced to return
  // void, which does not fit a launcher.
  window.client.localContent.SetScanLauncher([](Settings) -> std::future<LocalContentDatabase> {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no thread");
  });
  window.actions.scanLocal.Activate();
  EXPECT_THAT(Logged().back(), HasSubstr("local scan could not start: no thread"));
  EXPECT_FALSE(window.client.localContent.ScanRunning());

  window.client.localContent.SetScanLauncher(ThrowingScan("disk gone"));
  window.actions.scanLocal.Activate();
  window.actions.scanLocal.Activate();  // a follow-up is still made after a failure
  // The failing scan already holds its future, so changing the launcher now affects only the
  // follow-up.
  window.client.localContent.SetScanLauncher(EmptyScan());
  // This one poll reports the failure and starts the follow-up, whose empty result waits for the
  // next poll. That is why the two maps are still there just below and gone at the end.
  window.Run([&] { window.client.localContent.PollScan(); });
  EXPECT_EQ(window.client.localContent.Database().maps.size(), 2u) << "the last good database stays";
  const std::vector<std::string> logged = Logged();
  ASSERT_GE(logged.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(logged.end() - 4, logged.end()),
            (std::vector<std::string>{"local scan already queued", "local scan failed: disk gone",
                                      "local scan follow-up queued", "local scan queued"}));
  window.Run([&] { window.client.localContent.PollScan(); });
  EXPECT_EQ(Logged().back(), "local scan: engines=0 maps=0 games=0");
  EXPECT_TRUE(window.client.localContent.Database().maps.empty());
}

TEST(JoinWithComma, Entries) {
  // A separator depends on an entry's position, not on whether text came before it, so an empty
  // first entry still gives a leading comma.
  EXPECT_EQ(JoinWithComma({}), "");
  EXPECT_EQ(JoinWithComma({"a"}), "a");
  EXPECT_EQ(JoinWithComma({"", "b", "c"}), ", b, c");
}

// Carriage return and line feed each separate, so a CRLF pair leaves a blank caption that is
// dropped. Spaces are trimmed at the ends of a caption but kept inside it.
TEST(SplitTopButtonLabels, SplitsAtEverySeparatorAndDropsBlankCaptions) {
  const struct {
    const char* text;
    std::vector<std::string> labels;
  } cases[] = {
      {"", {}},
      {" , ;\r\n ", {}},
      {"Login, Log", {"Login", "Log"}},
      {"Chat;Battles\nRoom\r\nSync", {"Chat", "Battles", "Room", "Sync"}},
      {"  Two words  ,,Sync", {"Two words", "Sync"}},
  };
  for (const auto& c : cases) EXPECT_EQ(palvestrine::SplitTopButtonLabels(c.text), c.labels) << c.text;
}

TEST_F(WindowCommands, ALinkIsReportedOpenedOnlyWhenTheDesktopsOpenerOpenedIt) {
  struct Case {
    const char* name;
    // The opener on PATH; none when empty.
    std::string opener;
    bool opened;
    std::string notice;
  };
  // Characters a shell would act on reach the opener as they are.
  const std::string url = "https://example.com/page?x=1&y=$(id);z";
  const std::vector<Case> cases = {
      {"no opener installed", "", false, "no browser was found (xdg-open is not installed): " + url},
      {"an opener that finds no browser", "exit 3", false, "no browser was found: " + url},
      {"an opener that fails", "exit 4", false, "the browser could not be started (xdg-open exit 4): " + url},
      {"an opener that opens it", "exit 0", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir bin;
    const std::string args = (bin.path() / "args").string();
    if (!c.opener.empty()) {
      // The script records its argument count and first argument before it exits, so the failing
      // openers leave a record as well.
      test::WriteFile(bin.path() / "xdg-open",
                      "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + args + "'\n" + c.opener + "\n");
      ASSERT_EQ(::chmod((bin.path() / "xdg-open").c_str(), 0755), 0);
    }
    test::ScopedEnv env;
    // PATH is replaced, not extended, so an opener installed on the machine cannot answer. The
    // relative entry stands first, and the opener must still be found in the directory after it.
    env.Set("PATH", "relative:" + bin.path().string());
    // The cases share one window and one URL, so lines and notes left from an earlier case would
    // spoil the checks and the count of one note.
    window.client.lobbyState.protocolLog.clear();
    core.ostrel().ClearNotifications();
    window.RequestOpenLink(url);
    window.ConfirmModalDialog();
    // The outcome depends on the opener's exit status, so nothing is checked until it has ended.
    ASSERT_TRUE(PumpUntil(window, [&] { return !window.LinkOpenersRunning(); }));
    EXPECT_EQ(LoggedLine("opened URL " + url), c.opened);
    if (c.notice.empty()) {
      EXPECT_TRUE(Notes().empty());
    } else {
      ASSERT_EQ(Notes().size(), 1u);
      EXPECT_EQ(Notes()[0].title, "Link not opened");
      EXPECT_EQ(Notes()[0].text, c.notice);
      // The log names the URL first, so the notice's tail, the URL and the two characters of ": "
      // before it, is cut off. "no browser was found: " plus the URL leaves "no browser was
      // found".
      EXPECT_TRUE(
          LoggedLine("failed to open URL " + url + ": " + c.notice.substr(0, c.notice.size() - url.size() - 2)));
    }
    // The address reached the opener as one argument.
    if (!c.opener.empty()) {
      // A count of 1 shows that the URL was not split, and the equal text shows that "$(id)" was
      // not expanded.
      EXPECT_EQ(test::ReadFile(args), "1\n" + url + "\n");
    }
  }
}
