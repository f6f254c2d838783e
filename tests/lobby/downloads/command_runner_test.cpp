// Running the download tools: argument vectors, environments for the child
// only, both output streams, exit codes, time limits and shutdown.
#include "lobby/downloads/command_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "lobby/downloads/download_text.h"
#include "lobby/downloads/stop_flag.h"
#include "lobby/downloads/tool_transfer.h"
#include "tests/support/process_gone.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"
#include "tests/support/write_file.h"

using namespace palvestrine;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class CommandRunner : public ::testing::Test {
 protected:
  // An executable shell script in the temp folder.
  std::string Script(const std::string& name, const std::string& body) {
    const auto path = temp_.path() / name;
    test::WriteFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path.string();
  }
  test::TempDir temp_;
};

TEST(CommandLine, JoinQuotesOnlyWhatNeedsIt) {
  struct Row {
    std::vector<std::string> args;
    std::string line;
  } rows[] = {
      {{"C:\\Spring\\engine", "-oC:\\x", "https://a.example/x-1.0.7z"},
       "C:\\Spring\\engine -oC:\\x https://a.example/x-1.0.7z"},
      {{"a b", "q\"t", "~", "x?", "(", "&", "\xC3\xA9"}, "\"a b\" \"q\\\"t\" \"~\" \"x?\" \"(\" \"&\" \"\xC3\xA9\""},
      {{"a", "", "b"}, "a \"\" b"},
      {{"dir with\\"}, "\"dir with\\\""},
      {{}, ""},
  };
  for (const Row& row : rows) EXPECT_EQ(JoinCommandLine(row.args), row.line);
}

TEST(CommandLine, SplitAssignmentsAndUrlEncode) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(SplitEnvironmentAssignments({"A=1=2", "=X", "X", "", "X=", "A=3"}),
            (Pairs{{"A", "1=2"}, {"X", ""}, {"A", "3"}}));
  EXPECT_EQ(UrlEncode("aZ09-._~"), "aZ09-._~");
  EXPECT_EQ(UrlEncode("a b/c%d+e"), "a%20b%2Fc%25d%2Be");
  EXPECT_EQ(UrlEncode("\xC3\xA9"), "%C3%A9");
}

TEST(CommandLine, TextHelpers) {
  struct Percent {
    const char* text;
    int expected;
  } percents[] = {{"", -1},
                  {"%", -1},
                  {"ready %", -1},
                  {".%", -1},
                  {"0%", 0},
                  {"1.2.3%", 1},
                  {"50% of 80%", 50},
                  {"abc 7%", 7},
                  {"99999999999%", 100},
                  {"engine download 105.1: 45.5%", 45},
                  {"x: 120%", 100}};
  for (const Percent& p : percents) EXPECT_EQ(ParseProgressPercent(p.text), p.expected) << p.text;
  EXPECT_EQ(StripControlCharacters(" \t a\x01\x1b[0m b\x7f\xC3\xA9 \r\n"), "a[0m b\x7f\xC3\xA9");
  EXPECT_EQ(StripControlCharacters("\t\t"), "");
  std::vector<std::string> list;
  for (const char* text : {"a", "", "b", "a", "A"}) AppendUnique(list, text);
  EXPECT_THAT(list, ElementsAre("a", "b", "A"));
  // A hidden file is never content; a name must leave room for staging's
  // additions within a file system's 255 bytes.
  for (const std::string& bad :
       std::vector<std::string>{"", ".", "..", "-rf", "a/b", "a\\b", "a\nb", "a\x7f", ".hidden", std::string(201, 'n')})
    EXPECT_FALSE(IsSafeDownloadName(bad)) << bad;
  for (const std::string& good :
       std::vector<std::string>{"Lake Isle v4a.sd7", "a-b.sdz", "x..y", std::string(200, 'n')})
    EXPECT_TRUE(IsSafeDownloadName(good)) << good;
}

// The progress of one item of a download text; a fraction is read whole
// ("45.5%" is 45, not the 5 right before the sign).
TEST(CommandLine, PercentAfterPrefix) {
  struct Case {
    const char* text;
    const char* prefix;
    int expected;
  } cases[] = {{"map download foo.sd7: 45%", "map download ", 45},
               {"engine download 105.1: failed", "engine download ", -1},
               {"game download x: 120%", "game download ", 100},
               {"x 12% game download y", "game download ", 12},
               {"game download %", "game download ", -1},
               {"map download foo: 45%", "game download ", -1},
               {"engine download 105.1: 45.5%", "engine download ", 45},
               {"game download G: [Progress] 7% 1/14", "game download ", 7},
               {"Map Download foo: 45%", "map download ", -1},
               {"33%", "", 33},
               {"", "", -1}};
  for (const Case& c : cases)
    EXPECT_EQ(PercentAfterPrefix(c.text, c.prefix), c.expected) << c.text << " | " << c.prefix;
}

// The bytes a pr-downloader progress line counts, from the last such line.
TEST(CommandLine, ProgressLineBytes) {
  const struct {
    const char* text;
    uint64_t expected;
  } cases[] = {{"[Progress]  45% [=====     ] 1234567/2345678", 1234567},
               {"[Progress] 1% [=] 10/100\r[Progress] 2% [=] 20/100\r", 20},
               {"[Progress] 7% 1/14\nother 99/100", 1},
               {"no progress 5/10", 0},
               {"[Progress] 3%", 0},
               {"[Progress] /100", 0},
               {"[Progress] 99999999999999999999/1", 0},
               {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(ProgressLineBytes(c.text), c.expected) << c.text;
}

TEST_F(CommandRunner, ArgumentsReachTheChildUnchanged) {
  const std::string echo = Script("args.sh", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
  const std::vector<std::string> args = {echo, "$(touch pwned)", "it's \"quoted\"", "two  spaces", "", "-x;ls", "`id`"};
  const CommandResult result = RunCommandCapture(args, {});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "[$(touch pwned)]\n[it's \"quoted\"]\n[two  spaces]\n[]\n[-x;ls]\n[`id`]\n");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(CommandRunner, ExitCodesErrorOutputAndEnvironment) {
  ::setenv("MARVOLUND_KEEP", "mine", 1);
  ::setenv("MARVOLUND_DROP", "gone", 1);
  const std::string script =
      Script("env.sh", "echo \"out $MARVOLUND_NEW ${MARVOLUND_DROP-unset} $MARVOLUND_KEEP\"; echo oops >&2; exit 7\n");
  const CommandResult result = RunCommandCapture({script}, {"MARVOLUND_NEW=a=b", "MARVOLUND_DROP="});
  EXPECT_EQ(result.status, 7);
  EXPECT_EQ(result.output, "out a=b unset mine\n");
  EXPECT_EQ(result.errorOutput, "oops\n");
  // Our own environment never changed.
  EXPECT_EQ(std::getenv("MARVOLUND_NEW"), nullptr);
  EXPECT_STREQ(std::getenv("MARVOLUND_DROP"), "gone");

  EXPECT_EQ(RunCommandCapture({}, {}).output, "empty command");
  EXPECT_EQ(RunCommandCapture({}, {}).status, -1);
  const CommandResult missing = RunCommandCapture({(temp_.path() / "nope").string()}, {});
  EXPECT_EQ(missing.status, -1);
  EXPECT_EQ(missing.ending, CommandEnding::NotStarted);
  EXPECT_THAT(missing.output, HasSubstr("cannot start"));
  const CommandResult killed = RunCommandCapture({Script("kill.sh", "kill -KILL $$\n")}, {});
  EXPECT_EQ(killed.status, -1);
  EXPECT_EQ(killed.ending, CommandEnding::Signalled);
  EXPECT_THAT(killed.errorOutput, HasSubstr("killed by signal"));
}

// How a run ended is said from its typed ending, one row for each: a tool
// ended by a signal, lost or never started says so, never "exit -1".
TEST_F(CommandRunner, EachEndingIsSaidInItsOwnWords) {
  // What the process layer reads of real runs.
  const struct {
    std::vector<std::string> command;
    double seconds;
    CommandEnding ending;
    std::string said;
  } runs[] = {
      {{Script("three.sh", "exit 3\n")}, 60, CommandEnding::Exited, "exited with status 3"},
      {{(temp_.path() / "nope").string()},
       60,
       CommandEnding::NotStarted,
       "could not be started: No such file or directory"},
      {{}, 60, CommandEnding::NotStarted, "could not be started: empty command"},
      {{Script("killed.sh", "kill -KILL $$\n")}, 60, CommandEnding::Signalled, "was killed by signal: Killed"},
      {{Script("hung.sh", "exec sleep 600\n")}, 1, CommandEnding::TimedOut, "timed out after 1 seconds"},
  };
  for (const auto& run : runs) {
    const CommandResult result = RunCommandCapture(run.command, {}, run.seconds);
    EXPECT_EQ(result.ending, run.ending) << run.said;
    EXPECT_EQ(EndingText(result), run.said);
    if (run.ending != CommandEnding::Exited) {
      EXPECT_EQ(FailedCommandLine(result), "sync command failed: " + run.said);
    }
  }
  // The rest as the runner and the fetch rules record them; a lost child
  // cannot be made on purpose.
  const struct {
    CommandEnding ending;
    std::string note, said;
  } recorded[] = {
      {CommandEnding::Lost, "could no longer be waited for: No child processes",
       "could no longer be waited for: No child processes"},
      {CommandEnding::Stalled, "stalled: no data for 60 s", "stalled: no data for 60 s"},
      {CommandEnding::TooSlow, "too slow: less than 1 KiB/s for 60 s", "too slow: less than 1 KiB/s for 60 s"},
      {CommandEnding::TooLarge, "stopped: more than 1.0 GiB", "was stopped: more than 1.0 GiB"},
      {CommandEnding::Stopped, "cancelled", "was cancelled"},
      {CommandEnding::Refused, "only http and https addresses are fetched",
       "was refused: only http and https addresses are fetched"},
  };
  for (const auto& row : recorded) {
    CommandResult result;
    result.ending = row.ending;
    result.note = row.note;
    EXPECT_EQ(EndingText(result), row.said);
  }
  EXPECT_EQ(FailedCommandLine(RunCommandCapture({Script("two.sh", "exit 2\n")}, {})),
            "sync command failed with exit 2");
}

// The tools' environment, as /proc shows it, never holds a credential.
TEST_F(CommandRunner, ToolsGetNoCredentials) {
  test::ScopedEnv env;
  env.Set("PALVESTRINE_PASSWORD", "hunter2");
  const std::string script = Script("environ.sh", "tr '\\000' '\\n' < /proc/$$/environ\n");
  const CommandResult result = RunCommandCapture({script}, {"PRD_RAPID_REPO_MASTER=http://x/repos.gz"});
  EXPECT_EQ(result.status, 0);
  EXPECT_THAT(result.output, HasSubstr("PRD_RAPID_REPO_MASTER=http://x/repos.gz\n"));
  EXPECT_THAT(result.output, ::testing::Not(HasSubstr("PALVESTRINE_PASSWORD")));
  EXPECT_THAT(result.output, ::testing::Not(HasSubstr("hunter2")));
}

// A transfer whose output (or watched file) stops moving ends as stalled;
// one that keeps moving runs on.
TEST_F(CommandRunner, AStalledTransferEnds) {
  const std::string silent = Script("silent.sh", "echo begun\nexec sleep 60\n");
  const auto start = std::chrono::steady_clock::now();
  const CommandResult stalled = RunCommandCapture({silent}, {}, 60, StallWatch{1, ""});
  EXPECT_EQ(stalled.status, -1);
  EXPECT_EQ(stalled.ending, CommandEnding::Stalled);
  EXPECT_EQ(stalled.note, "stalled: no data for 1 s");
  EXPECT_THAT(stalled.errorOutput, HasSubstr("stalled: no data for 1 s"));
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            test_time::ScaledSeconds(30.0));

  // The window a moving file must not be taken as stalled in: a busy
  // machine may hold the writer past its 0.4 s pauses.
  const std::string file = (temp_.path() / "grows").string();
  const std::string growing =
      Script("grows.sh", "for i in 1 2 3 4 5 6; do echo x >> '" + file + "'; sleep 0.4; done\n");
  const CommandResult moving =
      RunCommandCapture({growing}, {}, test_time::ScaledSeconds(60), StallWatch{test_time::ScaledSeconds(2), file});
  EXPECT_EQ(moving.status, 0) << moving.errorOutput;
}

// A tool that keeps redrawing its progress bar while its counted bytes
// trickle in ends as too slow, as a curl or built-in transfer would; one whose
// bytes move at speed runs to its end.
TEST_F(CommandRunner, ProgressLinesUnderTheSpeedFloorEndTheTool) {
  const std::string trickle = Script("trickle.sh",
                                     "i=1; while :; do printf '[Progress] 1%% [=] %d/9999999\\r' $((i*10)); "
                                     "i=$((i+1)); sleep 0.1; done\n");
  std::vector<std::string> log;
  const auto start = std::chrono::steady_clock::now();
  CommandResult slow;
  EXPECT_FALSE(RunSyncCommand({trickle}, log, {}, test_time::ScaledSeconds(60), StallWatch{1, "", true}, &slow));
  EXPECT_EQ(slow.ending, CommandEnding::TooSlow);
  EXPECT_LT(std::chrono::steady_clock::now() - start, test_time::Scaled(std::chrono::seconds(30)));
  std::string said;
  for (const std::string& line : log) said += line + "\n";
  EXPECT_THAT(said, HasSubstr("too slow: less than 1 KiB/s for 1 s"));

  const std::string fast = Script("fast.sh",
                                  "i=1; while [ $i -le 60 ]; do printf '[Progress] %d%% [=] %d/99999999\\r' $i "
                                  "$((i*100000)); i=$((i+1)); sleep 0.1; done\necho\n");
  // It runs twice the window, so the floor is judged; a busy machine may
  // hold the shell between its lines for over a second, so the window is 3 s.
  log.clear();
  EXPECT_TRUE(
      RunSyncCommand({fast}, log, {}, test_time::ScaledSeconds(60), StallWatch{test_time::ScaledSeconds(3), "", true}))
      << ::testing::PrintToString(log);
}

// A busy machine may spend a short limit before the script has said a word:
// the limit doubles until what it said is there to be kept. The time it
// takes is a hang guard (the script would never end by itself).
TEST_F(CommandRunner, TimeLimitEndsAChildThatIgnoresSigterm) {
  const std::string stubborn = Script("stubborn.sh", "trap '' TERM\necho started\nwhile :; do sleep 0.1; done\n");
  CommandResult result;
  for (double limit = 0.5; result.output.empty() && limit <= 32; limit *= 2) {
    const auto start = std::chrono::steady_clock::now();
    result = RunCommandCapture({stubborn}, {}, limit);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.status, -1);
    EXPECT_EQ(result.ending, CommandEnding::TimedOut);
    EXPECT_THAT(result.errorOutput, HasSubstr("timed out"));
    EXPECT_LT(seconds, limit + test_time::ScaledSeconds(60.0));
  }
  EXPECT_EQ(result.output, "started\n");
}

// Shutting down and the player's cancel both end a running tool, each
// saying so. The flag is raised once the tool runs (a flag raised before
// stops it from starting at all); how long it then takes is a hang guard.
TEST_F(CommandRunner, StopFlagEndsARunningTool) {
  const std::string running = (temp_.path() / "running").string();
  const std::string stubborn =
      Script("stubborn.sh", "trap '' TERM\ntouch '" + running + "'\nwhile :; do sleep 0.1; done\n");
  for (const bool cancel : {false, true}) {
    std::filesystem::remove(running);
    std::atomic<bool> stop{false};
    std::atomic<bool> cancelled{false};
    CommandResult result;
    std::thread worker([&] {
      ScopedStopFlag flag(&stop, &cancelled);
      result = RunCommandCapture({stubborn}, {}, 3600);
    });
    const auto started = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(60));
    while (!std::filesystem::exists(running) && std::chrono::steady_clock::now() < started)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(running)) << "the tool never ran";
    const auto start = std::chrono::steady_clock::now();
    (cancel ? cancelled : stop) = true;
    worker.join();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              test_time::ScaledSeconds(60.0));
    EXPECT_EQ(result.status, -1);
    EXPECT_EQ(result.ending, CommandEnding::Stopped);
    EXPECT_THAT(result.errorOutput, HasSubstr(cancel ? ": cancelled" : "shutting down"));
  }
}

TEST_F(CommandRunner, WhatAToolStartedEndsWithIt) {
  const std::string pidFile = (temp_.path() / "child.pid").string();
  // A tool that starts a child ignoring SIGTERM, and ignores it itself; and
  // one that leaves such a child behind when it exits.
  const std::string child = "sh -c 'trap \"\" TERM; while :; do sleep 0.1; done' &\necho $! > " + pidFile + "\n";
  struct Row {
    std::string name, body;
    double limit;
    int status;
  } rows[] = {
      {"stubborn.sh", child + "trap '' TERM\nwhile :; do sleep 0.1; done\n", 0.5, -1},
      {"leaves.sh", child + "exit 0\n", 60, 0},
  };
  for (const Row& row : rows) {
    const std::string tool = Script(row.name, row.body);
    // A busy machine may spend a short limit before the tool has started its
    // child: the limit doubles until the child was started.
    CommandResult result;
    for (double limit = row.limit; limit <= 64; limit *= 2) {
      std::filesystem::remove(pidFile);
      result = RunCommandCapture({tool}, {}, limit);
      if (!test::ReadFile(pidFile).empty()) break;
    }
    EXPECT_EQ(result.status, row.status) << row.name << result.errorOutput;
    const pid_t pid = static_cast<pid_t>(std::atoi(test::ReadFile(pidFile).c_str()));
    ASSERT_GT(pid, 0) << row.name;
    EXPECT_TRUE(test::ProcessGoneWithin(pid, test_time::ScaledSeconds(10))) << row.name;
  }
}

TEST_F(CommandRunner, NoToolStartsOnceTheProgramIsClosing) {
  const std::string marker = (temp_.path() / "ran").string();
  std::atomic<bool> stop{true};
  ScopedStopFlag flag(&stop);
  const CommandResult result = RunCommandCapture({Script("touch.sh", "touch " + marker + "\n")}, {});
  EXPECT_EQ(result.status, -1);
  EXPECT_THAT(result.output, HasSubstr("shutting down"));
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(CommandRunner, SizeCapsEndAToolWithTheirReason) {
  const std::string endless = Script("endless.sh", "while :; do printf '0123456789abcdef'; done\n");
  CommandRun run;
  run.arguments = {endless};
  run.maxBytes = 1 << 20;
  run.sizeCapText = "more than 1 MiB, the most allowed for a test";
  CommandResult result = RunCommand(run);
  EXPECT_EQ(result.ending, CommandEnding::TooLarge);
  EXPECT_EQ(result.status, -1);
  EXPECT_LE(result.output.size(), (1u << 20) + 1);
  EXPECT_THAT(result.errorOutput, HasSubstr("stopped: more than 1 MiB, the most allowed for a test"));
  // A file the tool writes.
  const std::string file = (temp_.path() / "out").string();
  run.arguments = {Script("writes.sh", "while :; do printf '0123456789abcdef'; done > " + file + "\n")};
  run.watchFile = file;
  result = RunCommand(run);
  EXPECT_EQ(result.ending, CommandEnding::TooLarge);
  EXPECT_THAT(result.errorOutput, HasSubstr("stopped: more than 1 MiB"));
}

TEST_F(CommandRunner, SyncCommandLogsBothStreamsWithinBounds) {
  std::vector<std::string> log;
  const std::string many = Script("many.sh",
                                  "i=1; while [ $i -le 100 ]; do echo line$i; i=$((i+1)); done\n"
                                  "echo never >&2\n");
  EXPECT_TRUE(RunSyncCommand({many, "a b"}, log, {"PRD_RAPID_REPO_MASTER=http://127.0.0.1/repos.gz"}));
  ASSERT_EQ(log.size(), 82u);
  EXPECT_EQ(log.front(), "sync running: set PRD_RAPID_REPO_MASTER=http://127.0.0.1/repos.gz && " + many + " \"a b\"");
  EXPECT_EQ(log[1], "sync: line1");
  EXPECT_EQ(log[80], "sync: line80");
  EXPECT_EQ(log.back(), "sync command complete");

  log.clear();
  const std::string mixed = Script("mixed.sh",
                                   "echo; echo out; printf '%0300d\\n' 0; echo err >&2\n"
                                   "printf '10%%\\r50%%\\r100%%\\n' >&2; exit 2\n");
  EXPECT_FALSE(RunSyncCommand({mixed}, log));
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[1], "sync: out");
  EXPECT_EQ(log[2], "sync: " + std::string(180, '0'));
  EXPECT_EQ(log[3], "sync: err");
  EXPECT_EQ(log[4], "sync: 100%");
  EXPECT_EQ(log[5], "sync command failed with exit 2");

  log.clear();
  // The credential runs to the last '@' (one of the path is written %40).
  EXPECT_TRUE(RunSyncCommand({"/bin/true", "https://me:p/w@mirror.example/a%40b.sd7"}, log,
                             {"PRD_RAPID_REPO_MASTER=https://me:p@w@repo.example/repos.gz"}));
  EXPECT_EQ(log.front(),
            "sync running: set PRD_RAPID_REPO_MASTER=https://repo.example/repos.gz && /bin/true "
            "https://mirror.example/a%40b.sd7");

  log.clear();
  EXPECT_FALSE(RunSyncCommand({}, log));
  EXPECT_THAT(log, ElementsAre("sync running: ", "sync: empty command",
                               "sync command failed: could not be started: empty command"));
}

}  // namespace
