// The window's launch of a battle with a stub engine (a script that reports
// what it was given), and its tracking of the engine process: exit codes,
// signals, one engine at a time, unready on game end, shutdown.
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "lobby/content/start_script.h"
#include "tests/app/lobby_window/battle_room_fixture.h"
#include "tests/support/read_file.h"
#include "tests/support/write_file.h"

using namespace palvestrine;
namespace fs = std::filesystem;

namespace {

class EngineProcessTest : public BattleRoomTest {
 protected:
  EngineProcessTest() {
    window.client.settings.content_paths = {Folder() / "data"};
    window.client.settings.working_directory = Folder() / "work";
    window.client.settings.script_directory = Folder() / "scripts";
    UseEngine("sleep 0.2\nexit 3\n");
  }
  fs::path Folder() const { return home.dir.path(); }
  fs::path EngineLog() const { return Folder() / "work" / "engine.log"; }
  fs::path Script() const { return Folder() / "scripts" / "script-battle-12.txt"; }

  // The configured engine: prints its script argument, then runs `body`.
  void UseEngine(const std::string& body) {
    const fs::path engine = Folder() / "engine" / "spring";
    test::WriteFile(engine, "#!/bin/sh\nprintf 'engine run with %s\\n' \"$1\"\n" + body);
    fs::permissions(engine, fs::perms::owner_all);
    window.client.settings.engine_executable = engine.string();
  }
  // In room 12, ready, with the room's script password.
  void EnterReadyRoom() {
    EnterRoom();
    Battle(12)->scriptPassword = "a1b2c3d4";
    window.actions.ready.Activate();
    ASSERT_TRUE(window.client.room.LocalReady());
  }
  // The battle runs (its host is in game) and its autohost has let the
  // player in: the launch goes on to the engine.
  void Launch() {
    Feed({"CLIENTSTATUS Host 1"});
    window.client.autohost.EndReconnectRequest(true);
    window.actions.launch.Activate();
  }
  // The frames' polls until the engine is no longer tracked.
  bool PollUntilEnded() {
    for (int i = 0; i < 2000 && window.client.engineRun.Pid() > 0; ++i) {
      window.Run([&] { return window.client.PollEngineProcess(); });
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return window.client.engineRun.Pid() == -1;
  }
  size_t EngineRuns() const {
    const std::string log = test::ReadFile(EngineLog());
    size_t runs = 0;
    for (size_t at = log.find("engine run with"); at != std::string::npos; at = log.find("engine run with", at + 1))
      ++runs;
    return runs;
  }
};

}  // namespace

TEST_F(EngineProcessTest, TheLaunchWritesTheScriptStartsTheEngineAndReportsItsExitCode) {
  EnterReadyRoom();
  window.client.settings.unready_on_game_end = true;
  Launch();
  const int pid = window.client.engineRun.Pid();
  ASSERT_GT(pid, 0) << Logged().back();
  EXPECT_TRUE(LoggedLine("launch auth: using script password"));
  EXPECT_EQ(Logged().back(), "launched " + window.client.settings.engine_executable + " to 10.0.0.5:8452 with " +
                                 Script().string() + " data " + (Folder() / "data").string());
  EXPECT_EQ(test::ReadFile(Script()), BattleScriptText("10.0.0.5", 8452, "Bob", "a1b2c3d4"));

  // While it runs a second launch starts nothing and keeps the first tracked.
  Launch();
  EXPECT_EQ(Logged().back(), "launch blocked: the engine is running (pid " + std::to_string(pid) + ")");
  EXPECT_EQ(window.client.engineRun.Pid(), pid);

  const size_t sent = Sent().size();
  ASSERT_TRUE(PollUntilEnded());
  const std::vector<std::string> logged = Logged();
  const std::vector<std::string> tail(logged.end() - 3, logged.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"engine process " + std::to_string(pid) + " exited code 3",
                                            "game ended; setting local state to unready",
                                            "local battle status requested: player wait team=1 ally=1"}));
  EXPECT_FALSE(window.client.room.LocalReady());
  EXPECT_FALSE(window.client.settings.last_ready);
  ASSERT_EQ(Sent().size(), sent + 1);
  EXPECT_EQ(Sent().back(), "MYBATTLESTATUS " + StatusWord(false, false, 0, 0, 0) + " " +
                               std::to_string(ColourToWire(window.client.room.LocalColour())));
  EXPECT_EQ(EngineRuns(), 1u);

  // Once it has ended the next launch goes ahead.
  Launch();
  EXPECT_GT(window.client.engineRun.Pid(), 0);
  ASSERT_TRUE(PollUntilEnded());
  EXPECT_EQ(EngineRuns(), 2u);
}

TEST_F(EngineProcessTest, UnreadyOnGameEndNeedsTheSettingTheRoomAndAReadyPlayer) {
  UseEngine("exit 0\n");
  struct Case {
    const char* what;
    bool setting;
    bool ready;
    bool leaveRoom;
    bool unready;
  };
  const Case cases[] = {
      {"all three", true, true, false, true},
      {"setting off", false, true, false, false},
      {"not ready", true, false, false, false},
      {"the room left while the game ran", true, true, true, false},
  };
  EnterRoom();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window.client.settings.unready_on_game_end = c.setting;
    window.Run([&] { window.client.choices.SetStatus(c.ready, false); });
    Launch();
    ASSERT_GT(window.client.engineRun.Pid(), 0) << Logged().back();
    const int pid = window.client.engineRun.Pid();
    if (c.leaveRoom) window.actions.leave.Activate();
    ASSERT_TRUE(PollUntilEnded());
    EXPECT_EQ(window.client.room.LocalReady(), c.ready && !c.unready);
    const std::vector<std::string> logged = Logged();
    const std::string exited = "engine process " + std::to_string(pid) + " exited code 0";
    if (c.unready) {
      EXPECT_EQ(logged[logged.size() - 3], exited);
    } else {
      EXPECT_EQ(logged.back(), exited);
    }
  }
}

TEST_F(EngineProcessTest, AnEngineEndedBySignalOrLostIsReportedSo) {
  UseEngine("exec sleep 30\n");
  EnterReadyRoom();
  window.client.settings.unready_on_game_end = true;
  Launch();
  int pid = window.client.engineRun.Pid();
  ASSERT_GT(pid, 0);
  window.Run([&] { return window.client.PollEngineProcess(); });
  EXPECT_EQ(window.client.engineRun.Pid(), pid);  // still running: nothing reported
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  ASSERT_TRUE(PollUntilEnded());
  EXPECT_TRUE(LoggedLine("engine process " + std::to_string(pid) + " killed by signal 15 (Terminated)"));
  EXPECT_EQ(Logged().back(), "local battle status requested: player wait team=1 ally=1");

  // Reaped behind the window's back: the id is not followed any further.
  Launch();
  pid = window.client.engineRun.Pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
  window.Run([&] { return window.client.PollEngineProcess(); });
  EXPECT_EQ(window.client.engineRun.Pid(), -1);
  EXPECT_EQ(Logged().back(),
            "engine process tracking ended: waitpid failed for pid " + std::to_string(pid) + ": No child processes");
}

TEST_F(EngineProcessTest, ScriptAndEngineFailuresAreLoggedAndNothingIsTracked) {
  EnterRoom();
  window.client.settings.username = "Bob;IsHost=1";  // the own name in the room stays Bob
  window.client.lobbyState.loginName.clear();
  Launch();
  EXPECT_EQ(Logged().back(),
            "battle launch blocked: the player name holds a character a start script cannot carry "
            "(';', '{', '}', '=' or a control character)");
  EXPECT_FALSE(fs::exists(Script()));

  window.client.settings.username = "Bob";
  window.client.settings.engine_executable.clear();
  // Still listed, so the battle reads as ready, but its file is gone.
  test::EditLocalContent(window.client.localContent, [](LocalContentDatabase& db) {
    for (EngineRecord& engine : db.engines) engine.executable = "/nonexistent/engine/spring";
  });
  Launch();
  EXPECT_EQ(Logged().back(), "no matching engine executable configured/found");
  EXPECT_EQ(window.client.engineRun.Pid(), -1);
  EXPECT_FALSE(fs::exists(EngineLog()));
}

TEST_F(EngineProcessTest, TheFrameReportsTheEndAndShutdownEndsARunningEngine) {
  UseEngine("exit 0\n");
  EnterRoom();
  window.client.lobbyState.connected = false;  // no live socket for the frame's watchdog
  Launch();
  int pid = window.client.engineRun.Pid();
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 2000 && window.client.engineRun.Pid() > 0; ++i) {
    window.Draw(0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(LoggedLine("engine process " + std::to_string(pid) + " exited code 0"));

  UseEngine("exec sleep 30\n");
  Launch();
  pid = window.client.engineRun.Pid();
  ASSERT_GT(pid, 0);
  window.Deinit();
  const std::vector<std::string> logged = Logged();
  EXPECT_EQ(logged[logged.size() - 2], "ending engine process " + std::to_string(pid) + " as the lobby shuts down");
  EXPECT_EQ(logged.back(), "engine process " + std::to_string(pid) + " killed by signal 15 (Terminated)");
  errno = 0;
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);  // reaped: nothing of it is left
  EXPECT_EQ(errno, ECHILD);
}
