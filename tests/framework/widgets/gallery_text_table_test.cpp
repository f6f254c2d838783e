// The text and table widgets as a player uses them in the gallery: typing,
// copying and pasting through the real X clipboard, clicks, a Shift-click
// range and a column border drag, checked through the gallery's dump and the
// window's pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "tests/support/display_player.h"
#include "tests/support/program_environment.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"
#include "tests/support/window_pixels.h"
#include "tests/support/x_clipboard.h"

using namespace std::chrono_literals;

namespace {

std::chrono::milliseconds Guard(std::chrono::seconds s) { return test_time::Scaled(std::chrono::milliseconds(s)); }

class GalleryPlayer {
 public:
  explicit GalleryPlayer(const std::string& family)
      : player(GALLERY_TOOL, {"ostrel-gallery", "--family", family, "--window-size", "1280x720"}, dir.path(),
               test::ProgramEnvironment(dir.path())) {}

  // Waits for the window and for a drawn frame of `widget` (its dump line
  // with `drawnKey` > 0).
  bool Start(const std::string& widget, const std::string& drawnKey) {
    return player.WaitForWindow(Guard(120s)) && player.WaitForLayout(
                                                    [&](const test::Layout& l) {
                                                      const auto it = l.find("widget " + widget);
                                                      return it != l.end() && it->second.count(drawnKey) &&
                                                             it->second.at(drawnKey) > 0;
                                                    },
                                                    Guard(60s));
  }
  test::LayoutEntry Widget(const std::string& name) const {
    const test::Layout l = player.CurrentLayout();
    const auto it = l.find("widget " + name);
    return it == l.end() ? test::LayoutEntry{} : it->second;
  }
  // Waits until the widget's dump line has `key` == `value`.
  bool WaitFor(const std::string& name, const std::string& key, long value) {
    return player.WaitForLayout(
        [&](const test::Layout& l) {
          const auto it = l.find("widget " + name);
          return it != l.end() && it->second.count(key) && it->second.at(key) == value;
        },
        Guard(30s));
  }
  bool ClickMiddle(const std::string& name) {
    const test::LayoutEntry w = Widget(name);
    return !w.empty() && player.Click(w.at("x") + w.at("w") / 2, w.at("y") + w.at("h") / 2);
  }
  // The clipboard once it reads `expected` (or what it reads at the deadline).
  std::string ClipboardAfterCopy(const std::string& expected) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + Guard(20s);
    do {
      text = test::ReadXClipboard();
      if (text == expected) break;
    } while (std::chrono::steady_clock::now() < deadline);
    return text;
  }

  test::TempDir dir;
  test::DisplayPlayer player;
};

TEST(GalleryTextTable, TypingCopyAndPasteThroughTheXClipboard) {
  GalleryPlayer g("text");
  ASSERT_TRUE(g.Start("text.area", "len")) << g.player.Output();

  ASSERT_TRUE(g.ClickMiddle("text.input")) << g.player.XdoLog();
  ASSERT_TRUE(g.WaitFor("text.input", "focused", 1)) << g.player.Output();
  ASSERT_TRUE(g.player.Type("hello gallery"));
  ASSERT_TRUE(g.WaitFor("text.input", "len", 13)) << g.player.Output();
  EXPECT_EQ(g.Widget("text.input").at("caret"), 13);
  EXPECT_EQ(g.Widget("text.input").at("changes"), 13);
  g.player.Key("shift+Home");
  ASSERT_TRUE(g.WaitFor("text.input", "sel_start", 0)) << g.player.Output();
  EXPECT_EQ(g.Widget("text.input").at("sel_end"), 13);
  g.player.Key("ctrl+c");
  EXPECT_EQ(g.ClipboardAfterCopy("hello gallery"), "hello gallery");
  EXPECT_TRUE(g.WaitFor("text.input", "clipboard", 1)) << g.player.Output();
  g.player.Key("Return");
  EXPECT_TRUE(g.WaitFor("text.input", "submits", 1)) << g.player.Output();

  // Another program's text pasted into the area: the carriage return pair
  // becomes one line break, the control byte is dropped.
  ASSERT_TRUE(test::WriteXClipboard("pasted\r\nline\x01!", g.dir.path()));
  const long before = g.Widget("text.area").at("len");
  ASSERT_TRUE(g.ClickMiddle("text.area"));
  ASSERT_TRUE(g.WaitFor("text.area", "focused", 1)) << g.player.Output();
  g.player.Key("ctrl+End");
  g.player.Key("ctrl+v");
  ASSERT_TRUE(g.WaitFor("text.area", "len", before + 12)) << g.player.Output();
  ASSERT_TRUE(g.player.Type("ok"));
  ASSERT_TRUE(g.WaitFor("text.area", "len", before + 14)) << g.player.Output();
  // Copying with markup gives the visible text.
  g.player.Key("ctrl+a");
  g.player.Key("ctrl+c");
  const std::string copied = g.ClipboardAfterCopy("");
  EXPECT_NE(copied.find("Ostrel text area: colour tags are hidden."), std::string::npos) << copied;
  EXPECT_NE(copied.find("pasted\nline!ok"), std::string::npos) << copied;
  EXPECT_EQ(copied.find('{'), std::string::npos) << copied;

  // The password field never gives its text to the clipboard.
  ASSERT_TRUE(g.ClickMiddle("text.password"));
  ASSERT_TRUE(g.WaitFor("text.password", "focused", 1)) << g.player.Output();
  ASSERT_TRUE(g.player.Type("secret"));
  ASSERT_TRUE(g.WaitFor("text.password", "len", 6)) << g.player.Output();
  g.player.Key("ctrl+a");
  g.player.Key("ctrl+c");
  g.player.Key("ctrl+x");
  EXPECT_TRUE(g.WaitFor("text.password", "len", 6)) << "a cut leaves the password where it is";
  EXPECT_EQ(test::ReadXClipboard(), copied);

  EXPECT_EQ(g.player.KeyUntilItQuits("F10"), 0) << g.player.Output();
}

TEST(GalleryTextTable, ClickShiftClickAndColumnDragOnTheTable) {
  GalleryPlayer g("table");
  ASSERT_TRUE(g.Start("table.grid", "row_h")) << g.player.Output();
  const test::LayoutEntry grid = g.Widget("table.grid");
  const double rowH = grid.at("row_h") / 1000.0;
  const auto rowY = [&](int row) { return grid.at("body_top") + static_cast<long>((row + 0.5) * rowH); };
  const auto colX = [&](const test::LayoutEntry& e, int col) {
    return (e.at("edge" + std::to_string(col)) + e.at("edge" + std::to_string(col + 1))) / 2;
  };

  ASSERT_TRUE(g.player.Click(colX(grid, 0), rowY(3))) << g.player.XdoLog();
  ASSERT_TRUE(g.WaitFor("table.grid", "active_row", 3)) << g.player.Output();
  EXPECT_EQ(g.Widget("table.grid").at("active_col"), 0);

  // Shift+click two rows up in the last column: the rectangle from there to
  // the first cell, the active cell at its bottom-right corner.
  // A first key gives the window the keyboard (there is no window manager
  // on the test display), so the held Shift reaches it.
  ASSERT_TRUE(g.player.Key("shift"));
  ASSERT_TRUE(g.player.KeyDown("shift"));
  g.player.Click(colX(grid, 2), rowY(1));
  ASSERT_TRUE(g.player.KeyUp("shift"));
  ASSERT_TRUE(g.WaitFor("table.grid", "sel_r1", 1)) << g.player.Output();
  test::LayoutEntry now = g.Widget("table.grid");
  EXPECT_EQ(now.at("sel_c1"), 0);
  EXPECT_EQ(now.at("sel_r2"), 3);
  EXPECT_EQ(now.at("sel_c2"), 2);
  EXPECT_EQ(now.at("active_row"), 3);
  EXPECT_EQ(now.at("active_col"), 2);
  EXPECT_EQ(now.at("editing"), 0) << "a Shift press starts no edit";
  EXPECT_EQ(now.at("activations"), 0);

  // The selected cells are filled with the selection colour, the others not.
  test::WindowPixels pixels;
  const auto selectedAt = [&](long x, long y) {
    const uint8_t* p = pixels.At(static_cast<int>(x), static_cast<int>(y));
    return std::abs(p[0] - 77) < 16 && std::abs(p[1] - 117) < 16 && std::abs(p[2] - 199) < 16;
  };
  const long sampleX = grid.at("edge2") - 8;  // right end of the middle column, clear of its text
  bool filled = false;
  for (int attempt = 0; attempt < 50 && !filled; ++attempt) {
    filled = test::ReadWindowPixels(g.player.WindowId(), pixels) && selectedAt(sampleX, rowY(2));
  }
  EXPECT_TRUE(filled) << "row 2 lies inside the range";
  EXPECT_FALSE(selectedAt(sampleX, rowY(6))) << "row 6 lies outside it";

  // Dragging the first column's right border 80 pixels to the right widens it.
  const long borderX = grid.at("edge1");
  ASSERT_TRUE(g.player.Drag(borderX, grid.at("header_mid"), borderX + 80, grid.at("header_mid")));
  ASSERT_TRUE(g.player.WaitForLayout(
      [&](const test::Layout& l) { return std::abs(l.at("widget table.grid").at("edge1") - (borderX + 80)) <= 2; },
      Guard(30s)))
      << g.player.Output();
  EXPECT_GT(g.Widget("table.grid").at("frac0"), grid.at("frac0"));
  EXPECT_NEAR(g.Widget("table.grid").at("edge2") - g.Widget("table.grid").at("edge1"),
              grid.at("edge2") - grid.at("edge1"), 1)
      << "the other columns keep their widths";

  EXPECT_EQ(g.player.KeyUntilItQuits("F10"), 0) << g.player.Output();
}

}  // namespace
