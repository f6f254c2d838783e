/*
 * Runs console lines through Log::ExecuteCommand and compares the level, category and text of the
 * log entries that each command leaves. The commands reach the renderer and windows through the
 * ConsoleShell set by SetConsoleShell, here a fake whose fields a test fills in, and reach rates,
 * timers and the SDL host through g_core. The shell pointer, g_core, the command table, the log
 * history and the frame number are shared by the whole process. The fixture therefore clears the
 * two pointers after each test, and tests that change the frame number or the table put them back
 * themselves.
 */
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/core/console_shell.h"
#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/log.h"
#include "framework/core/paths.h"
#include "framework/core/timer.h"
#include "tests/support/temp_dir.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using Line = std::tuple<Log::Level, std::string, std::string>;  // level, category, message
constexpr auto kTrace = Log::Level::Trace;
constexpr auto kDebug = Log::Level::Debug;
constexpr auto kInfo = Log::Level::Info;
constexpr auto kWarning = Log::Level::Warning;
constexpr auto kError = Log::Level::Error;

// A renderer, SDL host and window manager as the commands see them.
class FakeShell : public ConsoleShell {
 public:
  std::optional<RendererState> Renderer() override { return renderer; }
  // The call is recorded before the renderer is looked at, so a command that tries it without a
  // renderer would show up in wireframeCalls.
  bool SetWireframe(bool on) override {
    wireframeCalls.push_back(on);
    if (!renderer) return false;
    renderer->wireframe = on;
    return true;
  }
  // Three outcomes: no value means there is no renderer, false means the build failed, and true
  // means it worked. The commands print a different line for each.
  std::optional<bool> ReloadShaders() override { return renderer ? std::optional<bool>(shadersBuild) : std::nullopt; }
  std::optional<bool> ReloadTexture() override { return renderer ? std::optional<bool>(textureLoads) : std::nullopt; }
  std::optional<SceneState> Scene() override { return scene; }
  std::optional<WindowState> FocusedWindow() override { return focused; }

  // Empty stands for a program without a renderer, which is how every test begins.
  std::optional<RendererState> renderer;
  bool shadersBuild = true;
  bool textureLoads = true;
  std::optional<SceneState> scene;
  std::optional<WindowState> focused;
  std::vector<bool> wireframeCalls;
};

class ConsoleCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Harmless to repeat for each test: built-ins that are already registered are not registered
    // again.
    Log::RegisterDefaultCommands();
    SetConsoleShell(&shell);
  }
  void TearDown() override {
    // The shell is a member of the fixture and ends with it, so the global pointer must not
    // outlive the test.
    SetConsoleShell(nullptr);
    // A test's Core is a local of its body and is already gone here.
    g_core = nullptr;
  }

  // Runs one console line; the log entries it wrote after its echo line.
  std::vector<Line> Run(const std::string& line, bool expectRan = true) {
    // The history may still hold lines from before this call. Entries with a higher sequence
    // number are the ones this line wrote.
    const uint64_t before = Log::GetLastSequence();
    std::string output;
    EXPECT_EQ(Log::ExecuteCommand(line, &output), expectRan) << line;
    // The reply names only the first word, in lower case: "FOO bar" gives "Unknown command: foo
    // (try help)".
    EXPECT_EQ(output, expectRan ? "ok" : "Unknown command: " + Lower(Word(line)) + " (try help)") << line;
    std::vector<Line> lines;
    for (const Log::Entry& entry : Log::GetHistory()) {
      if (entry.sequence <= before) continue;
      // The first new entry of a known command must be its echo. The empty placeholder makes the
      // list non-empty, so the following entries are taken as output, and it is removed after the
      // loop. An unknown command has no echo, so its warning is kept as the first line.
      if (lines.empty() && expectRan) {
        EXPECT_EQ(entry.message, "> " + line);
        EXPECT_EQ(entry.category, "Console");
        lines.push_back({});  // the echo: dropped below
        continue;
      }
      lines.emplace_back(entry.level, entry.category, entry.message);
    }
    if (expectRan && !lines.empty()) lines.erase(lines.begin());
    return lines;
  }

  // Folders for a Core inside `dir`.
  static void UseFolders(const test::TempDir& dir) {
    // Set before Init, so that working out the paths creates no folders on disk.
    Paths::SetCreateDirectories(false);
    Paths::SetBaseDirs(dir.path().string(), (dir.path() / "assets").string(), (dir.path() / "local").string());
    const char* argv[] = {"marvolund"};
    Paths::Init(1, argv);
  }

  // The line must hold something other than blanks: with none, start is npos and substr throws.
  // For a single word the end is npos, and the huge length that results is cut at the end of the
  // text.
  static std::string Word(const std::string& line) {
    const auto start = line.find_first_not_of(" \t");
    return line.substr(start, line.find_first_of(" \t", start) - start);
  }
  static std::string Lower(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }

  FakeShell shell;
};

}  // namespace

TEST_F(ConsoleCommands, HelpListsTheEighteenCommandsInNameOrder) {
  // Blanks around the name and its case do not matter for finding the command, but the echo that
  // Run checks keeps the line exactly as typed.
  const auto lines = Run("  HELP  ");
  std::vector<std::string> messages;
  for (const auto& [level, category, message] : lines) {
    EXPECT_EQ(level, kInfo);
    EXPECT_EQ(category, "Console");
    // Keeps the part before the first " - ", so "camera - Print focused window/camera context"
    // becomes "camera".
    messages.push_back(message.substr(0, message.find(" - ")));
  }
  EXPECT_THAT(messages, ElementsAre("camera", "clear", "debug", "exit", "fps", "help", "list_resources", "list_units",
                                    "memory", "quit", "reload_shaders", "reload_textures", "renderer", "scene", "stats",
                                    "version", "vsync", "wireframe"));
  EXPECT_EQ(std::get<2>(lines.front()), "camera - Print focused window/camera context");
  EXPECT_EQ(std::get<2>(lines.back()), "wireframe - Toggle renderer wireframe: wireframe [on|off|toggle]");
  EXPECT_EQ(Log::ListCommands().size(), 18u);
}

TEST_F(ConsoleCommands, FixedTexts) {
  EXPECT_THAT(Run("version"), ElementsAre(Line{kInfo, "Engine", "ostrel development build"}));
  // One line for each level, which also shows that the history keeps Trace and Debug entries.
  EXPECT_THAT(Run("debug"), ElementsAre(Line{kTrace, "Debug", "Trace sample"}, Line{kDebug, "Debug", "Debug sample"},
                                        Line{kInfo, "Debug", "Info sample"}, Line{kWarning, "Debug", "Warning sample"},
                                        Line{kError, "Debug", "Error sample"}));
  EXPECT_THAT(Run("list_units"),
              ElementsAre(Line{kInfo, "Units",
                               "No central unit registry is exposed yet; Spring map viewers load unit/model data "
                               "inside viewport windows."}));
  EXPECT_THAT(Run("list_resources extra words"),
              ElementsAre(Line{kInfo, "Resources", "assets=" + Paths::GetAssetsDir()},
                          Line{kInfo, "Resources", "runtime=" + Paths::GetRuntimeDir()},
                          Line{kInfo, "Resources", "projects=" + Paths::GetProjectsDir()},
                          Line{kInfo, "Resources", "logs=" + Paths::GetLogsDir()}));
}

TEST_F(ConsoleCommands, UnknownAndEmptyLines) {
  EXPECT_THAT(Run("FOO bar", false), ElementsAre(Line{kWarning, "Console", "Unknown command: foo (try help)"}));
  const uint64_t before = Log::GetLastSequence();
  // A marker text: a blank line returns false without touching the output or writing a log entry,
  // unlike an unknown command.
  std::string output = "untouched";
  EXPECT_FALSE(Log::ExecuteCommand(" \t\n", &output));
  EXPECT_EQ(output, "untouched");
  EXPECT_EQ(Log::GetLastSequence(), before);
}

TEST_F(ConsoleCommands, ClearEmptiesTheHistoryWithItsOwnEcho) {
  Log::Write(kInfo, "Engine", "before");
  EXPECT_TRUE(Log::ExecuteCommand("clear"));
  // The echo is written before the handler runs, so it is cleared with the rest, and nothing is
  // logged afterwards.
  EXPECT_THAT(Log::GetHistory(), IsEmpty());
}

TEST_F(ConsoleCommands, WithoutACoreTheCoreCommandsPrintZeros) {
  // The frame number comes from the log and not from a core, so it is printed even when there is
  // none.
  Log::SetFrame(42);
  EXPECT_THAT(Run("fps"), ElementsAre(Line{kInfo, "Performance", "frame=42 target_fps=0.0 capture_fps=0.0"}));
  EXPECT_THAT(
      Run("stats"),
      ElementsAre(Line{kInfo, "Performance",
                       "frame=42 target_fps=0.0 update=0.000000 render=0.000000 total=0.000000 sleep=0.000000"}));
  // Formatted lines too carry their handler's source location.
  const Log::Entry last = Log::GetHistory().back();
  EXPECT_NE(last.file.find("console_commands.cpp"), std::string::npos) << last.file;
  EXPECT_NE(last.function.find("Stats"), std::string::npos) << last.function;
  // Without a core there is no running flag to clear, and the command passes silently.
  EXPECT_THAT(Run("quit"), IsEmpty());
  // The number is process-wide and would otherwise show up in later tests.
  Log::SetFrame(0);
}

TEST_F(ConsoleCommands, CoreRatesTimersAndTheRunningFlag) {
  test::TempDir dir;
  UseFolders(dir);
  Core core;
  g_core = &core;
  core.Rate = 120.0f;
  core.CaptureRate = 30.0f;
  Log::SetFrame(7);
  EXPECT_THAT(Run("fps"), ElementsAre(Line{kInfo, "Performance", "frame=7 target_fps=120.0 capture_fps=30.0"}));

  // Timers that are missing read as 0.
  core.updateTimer = std::make_unique<Timer>(0.001);
  core.renderTimer = std::make_unique<Timer>(0.0025);
  core.frameTimer = std::make_unique<Timer>(0.004);
  EXPECT_THAT(
      Run("stats"),
      ElementsAre(Line{kInfo, "Performance",
                       "frame=7 target_fps=120.0 update=0.001000 render=0.002500 total=0.004000 sleep=0.000000"}));
  // Times are printed with six decimals, so 0.0043333334 reads 0.004333.
  core.sleepTimer = std::make_unique<Timer>(0.0043333334);
  EXPECT_THAT(
      Run("stats"),
      ElementsAre(Line{kInfo, "Performance",
                       "frame=7 target_fps=120.0 update=0.001000 render=0.002500 total=0.004000 sleep=0.004333"}));

  EXPECT_TRUE(core.running);
  EXPECT_THAT(Run("quit"), IsEmpty());
  EXPECT_FALSE(core.running);
  // Raised again so that the second command can be seen to clear it. EXIT does the same as quit,
  // and its extra word is ignored.
  core.running = true;
  EXPECT_THAT(Run("EXIT now"), IsEmpty());
  EXPECT_FALSE(core.running);
  Log::SetFrame(0);
}

TEST_F(ConsoleCommands, RendererState) {
  EXPECT_THAT(Run("renderer"),
              ElementsAre(Line{kInfo, "Renderer",
                               "renderer_active=0 modern=0 wireframe=0 blend=0 depth=0 ui=0.000000 submit=0.000000 "
                               "swap=0.000000"}));
  // The values follow the order of the printed fields. The flags differ between most neighbours so
  // that a mix-up shows, and the first time is rounded up: 0.0012345678 prints as 0.001235.
  shell.renderer = ConsoleShell::RendererState{true, true, false, true, false, 0.0012345678, 0.0005, 0.00825};
  EXPECT_THAT(Run("renderer"),
              ElementsAre(Line{kInfo, "Renderer",
                               "renderer_active=1 modern=1 wireframe=0 blend=1 depth=0 ui=0.001235 submit=0.000500 "
                               "swap=0.008250"}));
}

TEST_F(ConsoleCommands, WireframeArguments) {
  EXPECT_THAT(Run("wireframe on"), ElementsAre(Line{kError, "Renderer", "No renderer available"}));
  // The command finds out that there is no renderer before it tries to set anything.
  EXPECT_THAT(shell.wireframeCalls, IsEmpty());

  shell.renderer = ConsoleShell::RendererState{};
  // The order of the rows matters, since some results depend on the state left by the row before.
  // After two "on" rows the bare command gives 0 and "toggle" gives 1; "maybe" then ends at 0 and
  // "2" at 1, each the opposite of its predecessor. In "1 0" only the first argument counts.
  const std::pair<const char*, bool> cases[] = {
      {"wireframe ON", true},     {"wireframe on", true}, {"wireframe", false},       {"wireframe toggle", true},
      {"wireframe maybe", false}, {"wireframe 2", true},  {"wireframe 1 0", true},    {"wireframe TRUE", true},
      {"wireframe off", false},   {"wireframe 0", false}, {"wireframe False", false},
  };
  for (const auto& [line, expected] : cases) {
    const std::string text = std::string("wireframe=") + (expected ? "1" : "0");
    EXPECT_THAT(Run(line), ElementsAre(Line{kInfo, "Renderer", text})) << line;
    EXPECT_EQ(shell.renderer->wireframe, expected) << line;
  }
  // One call for each line, even where the state was already the wanted one, as in the second row.
  EXPECT_EQ(shell.wireframeCalls.size(), std::size(cases));
}

TEST_F(ConsoleCommands, VSyncWithoutAWindowIsRefusedByTheDriver) {
  EXPECT_THAT(Run("vsync on"), ElementsAre(Line{kError, "Renderer", "No SDL context available"}));
  test::TempDir dir;
  UseFolders(dir);
  Core core;
  g_core = &core;
  // A core whose SDL host is not set gets the same answer as no core at all.
  EXPECT_THAT(Run("vsync on"), ElementsAre(Line{kError, "Renderer", "No SDL context available"}));

  // An SDL host without a window: SDL refuses every swap interval.
  core.sdl = MakeOwned<CoreSDL>();
  const auto lines = Run("vsync on");
  // Guards the front and back calls below, which are undefined on an empty list.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(std::get<2>(lines.front()), "CoreSDL.SetVSync(1)");
  // Looked for anywhere in the list, so that other lines logged during the attempt do not break
  // the test.
  EXPECT_THAT(lines, testing::Contains(Line{kWarning, "Engine",
                                            "(WW) VSync requested but swap interval is 0; using software frame "
                                            "pacing only."}));
  // The last line reports the state that was reached and not the one asked for.
  EXPECT_EQ(lines.back(), (Line{kInfo, "Renderer", "vsync=0"}));
  EXPECT_THAT(Run("vsync"), testing::Contains(Line{kInfo, "Renderer", "vsync=0"}));
  EXPECT_FALSE(core.sdl->vsync);
}

TEST_F(ConsoleCommands, Reloads) {
  EXPECT_THAT(Run("reload_shaders"), ElementsAre(Line{kError, "Shaders", "No renderer available"}));
  EXPECT_THAT(Run("reload_textures"), ElementsAre(Line{kError, "Textures", "No renderer available"}));
  shell.renderer = ConsoleShell::RendererState{};
  EXPECT_THAT(Run("reload_shaders"), ElementsAre(Line{kInfo, "Shaders", "Shaders reloaded"}));
  EXPECT_THAT(Run("reload_textures"), ElementsAre(Line{kInfo, "Textures", "Renderer texture reloaded"}));
  // The renderer stays in place, so the commands must tell a failed reload from a missing
  // renderer.
  shell.shadersBuild = shell.textureLoads = false;
  EXPECT_THAT(Run("reload_shaders"), ElementsAre(Line{kError, "Shaders", "Shader reload failed"}));
  EXPECT_THAT(Run("reload_textures"), ElementsAre(Line{kError, "Textures", "Renderer texture reload failed"}));
}

TEST_F(ConsoleCommands, CameraAndScene) {
  // Having no focused window is an ordinary state and logged as Info, while a missing scene is an
  // Error.
  EXPECT_THAT(Run("camera"), ElementsAre(Line{kInfo, "Camera", "No focused window"}));
  EXPECT_THAT(Run("scene"), ElementsAre(Line{kError, "UI", "No Ostrel shell available"}));

  shell.focused = ConsoleShell::WindowState{1, "Marvolund lobby", true, true, false};
  EXPECT_THAT(Run("camera"), ElementsAre(Line{kInfo, "Camera", "focused window: 1 Marvolund lobby"}));

  shell.scene = ConsoleShell::SceneState{};
  EXPECT_THAT(Run("scene"), ElementsAre(Line{kInfo, "UI", "windows=0 draw_order=0"}));
  // The two numbers are printed as windows and draw_order. Each listed window then gets a Debug
  // line with its id, title, visible, active and iconified, in that order: the last one gives
  // visible=0 active=1 iconified=1.
  shell.scene = ConsoleShell::SceneState{
      3, 2, {{1, "Lobby", true, true, false}, {7, "", false, false, false}, {891, "Key Bindings", false, true, true}}};
  EXPECT_THAT(Run("scene"),
              ElementsAre(Line{kInfo, "UI", "windows=3 draw_order=2"},
                          Line{kDebug, "UI", "window 1 title='Lobby' visible=1 active=1 iconified=0"},
                          Line{kDebug, "UI", "window 7 title='' visible=0 active=0 iconified=0"},
                          Line{kDebug, "UI", "window 891 title='Key Bindings' visible=0 active=1 iconified=1"}));

  // With no shell set, the commands answer as they do for a shell that has nothing to offer,
  // without reaching through the null pointer.
  SetConsoleShell(nullptr);
  EXPECT_THAT(Run("camera"), ElementsAre(Line{kInfo, "Camera", "No focused window"}));
  EXPECT_THAT(Run("scene"), ElementsAre(Line{kError, "UI", "No Ostrel shell available"}));
  EXPECT_THAT(Run("renderer"), ::testing::SizeIs(1));
}

TEST_F(ConsoleCommands, MemoryShowsTheProcessSizesAndThreads) {
  const auto lines = Run("memory");
  // Three is also the length of the prefixes array, so the loop cannot index past its end.
  ASSERT_EQ(lines.size(), 3u);
  const char* prefixes[] = {"VmSize:", "VmRSS:", "Threads:"};  // in the kernel's order
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(std::get<0>(lines[i]), kInfo);
    EXPECT_EQ(std::get<1>(lines[i]), "Performance");
    // With a start position of 0, rfind can match only at the beginning of the text. Just the
    // labels are compared, since the values differ from run to run.
    EXPECT_EQ(std::get<2>(lines[i]).rfind(prefixes[i], 0), 0u) << std::get<2>(lines[i]);
  }
}

TEST_F(ConsoleCommands, RegisteringReplacesOrIgnores) {
  Log::RegisterCommand("", "nothing", [](const std::vector<std::string>&) {});
  // An empty name is ignored, so the count does not grow.
  EXPECT_EQ(Log::ListCommands().size(), 18u);

  std::vector<std::string> seen;
  // Names are matched without regard to case, so "Help" replaces "help" and the count stays at 18.
  // The handler gets the words after the name with their case kept. It refers to the local list,
  // so it must be replaced before this test ends.
  Log::RegisterCommand("Help", "Mine", [&](const std::vector<std::string>& args) { seen = args; });
  EXPECT_THAT(Run("help A b"), IsEmpty());
  EXPECT_THAT(seen, ElementsAre("A", "b"));
  EXPECT_EQ(Log::ListCommands().size(), 18u);

  // A command without a handler is unknown; built-ins are not registered again.
  Log::RegisterCommand("help", "none", nullptr);
  EXPECT_THAT(Run("help", false), ElementsAre(Line{kWarning, "Console", "Unknown command: help (try help)"}));
  Log::RegisterDefaultCommands();
  // Still the single warning: asking for the defaults again does not bring back a built-in that
  // was replaced.
  EXPECT_THAT(Run("help", false), ::testing::SizeIs(1));

  Log::RegisterBuiltinCommandsUnlocked();  // back to the built-ins for the tests after this one
  EXPECT_THAT(Run("help"), ::testing::SizeIs(18));
}
