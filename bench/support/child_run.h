#pragma once
// A benchmark's run in a child process of this same program, so that a
// crash ends one run and is counted, or so that what a run measures of the
// process (its heap, its first compile) starts from nothing: the child finds
// the environment it was given and reports lines on a pipe, which the parent
// reads as they come.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// The pipe's descriptor in a child, named by this variable.
constexpr const char* kChildReportVariable = "MARVOLUND_CHILD_REPORT_FD";

struct ChildEnd {
  bool spawned = false;
  bool crashed = false;  // ended by a signal
  int status = 0;        // the signal, or the exit status
};

// Runs this program again with `env` changed ("NAME=value" set, a bare
// "NAME" unset), its standard output and error into `log`; `onLine` gets
// each line the child writes to the report pipe (without its line break).
inline ChildEnd RunChild(const std::vector<std::string>& env, const std::filesystem::path& log,
                         const std::function<void(const std::string& line)>& onLine) {
  ChildEnd end;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return end;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const auto named = [](const std::string& entry, const std::string& variable) {
    const std::string name = variable.substr(0, variable.find('='));
    return entry.compare(0, name.size(), name) == 0 && entry.size() > name.size() && entry[name.size()] == '=';
  };
  std::vector<std::string> all;
  for (char** e = environ; *e; ++e) {
    bool changed = named(*e, kChildReportVariable);
    for (const std::string& variable : env) changed = changed || named(*e, variable);
    if (!changed) all.emplace_back(*e);
  }
  for (const std::string& variable : env)
    if (variable.find('=') != std::string::npos) all.push_back(variable);
  all.push_back(std::string(kChildReportVariable) + "=" + std::to_string(pipeFds[1]));
  std::vector<char*> envp;
  for (std::string& e : all) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  char* argv[] = {const_cast<char*>(self.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    return end;
  }
  end.spawned = true;
  std::string lines;
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof(buffer));
    if (n > 0) {
      lines.append(buffer, static_cast<size_t>(n));
      size_t at;
      while ((at = lines.find('\n')) != std::string::npos) {
        if (onLine) onLine(lines.substr(0, at));
        lines.erase(0, at + 1);
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  end.crashed = WIFSIGNALED(status);
  end.status = WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status);
  return end;
}

// In a child: writes `line` and a line break to the parent's pipe.
inline void ReportToParent(const std::string& line) {
  const char* fd = std::getenv(kChildReportVariable);
  if (!fd) return;
  const std::string text = line + "\n";
  (void)!::write(std::atoi(fd), text.data(), text.size());
}

}  // namespace bench
