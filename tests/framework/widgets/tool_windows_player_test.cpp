// The framework's tool windows as a person uses them in the gallery: the top
// panel's start menu opens the debug console, a typed command runs, the
// key-binding editor captures a chord and saves it, and a moved and resized
// window comes back from the window-state file after a restart. Controls
// come from the gallery's layout dump; results from the dump and the files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/display_player.h"
#include "tests/support/program_environment.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"

using namespace std::chrono_literals;

namespace {

class ToolWindowsPlayer : public ::testing::Test {
 protected:
  void Start() {
    player_.reset();
    ++runs_;
    const std::filesystem::path run = dir_.path() / ("run" + std::to_string(runs_));
    std::filesystem::create_directories(run);
    player_ = std::make_unique<test::DisplayPlayer>(GALLERY_TOOL,
                                                    std::vector<std::string>{"ostrel-gallery", "--family", "tools"},
                                                    run, test::ProgramEnvironment(dir_.path()));
    ASSERT_TRUE(player_->WaitForWindow(test_time::Scaled(120s))) << player_->Output();
    ASSERT_TRUE(WaitFor("panel start", [](const test::LayoutEntry&) { return true; }));
  }
  bool WaitFor(const std::string& key, const std::function<bool(const test::LayoutEntry&)>& condition) {
    return player_->WaitForLayout(
        [&](const test::Layout& l) {
          const auto it = l.find(key);
          return it != l.end() && condition(it->second);
        },
        test_time::Scaled(60s));
  }
  bool Has(const std::string& key) {
    return WaitFor(key, [](const test::LayoutEntry&) { return true; });
  }
  test::LayoutEntry At(const std::string& key) const { return player_->CurrentLayout().at(key); }
  bool ClickOn(const std::string& key) {
    if (!Has(key)) return false;
    const test::LayoutEntry e = At(key);
    return player_->MoveTo(e.at("x") + e.at("w") / 2, e.at("y") + e.at("h") / 2) && player_->Press() &&
           player_->Release();
  }
  // Start, then a menu item.
  bool Menu(const std::string& item) {
    return ClickOn("panel start") &&
           WaitFor("panel start", [](const test::LayoutEntry& e) { return e.at("open") == 1; }) &&
           ClickOn("panel menu." + item);
  }
  void Type(const std::string& text) {
    for (const char c : text) ASSERT_TRUE(player_->Key(std::string(1, c)));
  }
  void Quit() { EXPECT_EQ(player_->KeyUntilItQuits("F10"), 0) << player_->Output(); }
  std::filesystem::path Runtime() const { return dir_.path() / "data" / "ostrel-gallery"; }

  test::TempDir dir_;
  std::unique_ptr<test::DisplayPlayer> player_;
  int runs_ = 0;
};

}  // namespace

TEST_F(ToolWindowsPlayer, TheStartMenuOpensTheConsoleAndHelpListsTheCommands) {
  Start();
  ASSERT_TRUE(Menu("console")) << player_->Output();
  ASSERT_TRUE(WaitFor("window tool.892", [](const test::LayoutEntry& e) { return e.at("visible") == 1; }));
  ASSERT_TRUE(ClickOn("widget console.command"));
  ASSERT_TRUE(WaitFor("widget console.command", [](const test::LayoutEntry& e) { return e.at("focused") == 1; }));
  const long before = At("console view").at("total");
  Type("help");
  ASSERT_TRUE(player_->Key("Return"));
  ASSERT_TRUE(WaitFor("console view", [before](const test::LayoutEntry& e) {
    return e.at("history") == 1 && e.at("total") > before + 15;
  })) << player_->Output();
  Quit();

  // The command ran through the log's registry, and the history was kept.
  std::string log;
  for (const auto& entry : std::filesystem::directory_iterator(Runtime() / "logs"))
    if (entry.path().extension() == ".log") log += test::ReadFile(entry.path());
  EXPECT_NE(log.find("> help"), std::string::npos);
  for (const char* command : {"reload_shaders", "renderer", "fps", "quit"})
    EXPECT_NE(log.find(command), std::string::npos) << command;
  EXPECT_EQ(test::ReadFile(Runtime() / "state" / "console-history.txt"), "help\n");
}

TEST_F(ToolWindowsPlayer, TheEditorCapturesAChordAndSaveIsReadBackAtRestart) {
  Start();
  ASSERT_TRUE(ClickOn("panel task.891"));
  ASSERT_TRUE(ClickOn("widget keys.CameraDown.secondary")) << player_->Output();
  ASSERT_TRUE(WaitFor("keys state", [](const test::LayoutEntry& e) { return e.at("capturing") == 1; }));
  ASSERT_TRUE(player_->Key("ctrl+shift+y"));
  ASSERT_TRUE(WaitFor("keys state", [](const test::LayoutEntry& e) {
    return e.at("capturing") == 0 && e.at("dirty") == 1;
  })) << player_->Output();
  ASSERT_TRUE(ClickOn("widget keys.save"));
  ASSERT_TRUE(WaitFor("keys state", [](const test::LayoutEntry& e) { return e.at("dirty") == 0; }));
  Quit();
  const std::filesystem::path file = Runtime() / "state" / "keybindings.json";
  EXPECT_NE(test::ReadFile(file).find("Ctrl+Shift+Y"), std::string::npos);

  // The restarted program holds the chord: offering it to another action is a conflict.
  Start();
  ASSERT_TRUE(ClickOn("panel task.891"));
  ASSERT_TRUE(ClickOn("widget keys.CameraUp.secondary")) << player_->Output();
  ASSERT_TRUE(WaitFor("keys state", [](const test::LayoutEntry& e) { return e.at("capturing") == 1; }));
  ASSERT_TRUE(player_->Key("ctrl+shift+y"));
  EXPECT_TRUE(WaitFor("keys state", [](const test::LayoutEntry& e) { return e.at("conflict") == 1; }));
  ASSERT_TRUE(player_->Key("Escape"));
  Quit();
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".bad"));
}

TEST_F(ToolWindowsPlayer, AMovedAndResizedWindowComesBackFromTheWindowStateFile) {
  Start();
  ASSERT_TRUE(Has("window tools"));
  const test::LayoutEntry start = At("window tools");
  // The right edge 200 pixels in, then the title strip 60 right and 40 down.
  const long edgeX = start.at("x") + start.at("w") - 2, midY = start.at("y") + start.at("h") / 2;
  ASSERT_TRUE(player_->Drag(edgeX, midY, edgeX - 200, midY));
  ASSERT_TRUE(WaitFor("window tools", [&](const test::LayoutEntry& e) { return e.at("w") < start.at("w") - 150; }));
  const long titleX = start.at("x") + 300, titleY = start.at("y") + 12;
  ASSERT_TRUE(player_->Drag(titleX, titleY, titleX + 60, titleY + 40));
  ASSERT_TRUE(WaitFor("window tools", [&](const test::LayoutEntry& e) { return e.at("x") > start.at("x") + 40; }));
  const test::LayoutEntry moved = At("window tools");
  Quit();
  ASSERT_TRUE(std::filesystem::exists(Runtime() / "state" / "window-state.json"));

  Start();
  ASSERT_TRUE(Has("window tools"));
  EXPECT_EQ(At("window tools").at("x"), start.at("x")) << "nothing reads the file at start-up";
  ASSERT_TRUE(Menu("load_state"));
  EXPECT_TRUE(WaitFor("window tools", [&](const test::LayoutEntry& e) {
    return std::abs(e.at("x") - moved.at("x")) <= 1 && std::abs(e.at("y") - moved.at("y")) <= 1 &&
           std::abs(e.at("w") - moved.at("w")) <= 1 && std::abs(e.at("h") - moved.at("h")) <= 1;
  })) << player_->Output();
  Quit();
}
