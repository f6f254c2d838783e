#pragma once
// The real program played as a user. It runs on an X server of its own
// (Xvfb), so no other test's window can take its keyboard focus, in private
// user folders with an explicit environment, and is driven with xdotool.
// Controls are found in the layout that the lobby view writes about itself
// (MARVOLUND_VIEW_REGIONS), never at hand-copied pixels.
//
//   test::PlayerSession player(dir.path());
//   player.Start({"PALVESTRINE_HOST=127.0.0.1"});
//   player.Type("bob");
//   player.Key("Tab");
//   EXPECT_EQ(player.TypeF10UntilItQuits(), 0);

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "tests/support/child_process.h"
#include "tests/support/read_file.h"
#include "tests/support/run_program.h"

namespace test {

// An X server for one test. Xvfb chooses a free display number and writes it
// to its standard output.
class PrivateDisplay {
 public:
  PrivateDisplay(int width, int height) {
    platform::ChildOptions options = ProgramOptions(
        "/usr/bin/Xvfb",
        {"Xvfb", "-displayfd", "1", "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24",
         "-nolisten", "tcp", "-noreset"},
        {"PATH=/usr/bin:/bin"});
    options.captureOutput = true;
    StartChild(server_, options);
    // Its standard error (numbers in use, tried first) shares the pipe: the
    // number is the first whole line of digits.
    std::string said;
    std::string number;
    WaitFor(
        [&] {
          said += server_.ReadOutput();
          std::istringstream lines(said);
          std::string line;
          while (number.empty() && std::getline(lines, line) && !lines.eof())
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) number = line;
          return !number.empty() || !server_.IsRunning();
        },
        std::chrono::seconds(30));
    if (number.empty()) throw std::runtime_error("Xvfb did not start: " + said);
    name_ = ":" + number;
  }
  ~PrivateDisplay() { server_.Terminate(5); }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // ":N", the value of DISPLAY.
  const std::string& name() const { return name_; }

 private:
  platform::ChildProcess server_;
  std::string name_;
};

// One hit region of the view's layout dump.
struct ViewRegion {
  std::string action;
  int arg = 0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::string text;
};

// The view's layout dump: its screen size, page and regions, and the window's
// title when the dump holds it.
struct ViewLayout {
  int width = 0;
  int height = 0;
  int tab = -1;
  std::string title;
  std::vector<ViewRegion> regions;

  // The topmost (last recorded) region of that action and argument, or null.
  const ViewRegion* Find(const std::string& action, int arg = 0) const {
    for (auto it = regions.rbegin(); it != regions.rend(); ++it)
      if (it->action == action && it->arg == arg) return &*it;
    return nullptr;
  }
};

inline ViewLayout ParseViewLayout(const std::string& text) {
  ViewLayout layout;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "screen") {
      words >> layout.width >> layout.height;
    } else if (kind == "tab") {
      words >> layout.tab;
    } else if (kind == "title") {
      layout.title = line.size() > 6 ? line.substr(6) : "";
    } else if (kind == "region") {
      ViewRegion r;
      words >> r.action >> r.arg >> r.x1 >> r.y1 >> r.x2 >> r.y2;
      if (!words) continue;
      std::getline(words, r.text);
      if (!r.text.empty() && r.text[0] == ' ') r.text.erase(0, 1);
      layout.regions.push_back(r);
    }
  }
  return layout;
}

class PlayerSession {
 public:
  static constexpr int kWidth = 1600;
  static constexpr int kHeight = 900;

  // The program's folders go below `folder`.
  explicit PlayerSession(const std::filesystem::path& folder) : folder_(folder) {}
  PlayerSession(const PlayerSession&) = delete;
  PlayerSession& operator=(const PlayerSession&) = delete;

  // The program's whole environment: private HOME and XDG folders, the
  // private display, SDL's dummy audio; then `extra` ("NAME=value", replacing
  // an entry of the same name).
  std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> env = {"HOME=" + (folder_ / "home").string(),
                                    "XDG_DATA_HOME=" + (folder_ / "data").string(),
                                    "XDG_CONFIG_HOME=" + (folder_ / "config").string(),
                                    "PATH=/usr/bin:/bin",
                                    "SDL_AUDIODRIVER=dummy",
                                    "DISPLAY=" + Display().name(),
                                    "MARVOLUND_VIEW_REGIONS=" + LayoutFile().string(),
                                    // The start-up's mirror refresh stays on this machine.
                                    "SPRING_MAP_MIRROR_URL=http://127.0.0.1:1/maps",
                                    // Mesa's driver keeps allocations until exit.
                                    "ASAN_OPTIONS=detect_leaks=0"};
    for (const std::string& entry : extra) {
      const size_t eq = entry.find('=');
      platform::SetEnvironmentVariable(env, entry.substr(0, eq), eq == std::string::npos ? "" : entry.substr(eq + 1));
    }
    return env;
  }

  // Starts the program (MARVOLUND_BIN) with `env` (Environment() when empty)
  // and waits until its window exists. False when it never showed one.
  bool Start(std::vector<std::string> env = {}) {
    if (env.empty()) env = Environment();
    const char* bin = std::getenv("MARVOLUND_BIN");
    program_ = std::make_unique<ChildProcess>(bin ? bin : "", std::vector<std::string>{"marvolund"}, env,
                                              OutputFile().string(), folder_.string());
    return WaitFor([&] { return !WindowId().empty(); }, std::chrono::seconds(120));
  }

  // Keys by xdotool name, blank-separated ("Tab", "End BackSpace",
  // "ctrl+equal"), into the program's window.
  bool Key(const std::string& keys) {
    std::vector<std::string> command = {"key", "--delay", "30"};
    std::istringstream names(keys);
    for (std::string name; names >> name;) command.push_back(name);
    return Xdotool(command);
  }
  // Text typed key by key.
  bool Type(const std::string& text) { return Xdotool({"type", "--delay", "30", text}); }
  // A left click at a point in the view's window coordinates (x -1..1, y 1 top..-1).
  bool Click(double x, double y) {
    const long px = std::lround((x + 1.0) / 2.0 * kWidth);
    const long py = std::lround((1.0 - y) / 2.0 * kHeight);
    return Xdotool({"mousemove", "--window", WindowId(), std::to_string(px), std::to_string(py), "click", "1"});
  }
  // A click in the middle of a region.
  bool Click(const ViewRegion& region) { return Click((region.x1 + region.x2) / 2, (region.y1 + region.y2) / 2); }

  // F10 until the program ends: keys typed while the loading screen is up are
  // dropped, so the first F10 that counts is one the main loop saw. The exit
  // code, -1 when a signal ended it, -2 when it never ended.
  int TypeF10UntilItQuits() {
    for (int attempt = 0; attempt < 240; ++attempt) {
      Key("F10");
      const int exitCode = program_->Wait(std::chrono::milliseconds(500));
      if (exitCode != -2) return exitCode;
    }
    return -2;
  }
  int Wait(std::chrono::milliseconds timeout) { return program_->Wait(timeout); }
  void Signal(int signal) { program_->Signal(signal); }
  ChildProcess& program() { return *program_; }

  // The view's latest layout (empty before the view wrote one).
  ViewLayout Layout() const { return ParseViewLayout(ReadFile(LayoutFile())); }
  // Polls the layout until `ready` holds; the last layout read either way.
  bool WaitForLayout(const std::function<bool(const ViewLayout&)>& ready, ViewLayout* last = nullptr,
                     std::chrono::milliseconds timeout = std::chrono::seconds(60)) const {
    ViewLayout layout;
    const bool ok = WaitFor(
        [&] {
          layout = Layout();
          return ready(layout);
        },
        timeout);
    if (last) *last = layout;
    return ok;
  }

  std::filesystem::path ConfigDir() const { return folder_ / "config" / "Marvolund"; }
  std::filesystem::path SettingsFile() const { return ConfigDir() / "marvolund.json"; }
  std::filesystem::path IniFile() const { return ConfigDir() / "marvolund.ini"; }
  std::filesystem::path LogsDir() const { return folder_ / "data" / "Marvolund" / "logs"; }
  std::filesystem::path StateDir() const { return folder_ / "data" / "Marvolund" / "state"; }
  std::filesystem::path OutputFile() const { return folder_ / "output.txt"; }
  std::filesystem::path LayoutFile() const { return folder_ / "view-regions.txt"; }
  std::string Output() const { return ReadFile(OutputFile()); }
  std::string InfoLog() const { return ReadFile(LogsDir() / "infolog.txt"); }
  // The session log (complete once the program has ended).
  std::string SessionLog() const {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(LogsDir(), ec))
      if (e.path().filename().string().rfind("ostrel-", 0) == 0) return ReadFile(e.path());
    return "";
  }
  // What xdotool said, for failure messages.
  std::string XdotoolOutput() const { return ReadFile(folder_ / "xdotool.txt"); }

 private:
  PrivateDisplay& Display() {
    if (!display_) display_ = std::make_unique<PrivateDisplay>(kWidth, kHeight);
    return *display_;
  }
  // The program's window, found by its process id; empty while it has none.
  std::string WindowId() {
    if (!program_) return "";
    ProcessResult found = RunProcess("/usr/bin/xdotool", {"xdotool", "search", "--pid", std::to_string(program_->pid())},
                                     {"DISPLAY=" + Display().name()}, "", std::chrono::seconds(20));
    if (found.exitCode != 0) return "";
    return found.output.substr(0, found.output.find('\n'));
  }
  // Focuses the program's window, then runs one xdotool command.
  bool Xdotool(std::vector<std::string> command) {
    const std::string window = WindowId();
    if (window.empty()) return false;
    std::vector<std::string> args = {"/usr/bin/xdotool", "windowfocus", "--sync", window};
    args.insert(args.end(), command.begin(), command.end());
    platform::ChildOptions options = ProgramOptions(args[0], args, {"DISPLAY=" + Display().name()});
    options.outputFile = (folder_ / "xdotool.txt").string();
    platform::ChildProcess child;
    if (!child.Start(options, nullptr)) return false;
    if (!child.WaitFor(30)) return false;
    return ExitCodeOf(child.Poll()) == 0;
  }

  std::filesystem::path folder_;
  std::unique_ptr<PrivateDisplay> display_;
  std::unique_ptr<ChildProcess> program_;
};

}  // namespace test
