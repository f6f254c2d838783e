// The window-state file: written, read back, fixed up and applied.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "framework/core/paths.h"
#include "framework/render/ui_scale.h"
#include "framework/windows/ostrel.h"
#include "tests/framework/windows/desktop_fixture.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

using nlohmann::json;

namespace {

// A widget with one key of its own, so that a round trip shows the children.
class CountingWidget : public GLChildWindow {
 public:
  using GLChildWindow::GLChildWindow;
  // This name is saved under "type", beside the widget's own keys; the round trip below looks for
  // "counter" there.
  std::string StateTypeName() const override { return "counter"; }
  void SaveWidgetState(json& out) override { out["count"] = count; }
  // Takes the count when it is there as an integer. With the key missing or of another type the
  // widget keeps the value it has, so a state that was not applied shows as 0 in the round trip.
  void ApplyWidgetState(const json& state) override {
    if (state.contains("count") && state["count"].is_number_integer()) count = state["count"].get<int>();
  }
  int count = 0;
};

// Paths in a fresh folder: the window-state file lives there, preset 1440p.
class WindowStateTest : public ::testing::Test {
 protected:
  // The variables are cleared before Paths::Init, so a window filter, preset or state file set in
  // the caller's shell does not steer the tests. A test that changes OSTREL_WINDOW_SESSION later
  // calls Paths::Init again after the change.
  void SetUp() override {
    env.Unset("OSTREL_WINDOWS").Unset("OSTREL_WINDOW_SESSION").Unset("OSTREL_GFX_PRESET");
    env.Unset("OSTREL_WINDOW_STATE_FILE");
    Paths::SetBaseDirs(dir.path().string(), (dir.path() / "assets").string(), (dir.path() / "local").string());
    const char* argv[] = {"marvolund"};
    Paths::Init(1, argv);
    file = (dir.path() / "window-state.json").string();
  }
  // The zoom is shared by the whole process and the round trip leaves it at 2.0, which would
  // otherwise carry over into the next test.
  void TearDown() override { UIScale::SetZoom(1.0); }

  test::ScopedEnv env;
  test::TempDir dir;
  std::string file;
};

// y grows upward, so (x1, y1) is the top left corner and (x2, y2) the bottom right. The tolerance
// leaves room for rounding where corners are scaled by the zoom.
void ExpectRect(const GLWindow* w, double x1, double y1, double x2, double y2) {
  EXPECT_NEAR(w->x1, x1, 1e-9);
  EXPECT_NEAR(w->y1, y1, 1e-9);
  EXPECT_NEAR(w->x2, x2, 1e-9);
  EXPECT_NEAR(w->y2, y2, 1e-9);
}

}  // namespace

// Saves from one desktop and loads into a second one whose windows have the same ids but other
// corners, so a match must come from the file.
TEST_F(WindowStateTest, AFileWrittenByTheProgramComesBackWithGeometryFlagsChildrenAndOrder) {
  json saved;
  {
    test::TestDesktop d;
    GLWindow* a = d.AddWindow(1, -0.8, 0.7, -0.1, 0.1);
    GLWindow* b = d.AddWindow(5, 0.1, 0.5, 0.6, -0.3);
    d.AddWindow(7, -0.3, 0.0, 0.3, -0.6)->iconified = true;
    auto* widget = b->AddChild<CountingWidget>(3, 3);
    widget->count = 42;
    widget->sx1 = 0.25;
    a->debugOverlay = true;
    b->SetMaximized(true);
    // Differs from the order of creation (1, 5, 7), so the saved draw order cannot match by
    // chance.
    d.ostrel.zOrder = {5, 1, 7};
    // Both values lie above their upper limits: 9 rows are stored as 6 and a height of 300 as 240,
    // and the second desktop gets the limited values.
    d.ostrel.SetTopPanelRows(9);
    d.ostrel.SetStatusBarHeight(300);
    d.ostrel.SetTransformEditMode(true, false);
    // The corners were set at zoom 1.0, are saved at 2.0 and loaded from 1.0 again, and must still
    // come back as they were.
    UIScale::SetZoom(2.0);
    ASSERT_TRUE(d.ostrel.SaveWindowState(file));
    saved = json::parse(test::ReadFile(file));
  }
  EXPECT_EQ(saved["top_panel_rows"], 6u);
  EXPECT_EQ(saved["global_status_bar_height_px"], 240.0);
  EXPECT_EQ(saved["draw_order"], json({5, 1, 7}));
  // Index 1 is window 5: the array follows the order in which the windows were added. In draw
  // order, index 1 would be window 1, which has no children.
  ASSERT_EQ(saved["windows"][1]["children"].size(), 1u);
  EXPECT_EQ(saved["windows"][1]["children"][0]["key"], 3);
  EXPECT_EQ(saved["windows"][1]["children"][0]["state"]["count"], 42);
  EXPECT_EQ(saved["windows"][1]["children"][0]["state"]["type"], "counter");

  // Back to 1.0, so that the 2.0 expected after the load has to come from the file.
  UIScale::SetZoom(1.0);
  test::TestDesktop d;
  GLWindow* a = d.AddWindow(1, 0, 0, 0.1, -0.1);
  GLWindow* b = d.AddWindow(5, 0, 0, 0.1, -0.1);
  GLWindow* c = d.AddWindow(7, 0, 0, 0.1, -0.1);
  // The widget is created before the load, because the saved state is applied to a child that is
  // already there under the same key.
  auto* widget = b->AddChild<CountingWidget>(3, 3);
  ASSERT_TRUE(d.ostrel.LoadWindowState(file)) << d.ostrel.WindowState().LastError();
  EXPECT_NEAR(UIScale::GetZoom(), 2.0, 1e-12);
  ExpectRect(a, -0.8, 0.7, -0.1, 0.1);
  EXPECT_TRUE(a->debugOverlay);
  EXPECT_TRUE(b->maximized);
  double l, t, r, bo;
  // Window 5 comes back maximized, so its current corners do not show its saved place. The
  // windowed rectangle must still hold the corners from before SetMaximized, such as 0.1 and -0.3.
  b->GetWindowedRect(l, t, r, bo);
  EXPECT_NEAR(l, 0.1, 1e-9);
  EXPECT_NEAR(bo, -0.3, 1e-9);
  EXPECT_FALSE(c->iconified);
  EXPECT_FALSE(c->visible) << "an active window saved iconified comes back hidden";
  EXPECT_EQ(widget->count, 42);
  EXPECT_DOUBLE_EQ(widget->sx1, 0.25);
  EXPECT_EQ(d.ostrel.zOrder, (std::vector<int>{5, 1, 7}));
  EXPECT_EQ(d.ostrel.TopPanel().rows, 6);
  EXPECT_EQ(d.ostrel.StatusBar().height, 240.0);
  EXPECT_TRUE(d.ostrel.View().transformEdit);
  EXPECT_TRUE(d.ostrel.WindowState().Problems().empty());
}

// The zoom, the panel rows and the bar height are read with schema 4 but not with schema 1 or
// none, where they stay at 1.0, 3 and 69. The window corners and the transform edit flag are read
// in all three cases.
TEST_F(WindowStateTest, SchemaDecidesWhichShellValuesAreRead) {
  struct Case {
    json schema;
    bool shellValues;
  };
  // The null schema stands for a file without the key: it is not copied into the document.
  for (const Case& c : {Case{json(), false}, Case{1, false}, Case{4, true}}) {
    test::TestDesktop d;
    d.AddWindow(1, -0.2, 0.2, 0.2, -0.2);
    json doc = {{"layout_revision", 24},
                {"gfx_preset", "1440p"},
                {"ui_scale", 1.5},
                {"top_panel_rows", 0u},
                {"transform_edit_enabled", true},
                {"global_status_bar_height_px", 20},
                {"windows", json::array({{{"id", 1}, {"x1", -0.5}, {"x2", 0.5}}})}};
    if (!c.schema.is_null()) doc["schema"] = c.schema;
    ASSERT_TRUE(d.ostrel.ApplyWindowStateJson(doc));
    // With schema 4 the zoom of 1.5 scales the file's corner, -0.5 * 1.5 = -0.75. In the other
    // cases the corner is taken as written.
    EXPECT_NEAR(d.ostrel.FindWindow(1)->x1, c.shellValues ? -0.75 : -0.5, 1e-9) << doc.dump();
    EXPECT_NEAR(UIScale::GetZoom(), c.shellValues ? 1.5 : 1.0, 1e-12);
    // The file's values lie below the lower limits, so 0 rows become 1 and a height of 20 becomes
    // 44.
    EXPECT_EQ(d.ostrel.TopPanel().rows, c.shellValues ? 1 : 3);
    EXPECT_EQ(d.ostrel.StatusBar().height, c.shellValues ? 44.0 : 69.0);
    EXPECT_TRUE(d.ostrel.View().transformEdit);
    // The next round expects a zoom of 1.0 when its file's scale is not read.
    UIScale::SetZoom(1.0);
  }
  test::TestDesktop d;
  ASSERT_TRUE(d.ostrel.ApplyWindowStateJson(
      {{"schema", 4}, {"layout_revision", 24}, {"top_panel_rows", 3.0}, {"windows", json::array()}}));
  EXPECT_EQ(d.ostrel.TopPanel().rows, 3) << "a float row count is not read";
}

TEST_F(WindowStateTest, AnotherRevisionOrPresetOrAFilteredSessionChangesNothing) {
  // An older revision, no revision at all, and the right revision with another preset: each is
  // refused as a whole.
  for (const json& doc :
       {json{{"layout_revision", 23}}, json::object(), json{{"layout_revision", 24}, {"gfx_preset", "1080p"}}}) {
    test::TestDesktop d;
    d.AddWindow(1, -0.2, 0.2, 0.2, -0.2);
    json full = doc;
    // The flag is off on a fresh desktop and an accepted file would turn it on, so it shows
    // whether a refused file was applied in part.
    full["transform_edit_enabled"] = true;
    EXPECT_FALSE(d.ostrel.ApplyWindowStateJson(full)) << doc.dump();
    EXPECT_FALSE(d.ostrel.View().transformEdit);
  }
  {
    test::TestDesktop d;
    EXPECT_TRUE(d.ostrel.ApplyWindowStateJson({{"layout_revision", 24}})) << "no preset reads as 1440p";
  }
  // With a filtered session loading is refused, while saving reports success and writes nothing,
  // so such a session does not replace the full layout.
  env.Set("OSTREL_WINDOW_SESSION", "tools");
  const char* argv[] = {"marvolund"};
  Paths::Init(1, argv);
  test::TestDesktop d;
  EXPECT_FALSE(d.ostrel.ApplyWindowStateJson({{"layout_revision", 24}, {"transform_edit_enabled", true}}));
  EXPECT_TRUE(d.ostrel.SaveWindowState(file));
  EXPECT_FALSE(std::filesystem::exists(file));
  // "ALL" counts as no filter, so the same desktop now writes its file.
  env.Set("OSTREL_WINDOW_SESSION", "ALL");
  Paths::Init(1, argv);
  EXPECT_TRUE(d.ostrel.SaveWindowState(file));
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(WindowStateTest, AStaleDrawOrderIsRebuiltAndTheFileRewritten) {
  // Integer ids of open windows keep their order, repeats and other types are dropped, and missing
  // windows are appended in the order 7, 5, 1. So [1, 1] gives 1, 7, 5, and [1.0, 5] loses the
  // float and gives 5, 7, 1.
  struct Case {
    json order;
    std::vector<int> expected;
    bool rewritten;
  };
  const Case cases[] = {
      {json({5, 1}), {5, 1, 7}, true},   {json({7, 5, 1}), {7, 5, 1}, false}, {json({1, 1}), {1, 7, 5}, true},
      {json({1.0, 5}), {5, 7, 1}, true}, {json({"1"}), {7, 5, 1}, true},
  };
  for (const Case& c : cases) {
    test::TestDesktop d;
    d.AddWindow(1, -0.2, 0.2, 0.2, -0.2);
    d.AddWindow(5, -0.2, 0.2, 0.2, -0.2);
    d.AddWindow(7, -0.2, 0.2, 0.2, -0.2);
    std::filesystem::remove(file);
    // The file is written without a "windows" key, so finding one after the load proves that the
    // program saved the file again.
    test::WriteFile(file, json{{"layout_revision", 24}, {"draw_order", c.order}}.dump());
    ASSERT_TRUE(d.ostrel.LoadWindowState(file));
    EXPECT_EQ(d.ostrel.zOrder, c.expected) << c.order.dump();
    const json now = json::parse(test::ReadFile(file));
    EXPECT_EQ(now.contains("windows"), c.rewritten) << c.order.dump();
    if (c.rewritten) {
      EXPECT_EQ(now["draw_order"].size(), 3u);
    }
  }
}

TEST_F(WindowStateTest, FixupRewritesThePanelWeightsWhereverTheIdSits) {
  json doc = {{"windows",
               json::array({{{"id", 3},
                             {"children", json::array({{{"key", 0},
                                                        {"state",
                                                         {{"id", 18002},
                                                          {"auto_layout_fixed_px", {{"1", 40}, {"2", 60}, {"3", 10}}},
                                                          {"auto_layout_weights", "broken"}}}}})}}})}};
  // The object is found by its id 18002 inside a child's state. Entries "1" and "2" leave the
  // fixed sizes and get weights instead, even where the old weights were a string; entry "3" stays
  // fixed.
  Ostrel::FixupWindowStateJson(doc);
  const json& state = doc["windows"][0]["children"][0]["state"];
  EXPECT_EQ(state["auto_layout_weights"], json({{"1", 0.53}, {"2", 0.47}}));
  EXPECT_EQ(state["auto_layout_fixed_px"], json({{"3", 10}}));
  // Another id is left alone, although it has a fixed size for "1" too.
  json other = {{"id", 18001}, {"auto_layout_fixed_px", {{"1", 40}}}};
  Ostrel::FixupWindowStateJson(other);
  EXPECT_FALSE(other.contains("auto_layout_weights"));
}

TEST_F(WindowStateTest, ABrokenFileIsReportedAndKeptAsideNeverOverwritten) {
  test::TestDesktop d;
  d.AddWindow(1, -0.2, 0.2, 0.2, -0.2);
  test::WriteFile(file, "{\"layout_revision\": 24, \"windows\": [");
  EXPECT_FALSE(d.ostrel.LoadWindowState(file));
  EXPECT_NE(d.ostrel.WindowState().LastError().find("not valid json"), std::string::npos);
  EXPECT_EQ(test::ReadFile(file + ".bad"), "{\"layout_revision\": 24, \"windows\": [");
  // The load has already copied the broken text aside, so this save may replace the file itself.
  EXPECT_TRUE(d.ostrel.SaveWindowState(file));
  EXPECT_EQ(test::ReadFile(file + ".bad"), "{\"layout_revision\": 24, \"windows\": [") << "the copy survives a save";

  // Wrong types: read as defaults, reported, the user's text kept beside the file.
  const std::string typed =
      R"({"layout_revision": 24, "transform_edit_enabled": "yes", "windows": [{"id": 1, "x1": "left", "visible": 0}]})";
  test::WriteFile(file, typed);
  // Unlike a parse failure, wrong types do not fail the load. "yes", "left" and the number 0 make
  // the three problems, and each field keeps the value it had; 0 is not read as false.
  EXPECT_TRUE(d.ostrel.LoadWindowState(file));
  EXPECT_NEAR(d.ostrel.FindWindow(1)->x1, -0.2, 1e-12);
  EXPECT_TRUE(d.ostrel.FindWindow(1)->visible);
  EXPECT_FALSE(d.ostrel.View().transformEdit);
  ASSERT_EQ(d.ostrel.WindowState().Problems().size(), 3u);
  // The name ending in .bad still holds the first broken text, so the second copy gets the next
  // number.
  EXPECT_EQ(test::ReadFile(file + ".bad.2"), typed);
}

// The exit save reads what it replaces, loaded or not: a text that is no
// json object goes aside first, a layout of ours is simply replaced.
TEST_F(WindowStateTest, TheExitSaveKeepsAFileThatDoesNotParseAsideBeforeReplacingIt) {
  test::TestDesktop d;
  d.AddWindow(1, -0.2, 0.2, 0.2, -0.2);
  struct Case {
    const char* what;
    std::string text;
    bool keptAside;
  };
  // Valid json, but 100 nested arrays inside an object exceed the limit of 64 levels, so it is
  // treated like a text that does not parse.
  const std::string deep = "{\"windows\": " + std::string(100, '[') + std::string(100, ']') + "}";
  for (const Case& c :
       {Case{"cut short", "{\"layout_revision\": 24, \"windows\": [", true}, Case{"no object", "[1, 2, 3]", true},
        Case{"too deep", deep, true}, Case{"empty", "", true}, Case{"a layout", "{\"layout_revision\": 3}", false}}) {
    SCOPED_TRACE(c.what);
    // Each round starts without a copy, so one left by the round before cannot pass for a new one.
    std::filesystem::remove(file + ".bad");
    test::WriteFile(file, c.text);
    ASSERT_TRUE(d.ostrel.SaveWindowState(file));
    EXPECT_EQ(std::filesystem::exists(file + ".bad"), c.keptAside);
    if (c.keptAside) {
      EXPECT_EQ(test::ReadFile(file + ".bad"), c.text);
    }
    EXPECT_EQ(json::parse(test::ReadFile(file))["layout_revision"], 24);
  }
  // Every free name taken: nothing is written over the player's text.
  test::WriteFile(file, "{broken");
  // The names run from .bad through .bad.2 up to .bad.99. With none left the save fails and leaves
  // the file as it was.
  for (int n = 1; n <= 99; ++n) test::WriteFile(file + ".bad" + (n == 1 ? "" : "." + std::to_string(n)), "x");
  EXPECT_FALSE(d.ostrel.SaveWindowState(file));
  EXPECT_EQ(test::ReadFile(file), "{broken");
}

// Corners no layout has (far off the screen, or so large that the window's
// size overflows) keep the window where it is and are reported; the sane
// corners of the same window still apply.
TEST_F(WindowStateTest, CornersFarOffTheScreenKeepTheWindowWhereItIs) {
  test::TestDesktop d;
  d.AddWindow(1, -0.2, 0.2, 0.2, -0.2);
  d.AddWindow(5, 0.1, 0.5, 0.6, -0.3);
  // The four problems are x1, y1 and x2 of window 1 and windowed_x1 of window 5. For window 1 the
  // width alone would be 2e308, beyond the range of a double.
  test::WriteFile(file, R"({"layout_revision": 24, "windows": [
      {"id": 1, "x1": -1e308, "y1": 1e308, "x2": 1e308, "y2": -0.5},
      {"id": 5, "x1": 0.0, "y1": 0.4, "x2": 0.5, "y2": -0.2, "maximized": true,
       "windowed_x1": 1001, "windowed_y1": 0.4, "windowed_x2": 0.5, "windowed_y2": -0.2}]})");
  ASSERT_TRUE(d.ostrel.LoadWindowState(file));
  ExpectRect(d.ostrel.FindWindow(1), -0.2, 0.2, 0.2, -0.5);
  EXPECT_EQ(d.ostrel.WindowState().Problems().size(), 4u);
  GLWindow* five = d.ostrel.FindWindow(5);
  ASSERT_TRUE(five->maximized);
  five->SetMaximized(false);
  // The refused 1001 gives way to the file's x1, so the left edge is 0.0 and not the 0.1 the
  // window started with.
  ExpectRect(five, 0.0, 0.4, 0.5, -0.2);
}

// A file nested far deeper than any layout (here a few hundred kilobytes,
// well within the size cap) is refused before it is parsed, and kept aside.
TEST_F(WindowStateTest, AFileNestedDeeperThanAnyLayoutIsRefusedAndKeptAside) {
  test::TestDesktop d;
  d.AddWindow(1, -0.2, 0.2, 0.2, -0.2);
  const size_t depth = 200000;
  const std::string deep =
      R"({"layout_revision": 24, "windows": )" + std::string(depth, '[') + std::string(depth, ']') + "}";
  test::WriteFile(file, deep);
  EXPECT_FALSE(d.ostrel.LoadWindowState(file));
  EXPECT_NE(d.ostrel.WindowState().LastError().find("nested deeper than 64 levels"), std::string::npos)
      << d.ostrel.WindowState().LastError();
  EXPECT_EQ(test::ReadFile(file + ".bad"), deep);
  ExpectRect(d.ostrel.FindWindow(1), -0.2, 0.2, 0.2, -0.2);
}

TEST_F(WindowStateTest, AFileThatCannotBeReadIsNeverSavedOver) {
  test::TestDesktop d;
  // A directory cannot be read as a file whatever rights the test runs with, whereas permission
  // bits would not stop root.
  std::filesystem::create_directories(file);  // something is there, but not a file
  EXPECT_FALSE(d.ostrel.LoadWindowState(file));
  EXPECT_FALSE(d.ostrel.SaveWindowState(file));
  EXPECT_TRUE(std::filesystem::is_directory(file));
  // A missing file and an empty path also make the load return false.
  EXPECT_FALSE(d.ostrel.LoadWindowState((dir.path() / "missing.json").string()));
  EXPECT_FALSE(d.ostrel.LoadWindowState(""));
}
