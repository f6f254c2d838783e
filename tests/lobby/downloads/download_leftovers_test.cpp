// What a program killed outright leaves of its downloads: an engine unpacked
// half way (and the tool unpacking it), a map and an engine archive staged
// half way. The next start removes the staging once it is old enough, and
// nothing else.
#include "lobby/downloads/download_leftovers.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lobby/downloads/engine_unpack.h"
#include "lobby/downloads/pr_downloader_staging.h"
#include "tests/lobby/downloads/download_test_files.h"
#include "tests/support/process_gone.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using namespace palvestrine;

namespace {

bool AppearsWithin(const fs::path& file, double seconds) {
  for (double waited = 0; waited < seconds; waited += 0.02) {
    if (fs::exists(file)) return true;
    ::usleep(20000);
  }
  return fs::exists(file);
}

// The entries of `folder` whose names begin with `prefix`.
std::vector<std::string> Starting(const fs::path& folder, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& name : test::FolderEntries(folder))
    if (name.rfind(prefix, 0) == 0) found.push_back(name);
  return found;
}

TEST(DownloadLeftovers, WhatAKilledProgramLeftGoesAtTheNextStart) {
  test::TempDir temp;
  Settings settings;
  settings.content_paths = {temp.path() / "write"};
  settings.working_directory = temp.path() / "work";
  const fs::path engines = temp.path() / "write" / "engine";
  const fs::path maps = temp.path() / "write" / "maps";
  const fs::path downloads = temp.path() / "work" / "downloads";

  // A real engine archive, unpacked by a 7-Zip that writes a file and then
  // takes its time (as a large engine does) until the program is killed.
  test::WriteFile(temp.path() / "files" / "spring", "#!/bin/sh\n");
  const fs::path archive = temp.path() / "recoil_105.0_amd64-linux.7z";
  ASSERT_EQ(std::system(("cd '" + (temp.path() / "files").string() + "' && 7zr a -bd '" + archive.string() +
                         "' spring >/dev/null")
                            .c_str()),
            0);
  const fs::path busy = temp.path() / "unpacking";
  const fs::path slowSevenZip = temp.path() / "7z";
  test::WriteFile(slowSevenZip,
                  "#!/bin/sh\nif [ \"$1\" = x ]; then\n  out=${3#-o}\n  echo part > \"$out/spring\"\n"
                  "  echo $$ > '" +
                      busy.string() + "'\n  exec sleep 1000\nfi\nexec /usr/bin/7zr \"$@\"\n");
  ::chmod(slowSevenZip.c_str(), 0755);
  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    std::vector<std::string> log;
    ExtractEngineArchive(archive, engines / "105.0", slowSevenZip.string(), log);
    ::_exit(0);
  }
  const bool unpacking = AppearsWithin(busy, test_time::ScaledSeconds(60));
  ::kill(program, SIGKILL);
  ::waitpid(program, nullptr, 0);
  ASSERT_TRUE(unpacking) << "the unpacking never began";
  ASSERT_EQ(Starting(engines, ".105.0.part-").size(), 1u) << "no staging was left";
  // The tool went with the program.
  const pid_t tool = static_cast<pid_t>(std::stol(test::ReadFile(busy)));
  EXPECT_TRUE(test::ProcessGoneWithin(tool, test_time::ScaledSeconds(10)));

  // A map and an engine archive staged when the program was killed, and
  // what is no staging.
  test::WriteFile(maps / ".Delta.sd7.part-Ab12Cd", "half a map");
  test::WriteFile(maps / "Delta.sd7", "a map");
  test::WriteFile(downloads / "recoil_105.0_amd64-linux.7z.part-Ab12Cd", "half an archive");
  test::WriteFile(engines / "104.0" / "spring", "an engine");

  // Fresh staging may belong to a download still running: it stays.
  RemoveDownloadLeftovers(settings);
  EXPECT_EQ(Starting(engines, ".105.0.part-").size(), 1u);
  EXPECT_EQ(test::FolderEntries(maps).size(), 2u);

  RemoveDownloadLeftovers(settings, 0);
  EXPECT_EQ(test::FolderEntries(engines), std::vector<std::string>{"104.0"});
  EXPECT_EQ(test::FolderEntries(maps), std::vector<std::string>{"Delta.sd7"});
  EXPECT_EQ(test::FolderEntries(downloads), std::vector<std::string>{});
}

// A run's folder in a process of its own, which writes the folder's path
// and its own process id to `made` and then waits; with `leaveLockHolder`
// it hands the run to a child of its own and ends: so a run of another copy
// of the program looks from a process id namespace where its process cannot
// be seen. The process id of the process started.
std::string RunFolderName(const fs::path& made) {
  const std::string text = test::ReadFile(made);
  return fs::path(text.substr(0, text.find('\n'))).filename().string();
}

pid_t StartRun(const fs::path& write, const fs::path& made, bool leaveLockHolder) {
  const pid_t program = ::fork();
  if (program != 0) return program;
  PrDownloaderStaging staging(write);
  test::WriteFile(staging.Path() / "pool" / "cd" / "half.gz.tmp", "half");
  if (leaveLockHolder && ::fork() != 0) ::_exit(0);
  // Whole before it is seen.
  test::WriteFile(made.string() + ".part", staging.Path().string() + "\n" + std::to_string(::getpid()));
  fs::rename(made.string() + ".part", made);
  ::pause();
  ::_exit(0);
}

// pr-downloader's work folder of a program killed during a run goes at the
// next start; one that a live run holds stays, even when its process cannot
// be seen; a folder of the player's stays whatever its name.
TEST(DownloadLeftovers, OnlyAKilledProgramsPrDownloaderFolderGoesAtTheNextStart) {
  test::TempDir temp;
  test::ScopedEnv env;
  env.Set("XDG_CACHE_HOME", (temp.path() / "cache").string());
  Settings settings;
  settings.content_paths = {temp.path() / "write"};
  settings.working_directory = temp.path() / "work";
  const fs::path write = temp.path() / "write";
  test::WriteFile(write / "pool" / "ab" / "kept.gz", "pool");

  const fs::path killedMade = temp.path() / "killed";
  const pid_t killed = StartRun(write, killedMade, false);
  ASSERT_GE(killed, 0);
  const bool staged = AppearsWithin(killedMade, test_time::ScaledSeconds(60));
  ::kill(killed, SIGKILL);
  ::waitpid(killed, nullptr, 0);
  ASSERT_TRUE(staged);
  const std::string killedRun = RunFolderName(killedMade);
  EXPECT_EQ(killedRun.rfind(".pr-downloader-" + std::to_string(killed) + "-", 0), 0u) << killedRun;

  // A live run whose process is gone from sight: only its lock is left.
  const fs::path liveMade = temp.path() / "live";
  const pid_t starter = StartRun(write, liveMade, true);
  ASSERT_GE(starter, 0);
  ::waitpid(starter, nullptr, 0);
  ASSERT_TRUE(AppearsWithin(liveMade, test_time::ScaledSeconds(60)));
  const std::string liveRun = RunFolderName(liveMade);
  const std::string made = test::ReadFile(liveMade);
  const pid_t holder = static_cast<pid_t>(std::stol(made.substr(made.find('\n') + 1)));
  ASSERT_NE(holder, starter);
  // The player's own hidden folders, two of names like ours (the process
  // number of none running), and a copy of a run's folder, marker and all.
  for (const std::string& name : std::vector<std::string>{".pr-downloader-cache", ".pr-downloader-1-x", ".maps-backup",
                                                          ".pr-downloader-999999999-1"})
    test::WriteFile(write / name / "Player.sd7", "the player's");
  fs::copy(write / liveRun, write / ".pr-downloader-999999999-2", fs::copy_options::recursive);
  // A link of our name is none of ours: it stays, and what it leads to too.
  fs::create_directory_symlink(write / ".maps-backup", write / ".pr-downloader-1-0");

  std::vector<std::string> kept = {".maps-backup",
                                   ".pr-downloader-1-0",
                                   ".pr-downloader-1-x",
                                   ".pr-downloader-999999999-1",
                                   ".pr-downloader-999999999-2",
                                   ".pr-downloader-cache",
                                   liveRun,
                                   "pool"};
  std::sort(kept.begin(), kept.end());
  RemoveDownloadLeftovers(settings, 0);
  EXPECT_EQ(test::FolderEntries(write), kept);
  EXPECT_EQ(test::ReadFile(write / ".maps-backup" / "Player.sd7"), "the player's");
  EXPECT_EQ(test::ReadFile(write / "pool" / "ab" / "kept.gz"), "pool");
  // Once that run has ended (killed too), its folder goes at the next start.
  ::kill(holder, SIGKILL);
  ASSERT_TRUE(test::ProcessGoneWithin(holder, test_time::ScaledSeconds(10)));
  std::erase(kept, liveRun);
  RemoveDownloadLeftovers(settings, 0);
  EXPECT_EQ(test::FolderEntries(write), kept);
}

// Whether a traced process's system call removes a file or a folder.
bool Removes(unsigned long long call) {
#ifdef SYS_unlink
  if (call == SYS_unlink) return true;
#endif
#ifdef SYS_rmdir
  if (call == SYS_rmdir) return true;
#endif
  return call == SYS_unlinkat;
}

// Runs `prepare` and then `remove` in a process of its own and kills it as
// it asks for its `n`-th removal of a file or folder during `remove`, before
// the system removes anything. True when it was killed there, false when
// `remove` ended first.
bool KilledAtRemoval(int n, const std::function<void()>& prepare, const std::function<void()>& remove) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::raise(SIGSTOP);
    prepare();
    ::raise(SIGSTOP);  // the removal begins
    remove();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  // Untraced calls until the second stop, then each call.
  ::ptrace(PTRACE_CONT, child, nullptr, nullptr);
  bool counting = false;
  int removals = 0;
  for (;;) {
    if (::waitpid(child, &status, 0) != child || WIFEXITED(status) || WIFSIGNALED(status)) return false;
    const int signal = WSTOPSIG(status);
    int pass = 0;
    if (signal == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info info{};
      if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) > 0 && info.op == PTRACE_SYSCALL_INFO_ENTRY &&
          Removes(info.entry.nr) && ++removals == n) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return true;
      }
    } else if (signal == SIGSTOP && !counting) {
      counting = true;
    } else {
      pass = signal;
    }
    ::ptrace(counting ? PTRACE_SYSCALL : PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<long>(pass)));
  }
}

}  // namespace

// A finished run's folder is removed with its marker last: killed at any
// step of the removal, what is left still carries the marker (or is an
// empty folder), and the next start removes it and its record.
TEST(DownloadLeftovers, APrDownloaderFolderKilledWhileItIsRemovedGoesAtTheNextStart) {
  test::TempDir temp;
  const fs::path write = temp.path() / "write";
  const fs::path records = temp.path() / "records";
  test::WriteFile(write / "pool" / "ab" / "kept.gz", "pool");
  auto runFolders = [&] {
    std::vector<std::string> runs;
    for (const std::string& name : test::FolderEntries(write))
      if (IsPrDownloaderStagingName(name)) runs.push_back(name);
    return runs;
  };
  int kills = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("killed at removal " + std::to_string(n));
    std::unique_ptr<PrDownloaderStaging> staging;
    const bool killed = KilledAtRemoval(
        n,
        [&] {
          staging = std::make_unique<PrDownloaderStaging>(write, records);
          // What a finished run leaves: files, folders, a link to the pool.
          test::WriteFile(staging->Path() / "pool" / "cd" / "half.gz.tmp", "half");
          test::WriteFile(staging->Path() / "maps" / "Delta.sd7", "a map");
          test::WriteFile(staging->Path() / "rapid" / "repo" / "versions.gz", "list");
          test::WriteFile(staging->Path() / "cacert.pem", "pem");
        },
        [&] { staging.reset(); });
    if (!killed) break;
    ++kills;
    // Killed after the folder went, only its record is left.
    const std::vector<std::string> left = runFolders();
    ASSERT_LE(left.size(), 1u);
    for (const std::string& run : left) {
      const std::vector<std::string> inside = test::FolderEntries(write / run);
      EXPECT_TRUE(inside.empty() || std::count(inside.begin(), inside.end(), ".marvolund-run") == 1)
          << testing::PrintToString(inside);
    }
    RemovePrDownloaderStagingLeftovers(records);
    EXPECT_EQ(runFolders(), std::vector<std::string>{});
    EXPECT_EQ(test::FolderEntries(records), std::vector<std::string>{});
    ASSERT_EQ(test::ReadFile(write / "pool" / "ab" / "kept.gz"), "pool");
  }
  // Every file, folder and link of the run, the marker and the folder.
  EXPECT_GE(kills, 10);
  EXPECT_EQ(runFolders(), std::vector<std::string>{});
}
