#include "platform/child_process.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/write_confinement.h"
#include "tests/support/process_gone.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"
#include "tests/support/write_file.h"

using platform::ChildOptions;
using platform::ChildProcess;
using platform::ChildState;
namespace fs = std::filesystem;

namespace {

// A small program made for the test: a shell script with its own shebang.
fs::path MakeScript(const fs::path& dir, const std::string& name, const std::string& body) {
  const fs::path file = dir / name;
  test::WriteFile(file, "#!/bin/sh\n" + body);
  fs::permissions(file, fs::perms::owner_all);
  return file;
}

ChildOptions Options(const fs::path& program, std::vector<std::string> arguments = {}, bool endWithParent = false) {
  ChildOptions options;
  options.endWithParent = endWithParent;
  options.program = program.string();
  options.arguments = {program.string()};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  options.environment = {"PATH=/usr/bin:/bin"};
  return options;
}

std::string OutputOf(ChildProcess& child) {
  std::string text;
  EXPECT_TRUE(child.WaitFor(test_time::ScaledSeconds(20)));
  text += child.ReadOutput();
  return text;
}

}  // namespace

TEST(ChildProcess, ReportsTheExitCodeOnlyOnceTheChildHasEnded) {
  test::TempDir dir;
  const fs::path stub = MakeScript(dir.path(), "stub", "sleep 0.3\nexit 3\n");
  // Started plainly, and as a tool behind its guard, which ends as the tool did.
  for (const bool guarded : {false, true}) {
    ChildOptions options = Options(stub, {}, guarded);
    options.ownProcessGroup = guarded;
    ChildProcess child;
    EXPECT_EQ(child.Poll().state, ChildState::NotStarted);
    std::string error;
    ASSERT_TRUE(child.Start(options, &error)) << error;
    EXPECT_GT(child.Pid(), 0);
    EXPECT_EQ(child.Poll().state, ChildState::Running);
    ASSERT_TRUE(child.WaitFor(test_time::ScaledSeconds(20)));
    const platform::ChildStatus status = child.Poll();
    EXPECT_EQ(status.state, ChildState::Exited) << guarded;
    EXPECT_EQ(status.exitCode, 3) << guarded;
    EXPECT_EQ(child.Poll().exitCode, 3);  // the result stays once reaped
    EXPECT_FALSE(child.Terminate(1));     // nothing left to end
    EXPECT_FALSE(child.Start(options, &error));
  }
}

TEST(ChildProcess, ChildGetsItsArgumentsEnvironmentAndFolderAndOurEnvironmentStays) {
  test::TempDir dir;
  test::ScopedEnv env;
  env.Set("MARV_PARENT_ONLY", "parent").Unset("MARV_CHILD_ONLY");
  const fs::path stub = MakeScript(dir.path(), "stub",
                                   "printf '%s|' \"$@\"; echo\n"
                                   "echo \"child=$MARV_CHILD_ONLY parent=$MARV_PARENT_ONLY\"\n"
                                   "echo \"start=${MARVOLUND_TOOL_START-none}\"\n"
                                   "pwd\n");
  // Both ways of starting (posix_spawn, and through a starter for a child
  // that ends with its parent) give the child the same start.
  for (const bool endWithParent : {false, true}) {
    ChildOptions options = Options(stub, {"a b", "-x", "$HOME;rm", ""}, endWithParent);
    options.environment.push_back("MARV_CHILD_ONLY=child value");
    options.workingDirectory = dir.path().string();
    options.captureOutput = true;
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(options, &error)) << error;
    EXPECT_EQ(OutputOf(child),
              "a b|-x|$HOME;rm||\nchild=child value parent=\nstart=none\n" + dir.path().string() + "\n");
    EXPECT_EQ(std::getenv("MARV_CHILD_ONLY"), nullptr);
    EXPECT_STREQ(std::getenv("MARV_PARENT_ONLY"), "parent");
  }
}

TEST(ChildProcess, EnvironmentListSetsReplacesAndDropsRepeats) {
  std::vector<std::string> env = {"A=1", "SPRING_DATADIR=/old", "B=2", "SPRING_DATADIR=/older"};
  platform::SetEnvironmentVariable(env, "SPRING_DATADIR", "/new");
  platform::SetEnvironmentVariable(env, "SPRING_WRITEDIR", "/w");
  platform::SetEnvironmentVariable(env, "A", "");
  EXPECT_EQ(env, (std::vector<std::string>{"A=", "SPRING_DATADIR=/new", "B=2", "SPRING_WRITEDIR=/w"}));

  test::ScopedEnv scoped;
  scoped.Set("MARV_CURRENT_ENV_PROBE", "x=y");
  const std::vector<std::string> current = platform::CurrentEnvironment();
  EXPECT_NE(std::find(current.begin(), current.end(), "MARV_CURRENT_ENV_PROBE=x=y"), current.end());
}

TEST(ChildProcess, OutputIsAppendedToAPrivateFileAndALinkThereIsNotFollowed) {
  test::TempDir dir;
  const fs::path stub = MakeScript(dir.path(), "stub", "echo out; echo err >&2\n");
  const fs::path log = dir.path() / "child.log";
  for (int run = 0; run < 2; ++run) {
    ChildOptions options = Options(stub);
    options.outputFile = log.string();
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(options, &error)) << error;
    EXPECT_TRUE(child.OutputFileError().empty());
    ASSERT_TRUE(child.WaitFor(test_time::ScaledSeconds(20)));
  }
  EXPECT_EQ(test::ReadFile(log), "out\nerr\nout\nerr\n");
  EXPECT_EQ(fs::status(log).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  const fs::path victim = dir.path() / "victim";
  test::WriteFile(victim, "keep\n");
  const fs::path planted = dir.path() / "planted.log";
  fs::create_symlink(victim, planted);
  ChildOptions options = Options(MakeScript(dir.path(), "quiet", "exit 0\n"));
  options.outputFile = planted.string();
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start(options, &error)) << error;
  EXPECT_FALSE(child.OutputFileError().empty());
  ASSERT_TRUE(child.WaitFor(test_time::ScaledSeconds(20)));
  EXPECT_EQ(test::ReadFile(victim), "keep\n");
}

TEST(ChildProcess, StartFailuresSayWhy) {
  test::TempDir dir;
  struct Case {
    fs::path program;
    std::string workingDirectory;
    std::string error;
  };
  const fs::path notAProgram = dir.path() / "not-a-program";
  test::WriteFile(notAProgram, "plain text\n");
  fs::permissions(notAProgram, fs::perms::owner_all);
  const Case cases[] = {
      {dir.path() / "missing", "", "No such file or directory"},
      {notAProgram, "", "Exec format error"},
      {MakeScript(dir.path(), "ok", "exit 0\n"), (dir.path() / "no-such-folder").string(), "No such file or directory"},
  };
  for (const bool endWithParent : {false, true}) {
    for (const Case& c : cases) {
      ChildOptions options = Options(c.program, {}, endWithParent);
      options.workingDirectory = c.workingDirectory;
      ChildProcess child;
      std::string error;
      EXPECT_FALSE(child.Start(options, &error)) << c.program;
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(child.Pid(), -1);
      EXPECT_EQ(child.Poll().state, ChildState::NotStarted);
    }
  }
  // The fork that could not run the program left no child behind.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// A child confined to a folder makes, changes, renames and deletes there,
// and so do the programs it runs; outside it reads but changes nothing,
// whatever path leads there.
TEST(ChildProcess, AConfinedChildWritesOnlyBeneathItsFolder) {
  if (!platform::CanConfineWrites()) GTEST_SKIP() << "this kernel offers no Landlock";
  test::TempDir dir;
  const fs::path inside = dir.path() / "run";
  const fs::path outside = dir.path() / "player";
  fs::create_directories(inside);
  test::WriteFile(outside / "kept.sdp", "the player's\n");
  const fs::path stub = MakeScript(
      dir.path(), "stub",
      "in=$1; out=$2\n"
      "mkdir -p \"$in/packages\" && echo made > \"$in/packages/a.tmp\" && mv \"$in/packages/a.tmp\" \"$in/a.sdp\" "
      "&& rm \"$in/a.sdp\" && echo inside-ok\n"
      "cat \"$in/packages/../../player/kept.sdp\"\n"
      "echo evil 2>/dev/null > \"$in/packages/../../player/kept.sdp\" || echo no-write\n"
      "true 2>/dev/null > \"$out/new.sdp\" || echo no-create\n"
      "rm -f \"$in/packages/../../player/kept.sdp\" 2>/dev/null || echo no-delete\n"
      "echo x > \"$in/moved\"; mv \"$in/moved\" \"$out/moved\" 2>/dev/null || echo no-move\n"
      "mkdir \"$out/sub\" 2>/dev/null || echo no-folder\n"
      "ln -s kept.sdp \"$out/link\" 2>/dev/null || echo no-link\n"
      "echo thrown away > /dev/null || echo no-sink\n"
      "[ -e /proc/$$/fd/5 ] && echo leaked\n"
      "exit 0\n");
  // Ended with its parent, plainly and behind a group's guard.
  for (const bool group : {false, true}) {
    ChildOptions options = Options(stub, {inside.string(), outside.string()}, true);
    options.ownProcessGroup = group;
    options.captureOutput = true;
    options.writableFolder = inside.string();
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(options, &error)) << error;
    EXPECT_EQ(OutputOf(child), "inside-ok\nthe player's\nno-write\nno-create\nno-delete\nno-move\nno-folder\nno-link\n")
        << group;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(outside)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"kept.sdp"});
    EXPECT_EQ(test::ReadFile(outside / "kept.sdp"), "the player's\n");
  }
  // Only a child that ends with its parent starts through the path that confines.
  ChildOptions plain = Options(stub, {inside.string(), outside.string()});
  plain.writableFolder = inside.string();
  ChildProcess child;
  std::string error;
  EXPECT_FALSE(child.Start(plain, &error));
  EXPECT_EQ(error, "writes are confined only for a child that ends with its parent");
  ChildOptions missing = Options(stub, {}, true);
  missing.writableFolder = (dir.path() / "no-such-folder").string();
  EXPECT_FALSE(ChildProcess().Start(missing, &error));
  EXPECT_EQ(error, "cannot open " + missing.writableFolder + ": No such file or directory");
}

TEST(ChildProcess, OnlyTheStandardDescriptorsReachTheChild) {
  test::TempDir dir;
  const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);  // no O_CLOEXEC: would leak
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::dup2(fd, 50), 50);
  const fs::path stub = MakeScript(dir.path(), "stub", "if [ -e /proc/self/fd/50 ]; then exit 1; fi\nexit 0\n");
  for (const bool endWithParent : {false, true}) {
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(Options(stub, {}, endWithParent), &error)) << error;
    ASSERT_TRUE(child.WaitFor(test_time::ScaledSeconds(20)));
    EXPECT_EQ(child.Poll().exitCode, 0) << endWithParent;
  }
  ::close(50);
  ::close(fd);
}

TEST(ChildProcess, TerminateEndsTheChildEvenWhenItIgnoresTheRequest) {
  test::TempDir dir;
  // This process ignores SIGTERM; its children must still get the default.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGTERM, &ignore, &previous), 0);
  const fs::path politeScript = MakeScript(dir.path(), "polite", "exec sleep 30\n");
  // Plain, ending with this process, and behind a guard that ends as its
  // tool did.
  const struct {
    bool endWithParent;
    bool group;
  } starts[] = {{false, false}, {true, false}, {true, true}};
  for (const auto& start : starts) {
    SCOPED_TRACE(testing::Message() << "endWithParent " << start.endWithParent << " group " << start.group);
    ChildOptions options = Options(politeScript, {}, start.endWithParent);
    options.ownProcessGroup = start.group;
    ChildProcess polite;
    std::string error;
    ASSERT_TRUE(polite.Start(options, &error)) << error;
    EXPECT_TRUE(polite.Terminate(10));
    EXPECT_EQ(polite.Poll().state, ChildState::Signalled);
    EXPECT_EQ(polite.Poll().signal, SIGTERM);
  }
  ::sigaction(SIGTERM, &previous, nullptr);
  EXPECT_EQ(platform::SignalDescription(SIGTERM), "Terminated");

  const fs::path stubbornScript =
      MakeScript(dir.path(), "stubborn", "trap '' TERM\necho ready\nwhile :; do sleep 0.05; done\n");
  for (const bool guarded : {false, true}) {
    SCOPED_TRACE(guarded ? "guarded" : "plain");
    ChildOptions stubborn = Options(stubbornScript, {}, guarded);
    stubborn.ownProcessGroup = guarded;
    stubborn.captureOutput = true;
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(stubborn, &error)) << error;
    std::string output;
    while (output.empty() && child.WaitForOutput(test_time::ScaledSeconds(20))) output += child.ReadOutput();
    ASSERT_EQ(output, "ready\n");  // the trap is in place
    EXPECT_TRUE(child.Terminate(0.3));
    EXPECT_EQ(child.Poll().state, ChildState::Signalled);
    EXPECT_EQ(child.Poll().signal, SIGKILL);
  }
}

namespace {

// A parent program in a process of its own: it starts the tool, says the
// tool's id (-1 when it could not start it) and waits to be killed.
struct ToolParent {
  explicit ToolParent(const ChildOptions& options) {
    int ids[2];
    if (::pipe(ids) != 0) return;
    parent = ::fork();
    if (parent == 0) {
      ::close(ids[0]);
      ChildProcess child;
      if (!child.Start(options, nullptr)) ::_exit(1);
      const int pid = child.Pid();
      if (::write(ids[1], &pid, sizeof pid) != static_cast<ssize_t>(sizeof pid)) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ids[1]);
    if (parent > 0 && ::read(ids[0], &toolPid, sizeof toolPid) != static_cast<ssize_t>(sizeof toolPid)) toolPid = -1;
    ::close(ids[0]);
  }
  ~ToolParent() { Kill(); }
  // Kills the parent outright (no chance to end its tool) and reaps it.
  void Kill() {
    if (parent <= 0) return;
    ::kill(parent, SIGKILL);
    int status = 0;
    ::waitpid(parent, &status, 0);
    parent = -1;
  }
  pid_t parent = -1;
  int toolPid = -1;
};

}  // namespace

TEST(ChildProcess, AToolThatEndsWithItsParentGoesWhenTheParentIsKilledOutright) {
  test::TempDir dir;
  // A tool in a group of its own that ignores SIGTERM and keeps starting children.
  const fs::path tool = MakeScript(dir.path(), "tool", "trap '' TERM\nwhile :; do sleep 0.05; done\n");
  // Without the option the tool outlives a killed parent: the case the
  // option is for, and the proof that the check can fail.
  for (const bool endWithParent : {true, false}) {
    ChildOptions options = Options(tool, {}, endWithParent);
    options.ownProcessGroup = true;
    options.outputFile = (dir.path() / "tool.log").string();
    ToolParent parent(options);
    parent.Kill();
    const int toolPid = parent.toolPid;
    ASSERT_GT(toolPid, 0) << "the parent could not start the tool";
    if (endWithParent) {
      EXPECT_TRUE(test::ProcessGoneWithin(toolPid, test_time::ScaledSeconds(10)));
    } else {
      EXPECT_FALSE(test::ProcessGoneWithin(toolPid, 0.3));
    }
    // Whatever is left (of a failure, or of the case without the option) goes.
    if (!test::ProcessGone(toolPid)) ::kill(-toolPid, SIGKILL);
    EXPECT_TRUE(test::ProcessGoneWithin(toolPid, test_time::ScaledSeconds(10)));
  }
}

// What the tool started itself goes too when the program is killed outright:
// nothing of a run is left running for the next.
TEST(ChildProcess, WhatAToolStartedGoesWhenTheParentIsKilledOutright) {
  test::TempDir dir;
  const fs::path pids = dir.path() / "pids";
  const fs::path tool = MakeScript(
      dir.path(), "tool",
      "sleep 1000 &\necho $! >> '" + pids.string() + "'\nsleep 1000 &\necho $! >> '" + pids.string() + "'\nwait\n");
  ChildOptions options = Options(tool, {}, true);
  options.ownProcessGroup = true;
  ToolParent parent(options);
  const int toolPid = parent.toolPid;
  std::vector<int> sleeps;
  for (double waited = 0; sleeps.size() < 2 && waited < test_time::ScaledSeconds(20); waited += 0.02) {
    ::usleep(20000);
    sleeps.clear();
    std::istringstream in(test::ReadFile(pids));
    for (int pid = 0; in >> pid;) sleeps.push_back(pid);
  }
  parent.Kill();
  ASSERT_GT(toolPid, 0) << "the parent could not start the tool";
  ASSERT_EQ(sleeps.size(), 2u) << "the tool never started its children";
  EXPECT_TRUE(test::ProcessGoneWithin(toolPid, test_time::ScaledSeconds(10)));
  for (const int pid : sleeps) {
    EXPECT_TRUE(test::ProcessGoneWithin(pid, test_time::ScaledSeconds(10))) << "an orphan of the tool is left: " << pid;
    if (!test::ProcessGone(pid)) ::kill(pid, SIGKILL);
  }
}

// A tool's children that leave its group and session (setsid), one still
// the tool's child and one whose parent has gone, go too when the program is
// killed outright, when it ends the tool, and when the tool ends by itself.
TEST(ChildProcess, WhatLeftTheToolsSessionGoesWithIt) {
  test::TempDir dir;
  const fs::path pids = dir.path() / "pids";
  const fs::path go = dir.path() / "go";
  const std::string away = "setsid sh -c 'echo $$ >> \"" + pids.string() + "\"; exec sleep 1000'";
  // The tool ends by itself (exit 4) once the test makes the file `go`.
  const fs::path tool =
      MakeScript(dir.path(), "tool",
                 away + " &\n(" + away + " &)\nuntil [ -e '" + go.string() + "' ]; do sleep 0.02; done\nexit 4\n");
  auto sessionLeavers = [&] {
    std::vector<int> found;
    for (double waited = 0; found.size() < 2 && waited < test_time::ScaledSeconds(20); waited += 0.02) {
      ::usleep(20000);
      found.clear();
      std::istringstream in(test::ReadFile(pids));
      for (int pid = 0; in >> pid;) found.push_back(pid);
    }
    for (const int pid : found) EXPECT_NE(::getsid(pid), ::getsid(0)) << "the child did not leave the session";
    return found;
  };
  enum class End { ProgramKilled, ToolEnded, ToolEndsItself };
  for (const End end : {End::ProgramKilled, End::ToolEnded, End::ToolEndsItself}) {
    SCOPED_TRACE(end == End::ProgramKilled ? "the program killed outright"
                 : end == End::ToolEnded   ? "the program ends the tool"
                                           : "the tool ends by itself");
    fs::remove(pids);
    fs::remove(go);
    ChildOptions options = Options(tool, {}, true);
    options.ownProcessGroup = true;
    std::vector<int> leavers;
    if (end == End::ProgramKilled) {
      ToolParent parent(options);
      leavers = sessionLeavers();
      parent.Kill();
    } else {
      ChildProcess child;
      std::string error;
      ASSERT_TRUE(child.Start(options, &error)) << error;
      leavers = sessionLeavers();
      if (end == End::ToolEnded) {
        EXPECT_TRUE(child.Terminate(test_time::ScaledSeconds(2)));
      } else {
        test::WriteFile(go, "");
        ASSERT_TRUE(child.WaitFor(test_time::ScaledSeconds(20)));
        EXPECT_EQ(child.Poll().state, ChildState::Exited);
        EXPECT_EQ(child.Poll().exitCode, 4);
      }
    }
    ASSERT_EQ(leavers.size(), 2u) << "the tool never started its children";
    for (const int pid : leavers) {
      EXPECT_TRUE(test::ProcessGoneWithin(pid, test_time::ScaledSeconds(10))) << "left running: " << pid;
      if (!test::ProcessGone(pid)) ::kill(pid, SIGKILL);
    }
  }
}

// The guard that stays in the tool's group holds up neither the tool's own
// wait for its children nor its end, nor is it left once the tool ended.
TEST(ChildProcess, TheGroupsGuardHoldsNothingUp) {
  test::TempDir dir;
  const fs::path tool = MakeScript(dir.path(), "waiter", "sleep 0.1 &\nwait\necho done\n");
  ChildOptions options = Options(tool, {}, true);
  options.ownProcessGroup = true;
  options.captureOutput = true;
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start(options, &error)) << error;
  const int group = child.Pid();
  ASSERT_TRUE(child.WaitFor(test_time::ScaledSeconds(30))) << "the tool's wait was held up";
  EXPECT_EQ(child.Poll().state, ChildState::Exited);
  EXPECT_EQ(child.Poll().exitCode, 0);
  std::string output;
  while (child.OutputOpen() && child.WaitForOutput(test_time::ScaledSeconds(10))) output += child.ReadOutput();
  EXPECT_EQ(output, "done\n");
  // Nobody of the group is left.
  bool empty = false;
  for (double waited = 0; !empty && waited < test_time::ScaledSeconds(10); waited += 0.02) {
    empty = ::kill(-group, 0) != 0 && errno == ESRCH;
    if (!empty) ::usleep(20000);
  }
  EXPECT_TRUE(empty);
}

// Starting a tool that ends with this process copies none of this
// process's memory: a fork's guard living through the tool's run would hold
// every page copy-on-write, and each page this process wrote meanwhile would
// be copied first (a big program's frames stalled on it).
TEST(ChildProcess, AToolsGuardIsNoCopyOfThisProcess) {
  constexpr size_t kTouched = 384u << 20;
  void* block = ::mmap(nullptr, kTouched, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(block, MAP_FAILED);
  std::memset(block, 1, kTouched);
  ChildOptions options = Options("/bin/sleep", {"30"}, true);
  options.ownProcessGroup = true;
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start(options, &error)) << error;
  // The guard is the child started; the tool (sleep) runs below it.
  long guardKiB = -1;
  std::ifstream status("/proc/" + std::to_string(child.Pid()) + "/status");
  for (std::string field; std::getline(status, field);)
    if (field.rfind("VmRSS:", 0) == 0) guardKiB = std::stol(field.substr(6));
  bool toolBelow = false;
  for (double waited = 0; !toolBelow && waited < test_time::ScaledSeconds(20); waited += 0.02) {
    std::ifstream children("/proc/" + std::to_string(child.Pid()) + "/task/" + std::to_string(child.Pid()) +
                           "/children");
    std::string tool;
    std::error_code gone;
    toolBelow = children >> tool && fs::read_symlink("/proc/" + tool + "/exe", gone) == "/usr/bin/sleep";
    if (!toolBelow) ::usleep(20000);
  }
  ::munmap(block, kTouched);
  EXPECT_TRUE(toolBelow) << "no tool below the guard";
  ASSERT_GE(guardKiB, 0) << "the guard is gone";
  EXPECT_LT(guardKiB * 1024, static_cast<long>(kTouched / 2));
  EXPECT_TRUE(child.Terminate(test_time::ScaledSeconds(5)));
}

TEST(ChildProcess, DroppingTheObjectEndsItsRunningChild) {
  test::TempDir dir;
  const fs::path stub = MakeScript(dir.path(), "stub", "exec sleep 30\n");
  int pid = -1;
  {
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(Options(stub), &error)) << error;
    pid = child.Pid();
    ChildProcess moved = std::move(child);  // the new owner tracks it
    EXPECT_EQ(child.Pid(), -1);
    EXPECT_EQ(moved.Pid(), pid);
    EXPECT_EQ(moved.Poll().state, ChildState::Running);
  }
  // Ended and reaped: no such child of ours remains.
  errno = 0;
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(ChildProcess, AChildReapedElsewhereIsLostNotFollowed) {
  test::TempDir dir;
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start(Options(MakeScript(dir.path(), "stub", "exit 0\n")), &error)) << error;
  int status = 0;
  ASSERT_EQ(::waitpid(child.Pid(), &status, 0), child.Pid());
  const platform::ChildStatus lost = child.Poll();
  EXPECT_EQ(lost.state, ChildState::Lost);
  EXPECT_EQ(lost.error, "No child processes");
  EXPECT_FALSE(child.Terminate(1));
}

namespace {

TEST(ChildProcess, ErrorOutputCanHaveAPipeOfItsOwn) {
  test::TempDir dir;
  const fs::path script =
      MakeScript(dir.path(), "both.sh", "echo data ${HOME-unset}; echo progress >&2; sleep 0.2; echo more >&2\n");
  ChildOptions options;
  options.program = script.string();
  options.environment = platform::CurrentEnvironment();
  options.environment.push_back("HOME=/twice");
  platform::UnsetEnvironmentVariable(options.environment, "HOME");  // every entry of it
  options.captureOutput = true;
  options.separateErrorOutput = true;
  ChildProcess child;
  ASSERT_TRUE(child.Start(options, nullptr));
  std::string output, errors;
  while (child.OutputOpen()) {
    // Wakes for data and for the end of a pipe, not by time; the limit is
    // only a guard, scaled like every other on a busy machine.
    EXPECT_TRUE(child.WaitForOutput(test_time::ScaledSeconds(10)));
    output += child.ReadOutput();
    errors += child.ReadErrorOutput();
  }
  EXPECT_EQ(output, "data unset\n");
  EXPECT_EQ(errors, "progress\nmore\n");
  EXPECT_TRUE(child.WaitFor(test_time::ScaledSeconds(10)));
  EXPECT_FALSE(child.WaitForOutput(0));  // both pipes are closed
}

}  // namespace
