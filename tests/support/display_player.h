#pragma once
// The one player-level harness: a program of ours run under the test display
// (xvfb-run) and driven the way a player would, through xdotool. Its window
// is found by the program's process id (other tests share the display), and
// control positions come from what the program prints about its own layout
// (layout_lines.h), never from hand-copied pixels. Positions are window
// pixels with the origin at the top-left.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/layout_lines.h"
#include "tests/support/read_file.h"
#include "tests/support/run_program.h"
#include "tests/support/x_window_lookup.h"

namespace test {

class DisplayPlayer {
 public:
  // Starts `program` with argv `args` (argv[0] first) and `env` (the current
  // environment when empty); its output goes to `folder`/output.txt, the
  // xdotool log to `folder`/xdotool.txt.
  DisplayPlayer(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& folder,
                std::vector<std::string> env = {})
      : output_(folder / "output.txt"), xdoLog_(folder / "xdotool.txt") {
    if (env.empty()) env = platform::CurrentEnvironment();
    child_ = std::make_unique<ChildProcess>(program, args, env, output_.string(), folder.string());
  }

  ChildProcess& child() { return *child_; }
  std::string Output() const { return ReadFile(output_); }
  std::string XdoLog() const { return ReadFile(xdoLog_); }
  // The program's window (a decimal X window id), once WaitForWindow found it.
  const std::string& WindowId() const { return window_; }
  // The OS window's title, as the desktop shows it.
  std::string Title() const { return window_.empty() ? std::string() : WindowTitle(std::stoul(window_)); }
  // The latest layout the program printed.
  Layout CurrentLayout() const { return ParseLayout(Output()); }

  // Waits until the program has a window; false when none came in time.
  bool WaitForWindow(std::chrono::milliseconds timeout) {
    const long pid = child_->pid();
    std::string error;
    const bool found = WaitFor(
        [&] {
          const std::vector<unsigned long> windows = WindowsOfProcess(pid, &error);
          if (windows.empty()) return false;
          window_ = std::to_string(windows.front());
          return true;
        },
        timeout);
    if (!found) std::fprintf(stderr, "no window for process %ld %s\n", pid, error.c_str());
    return found;
  }
  // Waits until the printed output satisfies `condition`.
  bool WaitForOutput(const std::function<bool(const std::string&)>& condition, std::chrono::milliseconds timeout) {
    return WaitFor([&] { return condition(Output()); }, timeout);
  }
  bool WaitForLayout(const std::function<bool(const Layout&)>& condition, std::chrono::milliseconds timeout) {
    return WaitFor([&] { return condition(CurrentLayout()); }, timeout);
  }

  // Pointer and keys, relative to the program's window.
  bool MoveTo(long x, long y) { return Xdo({"mousemove", "--window", window_, std::to_string(x), std::to_string(y)}); }
  bool Press(int button = 1) { return Xdo({"mousedown", std::to_string(button)}); }
  bool Release(int button = 1) { return Xdo({"mouseup", std::to_string(button)}); }
  // Two clicks at the point from one xdotool run: a program started per
  // press and release could take longer than a double click's time on a busy
  // machine.
  bool DoubleClick(long x, long y) {
    return Xdo({"mousemove", "--window", window_, std::to_string(x), std::to_string(y), "click", "--repeat", "2",
                "--delay", "40", "1"});
  }
  // Press at one point, move there in steps (each a motion event the program
  // sees), release at the end.
  // Tests that move the pointer run alone (marvolund_test SERIAL): the
  // pointer is the display's, and another test's window could take it.
  bool Drag(long fromX, long fromY, long toX, long toY, int steps = 12) {
    bool ok = Xdo({"windowraise", window_}) && MoveTo(fromX, fromY) && Press();
    for (int i = 1; i <= steps && ok; ++i)
      ok = MoveTo(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
    return Release() && ok;
  }
  bool Key(const std::string& name) { return Xdo({"windowfocus", window_, "key", name}); }
  // One notch of the wheel at a point, up (towards older rows) or down.
  bool Wheel(long x, long y, bool up) {
    return Xdo({"mousemove", "--window", window_, std::to_string(x), std::to_string(y), "click", up ? "4" : "5"});
  }
  // A press and release at a point.
  bool Click(long x, long y) { return MoveTo(x, y) && Press() && Release(); }
  // Types the text key by key, as a player at the keyboard.
  bool Type(const std::string& text) { return Xdo({"windowfocus", window_, "type", "--delay", "40", text}); }
  // A key held (a modifier for the clicks that follow) and let go.
  bool KeyDown(const std::string& name) { return Xdo({"windowfocus", window_, "keydown", name}); }
  bool KeyUp(const std::string& name) { return Xdo({"windowfocus", window_, "keyup", name}); }

  // The window resized as a player drags its corner (the desktop's own resize).
  bool Resize(int width, int height) {
    return Xdo({"windowsize", window_, std::to_string(width), std::to_string(height)});
  }

  // Types `key` until the program ends (keys typed while it is still
  // starting may be dropped). The exit code, or -2 when it never ended.
  int KeyUntilItQuits(const std::string& key, int attempts = 240) {
    for (int i = 0; i < attempts; ++i) {
      Key(key);
      const int exitCode = child_->Wait(std::chrono::milliseconds(500));
      if (exitCode != -2) return exitCode;
    }
    return -2;
  }

 private:
  bool Xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    return RunProgram(args, xdoLog_.string()) == 0;
  }

  std::filesystem::path output_;
  std::filesystem::path xdoLog_;
  std::unique_ptr<ChildProcess> child_;
  std::string window_;
};

}  // namespace test
