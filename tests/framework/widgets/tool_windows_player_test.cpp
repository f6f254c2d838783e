// The framework's tool windows as a person uses them in the gallery: the top
// panel's start menu opens the debug console, a typed command runs, the
// key-binding editor captures a chord and saves it, and a moved and resized
// window comes back from the window-state file after a restart. Controls
// come from the gallery's layout dump; results from the dump and the files.
// The keys the start menu names open the windows it names.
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
#include "tests/support/window_pixels.h"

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

// Pixels of the box that differ between two reads of the window.
int ChangedPixels(const test::WindowPixels& a, const test::WindowPixels& b, const test::LayoutEntry& box) {
  if (a.width != b.width || a.height != b.height) return -1;
  int changed = 0;
  for (long y = std::max(0L, box.at("y")); y < std::min<long>(a.height, box.at("y") + box.at("h")); ++y)
    for (long x = std::max(0L, box.at("x")); x < std::min<long>(a.width, box.at("x") + box.at("w")); ++x) {
      const uint8_t* p = a.At(static_cast<int>(x), static_cast<int>(y));
      const uint8_t* q = b.At(static_cast<int>(x), static_cast<int>(y));
      if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24) ++changed;
    }
  return changed;
}

// Each key the start menu names shows its window, drawn over the family
// window, and the same key hides it again.
TEST_F(ToolWindowsPlayer, TheKeysTheStartMenuNamesOpenAndCloseTheirWindows) {
  Start();
  const struct {
    const char* key;
    const char* window;
  } cases[] = {{"F1", "window tool.9001"}, {"F7", "window tool.892"}, {"F8", "window tool.891"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    test::WindowPixels before, shown, hidden;
    ASSERT_TRUE(test::ReadWindowPixels(player_->WindowId(), before));
    ASSERT_TRUE(player_->Key(c.key));
    ASSERT_TRUE(WaitFor(c.window, [](const test::LayoutEntry& e) { return e.at("visible") == 1; }))
        << player_->Output();
    const test::LayoutEntry box = At(c.window);
    const long area = box.at("w") * box.at("h");
    ASSERT_GT(area, 0);
    // Most of the box changes once the window is on screen, and again once it is hidden.
    int changed = 0;
    auto changedFrom = [&](const test::WindowPixels& from, test::WindowPixels& now) {
      return test::WaitFor(
          [&] {
            changed = test::ReadWindowPixels(player_->WindowId(), now) ? ChangedPixels(from, now, box) : -1;
            return changed * 4 > area;
          },
          test_time::Scaled(30s));
    };
    ASSERT_TRUE(changedFrom(before, shown)) << "shown: " << changed << " of " << area << " pixels changed";
    ASSERT_TRUE(player_->Key(c.key));
    ASSERT_TRUE(WaitFor(c.window, [](const test::LayoutEntry& e) { return e.at("visible") == 0; }))
        << player_->Output();
    EXPECT_TRUE(changedFrom(shown, hidden)) << "hidden: " << changed << " of " << area << " pixels changed";
  }
  Quit();
}

// The key-binding table draws its rows at the window's text size: a full
// table of them shows, and the wheel scrolls to the rest.
TEST_F(ToolWindowsPlayer, TheBindingTableShowsItsRowsAndScrollsToTheRest) {
  Start();
  ASSERT_TRUE(player_->Key("F8"));
  ASSERT_TRUE(WaitFor("keys state", [](const test::LayoutEntry& e) { return e.at("rows") > 0; })) << player_->Output();
  auto shown = [this] {
    std::vector<std::string> ids;
    for (const auto& [key, entry] : player_->CurrentLayout())
      if (key.rfind("widget keys.", 0) == 0 && key.size() > 8 && key.substr(key.size() - 8) == ".primary")
        ids.push_back(key);
    return ids;
  };
  const long rows = At("keys state").at("rows");
  const std::vector<std::string> first = shown();
  EXPECT_GE(first.size(), 12u) << player_->Output();
  ASSERT_GT(rows, static_cast<long>(first.size())) << "more actions than fit: the rest is scrolled to";
  // Each row is as high as its text and a little, not grown with the table.
  const test::LayoutEntry cell = At(first.front());
  EXPECT_LE(cell.at("h"), At("widget keys.table").at("h") / 12);

  const test::LayoutEntry table = At("widget keys.table");
  ASSERT_TRUE(player_->MoveTo(table.at("x") + table.at("w") / 2, table.at("y") + table.at("h") / 2));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(player_->Press(5) && player_->Release(5));
  ASSERT_TRUE(WaitFor("keys state", [](const test::LayoutEntry& e) { return e.at("scroll") > 0; }))
      << player_->Output();
  EXPECT_NE(shown(), first);
  Quit();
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
