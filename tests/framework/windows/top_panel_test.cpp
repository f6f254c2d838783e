// The top panel's geometry, start menu and actions, the clock texts, and the
// built-in tool windows' show and toggle rules.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/windows/top_panel.h"
#include "tests/framework/windows/desktop_fixture.h"

namespace {

// Checks the panel from two sides. Layouts built from the current windows and row count are
// compared as pixel rects with y growing upward, and menu actions, task buttons and pointer
// presses are run to see what they change in windows, rows and notifications. Menu entries are
// present only in a layout built with the menu open, so a test builds a new one after opening it.
// This class adds nothing to GLWindow: its separate type lets a dynamic_cast tell a tool window
// from a plain window under the same id.
class FakeTool : public GLWindow {
 public:
  using GLWindow::GLWindow;
};

// Labels of every task button, first row then the others.
std::vector<std::string> Labels(const TopPanelLayout& layout) {
  std::vector<std::string> labels;
  for (const auto* list : {&layout.firstRowButtons, &layout.moreRowButtons})
    for (const TopPanelButton& b : *list) labels.push_back(b.label);
  return labels;
}

}  // namespace

TEST(TopPanelTest, HeightFollowsTheRowCountWithinOneToSix) {
  test::TestDesktop d;
  // Indexed by the requested row count. One row is 50 pixels and each further row adds 34, up to
  // 220 for six; 0 is treated as 1 and 7 as 6.
  const double heights[] = {50, 50, 84, 118, 152, 186, 220, 220};
  for (int rows = 0; rows <= 7; ++rows) {
    d.ostrel.SetTopPanelRows(rows);
    EXPECT_EQ(d.ostrel.TopPanelHeightPx(), heights[rows]) << rows;
  }
  d.ostrel.ShowTopPanel(false, false);
  // A hidden panel takes no height, whatever its row count.
  EXPECT_EQ(d.ostrel.TopPanelHeightPx(), 0.0);
}

TEST(TopPanelTest, TheFirstRowShowsStartLogsKeysAndTheWindowsInOrder) {
  test::TestDesktop d(1600, 900);
  d.AddWindow(1, -0.5, 0.5, 0.5, -0.5)->name = "Lobby";
  // This window gets no task button: the expected labels below hold only Lobby besides the two
  // fixed ones.
  d.AddWindow(9005, -0.5, 0.5, 0.5, -0.5);
  const TopPanelLayout layout = d.ostrel.BuildTopPanelLayout(false);
  EXPECT_EQ(Labels(layout), (std::vector<std::string>{"Logs", "Keys", "Lobby"}));
  // A new desktop has three rows, 50 + 2 * 34 = 118 pixels, and y1 is the panel's lower edge.
  EXPECT_EQ(layout.panel.y1, 900 - 118.0);
  EXPECT_EQ(layout.startButton.x1, 11.0);
  EXPECT_EQ(layout.startButton.x2, 105.0);
  // The start button ends at 105 and a gap of 6 pixels follows.
  EXPECT_EQ(layout.firstRowButtons[0].rect.x1, 111.0);
  EXPECT_LT(layout.firstRowButtons[0].rect.x2, layout.firstRowButtons[1].rect.x1);
  EXPECT_LT(layout.firstRowButtons[2].rect.x2, layout.fpsArea.x1) << "buttons stay left of the meters";
  EXPECT_LT(layout.fpsArea.x2, layout.memoryArea.x1);
  EXPECT_LT(layout.memoryArea.x2, layout.cpuArea.x1);
  EXPECT_LT(layout.cpuArea.x2, layout.clockArea.x1);
  EXPECT_EQ(layout.clockArea.x2, 1600 - 11.0);
  EXPECT_TRUE(layout.menuEntries.empty());

  test::TestDesktop empty;
  EXPECT_TRUE(Labels(empty.ostrel.BuildTopPanelLayout(false)).empty()) << "no windows, no task buttons";
}

TEST(TopPanelTest, LongLabelsAreCutAndButtonsWrapShrinkAndDropOnTheLastRow) {
  test::TestDesktop d(1200, 700);
  d.ostrel.SetTopPanelRows(2);
  // Window 1 is named with b's, window 2 with c's and so on, 40 characters each, so that none fits
  // uncut.
  for (int id = 1; id <= 12; ++id) d.AddWindow(id, -0.5, 0.5, 0.5, -0.5)->name = std::string(40, 'a' + id);
  const TopPanelLayout layout = d.ostrel.BuildTopPanelLayout(false);
  ASSERT_FALSE(layout.firstRowButtons.empty());
  // Logs and Keys come first, so index 2 is the first window's button.
  const TopPanelButton& first = layout.firstRowButtons[2];
  EXPECT_EQ(first.rect.Width(), 320.0);
  // Without a font a cell is 0.55 of the size (19): 28 characters fit.
  EXPECT_EQ(first.label, std::string(25, 'b') + "...");
  ASSERT_FALSE(layout.moreRowButtons.empty());
  EXPECT_EQ(layout.moreRowButtons.front().rect.x1, 11.0) << "the next row starts at the inner left";
  const TopPanelButton& last = layout.moreRowButtons.back();
  // The last button may shrink to fill what is left of the row, but not below 80 pixels, and it
  // ends at least 6 pixels before the meters.
  EXPECT_GE(last.rect.Width(), 80.0);
  EXPECT_LE(last.rect.x2, layout.fpsArea.x1 - 6.0 + 1e-9);
  // 12 windows plus Logs and Keys would make 14 buttons.
  EXPECT_LT(Labels(layout).size(), 14u) << "what does not fit is dropped";
}

TEST(TopPanelTest, TheStartMenuListsItsActionsAndTheWindows) {
  test::TestDesktop d;
  d.AddWindow(1, -0.5, 0.5, 0.5, -0.5)->name = "";
  d.AddWindow(4, -0.5, 0.5, 0.5, -0.5)->active = false;
  d.AddWindow(6, -0.5, 0.5, 0.5, -0.5)->iconified = true;
  d.ostrel.FindWindow(1)->name.clear();
  d.ostrel.FindWindow(4)->name = "Four";
  d.ostrel.FindWindow(6)->name = "Six";
  const std::vector<PanelMenuItem> items = d.ostrel.BuildPanelMenuItems();
  // Nine actions at 0 to 8, a separator at 9, then the three windows by rising id.
  ASSERT_EQ(items.size(), 13u);
  EXPECT_EQ(items[5].label, "Transform Mode: OFF");
  EXPECT_TRUE(items[9].separator);
  // A window without a name is listed by its id; the windows below show that closed and iconified
  // ones stay in the menu with a mark.
  EXPECT_EQ(items[10].label, "[1] Window 1");
  EXPECT_EQ(items[11].label, "[4] Four [closed]");
  EXPECT_EQ(items[12].label, "[6] Six [hidden]");
  EXPECT_EQ(items[12].id, "window:6");

  const TopPanelLayout layout = d.ostrel.BuildTopPanelLayout(true);
  ASSERT_EQ(layout.menuEntries.size(), 13u);
  // y grows upward, so the menu hangs 8 pixels below the panel's lower edge and its entries run
  // down from a 10 pixel margin.
  EXPECT_EQ(layout.menu.y2, layout.panel.y1 - 8.0);
  EXPECT_EQ(layout.menuEntries[0].rect.y2, layout.menu.y2 - 10.0);
  EXPECT_EQ(layout.menuEntries[9].rect.Height(), 10.0);
  // Entries touch without gaps: the top of one is the bottom of the one before, also after the low
  // separator.
  EXPECT_EQ(layout.menuEntries[10].rect.y2, layout.menuEntries[9].rect.y1);
}

TEST(TopPanelTest, MenuActionsAndTaskButtons) {
  test::TestDesktop d;
  GLWindow* w = d.AddWindow(12, -0.5, 0.5, 0.5, -0.5);
  d.AddWindow(3, -0.5, 0.5, 0.5, -0.5);
  // Activating from the menu focuses the window, raises it and reports it with a toast.
  d.ostrel.RunPanelMenuAction("window:12");
  EXPECT_TRUE(w->focused);
  EXPECT_EQ(d.ostrel.zOrder.front(), 12);
  ASSERT_FALSE(d.ostrel.Notifications().Entries().empty());
  EXPECT_EQ(d.ostrel.Notifications().Entries().back().title, "Window Activated");

  d.ostrel.ClearNotifications();
  // Window 12 is focused and in front from the menu action above, which is what makes this first
  // click hide it; the second click brings it back.
  d.ostrel.ClickTaskButton(12);
  EXPECT_FALSE(w->visible) << "the current window's button hides it";
  EXPECT_FALSE(w->focused);
  d.ostrel.ClickTaskButton(12);
  EXPECT_TRUE(w->visible);
  EXPECT_TRUE(w->focused);
  EXPECT_TRUE(d.ostrel.Notifications().Entries().empty()) << "a task button activates without a toast";
  d.ostrel.ClickTaskButton(77);  // no such window: nothing

  d.ostrel.SetTopPanelRows(6);
  // Six rows is the limit, so nothing changes and no toast appears. The same holds for going down
  // from one row below.
  d.ostrel.RunPanelMenuAction("panel_rows_up");
  EXPECT_TRUE(d.ostrel.Notifications().Entries().empty());
  d.ostrel.RunPanelMenuAction("panel_rows_down");
  EXPECT_EQ(d.ostrel.TopPanel().rows, 5);
  EXPECT_EQ(d.ostrel.Notifications().Entries().back().text, "Rows: 5");
  d.ostrel.SetTopPanelRows(1);
  d.ostrel.ClearNotifications();
  d.ostrel.RunPanelMenuAction("panel_rows_down");
  EXPECT_TRUE(d.ostrel.Notifications().Entries().empty());

  // A missing number, a negative one, one too large for an int and an unknown action. There is
  // nothing to compare: the calls only have to return without crashing.
  for (const char* junk : {"window:", "window:-3", "window:99999999999", "nothing"}) d.ostrel.RunPanelMenuAction(junk);
}

TEST(TopPanelTest, TheOpenMenuTakesEveryPressAndClosesOutside) {
  test::TestDesktop d(1600, 900);
  // Starts from one row, so that the "rows up" entry at the end has room to act and gives 2.
  d.ostrel.SetTopPanelRows(1);
  d.AddWindow(1, -0.5, 0.5, 0.5, -0.5);
  TopPanelLayout layout = d.ostrel.BuildTopPanelLayout(false);
  const double sx = (layout.startButton.x1 + layout.startButton.x2) / 2;
  const double sy = (layout.startButton.y1 + layout.startButton.y2) / 2;
  // The return value says whether the panel took the pointer; false leaves the press to the
  // windows. With one row the panel's lower edge is at 900 - 50 = 850, far above 300.
  EXPECT_FALSE(d.ostrel.TopPanelPointer(800, 300, true)) << "below the closed panel";
  EXPECT_TRUE(d.ostrel.TopPanelPointer(sx, sy, true));
  EXPECT_TRUE(d.ostrel.TopPanel().startMenuOpen);
  // Only a press closes the menu; moving over the desktop keeps it open, yet the windows below do
  // not get the pointer.
  EXPECT_TRUE(d.ostrel.TopPanelPointer(800, 300, false)) << "the open menu has the pointer";
  EXPECT_TRUE(d.ostrel.TopPanel().startMenuOpen);
  EXPECT_TRUE(d.ostrel.TopPanelPointer(1500, 100, true));
  EXPECT_FALSE(d.ostrel.TopPanel().startMenuOpen) << "a press outside only closes the menu";

  d.ostrel.TopPanelPointer(sx, sy, true);
  // The earlier layout was built with the menu closed and has no entries to aim at.
  layout = d.ostrel.BuildTopPanelLayout(true);
  const PanelMenuEntry& rowsUp = layout.menuEntries[8];
  // The entry is found by its index, so its id is checked before it is pressed; a reordered menu
  // would otherwise run another action.
  ASSERT_EQ(rowsUp.item.id, "panel_rows_up");
  EXPECT_TRUE(d.ostrel.TopPanelPointer(rowsUp.rect.x1 + 5, rowsUp.rect.y1 + 5, true));
  EXPECT_EQ(d.ostrel.TopPanel().rows, 2);
  EXPECT_FALSE(d.ostrel.TopPanel().startMenuOpen);
}

TEST(TopPanelTest, MetricsAndTextFitting) {
  // The arguments are the screen size, the row count, the panel height that goes with it and the
  // font. With a null font, text widths are estimated at 0.55 of the size per character.
  const TopPanelMetrics one = TopPanelMetrics::Compute(1600, 900, 1, 50, nullptr);
  EXPECT_EQ(one.smallTextSize, 19);
  EXPECT_EQ(one.menuTextSize, 19);
  EXPECT_EQ(one.timeTextSize, 27);
  EXPECT_EQ(one.dateTextSize, 20);
  EXPECT_EQ(one.clockWidth, 232.0);
  const TopPanelMetrics two = TopPanelMetrics::Compute(1600, 900, 2, 84, nullptr);
  EXPECT_EQ(two.timeTextSize, 31);
  EXPECT_EQ(two.dateTextSize, 23);
  EXPECT_EQ(TopPanelMetrics::Compute(1600, 900, 3, 118, nullptr).clockWidth, 250.0);
  // Nine rows are limited to six here as well, apart from the limit in SetTopPanelRows.
  EXPECT_EQ(TopPanelMetrics::Compute(1600, 900, 9, 220, nullptr).rows, 6);
  EXPECT_GE(one.MemMeterWidth(), 96.0);
  EXPECT_LE(one.MemMeterWidth(), 220.0);
  EXPECT_GE(one.FpsMeterWidth(), 76.0);

  const PanelRect wide{0, 0, 1000, 100};
  // The limits are given as largest, then smallest, followed by the horizontal and vertical
  // padding. 11 * 0.55 * 30 = 181.5 fits easily into 980, so the largest size is used.
  EXPECT_EQ(FitTextSize("12:00:00 PM", wide, 30, 10, 10, 4, one), 30);
  // 11 characters at 0.55 per size unit in 100 - 20 pixels: size 13.
  EXPECT_EQ(FitTextSize("12:00:00 PM", PanelRect{0, 0, 100, 100}, 30, 10, 10, 4, one), 13);
  // The padding alone is wider than the rect, so no size fits and the smallest is returned.
  EXPECT_EQ(FitTextSize("12:00:00 PM", PanelRect{0, 0, 10, 10}, 30, 10, 10, 4, one), 10);
  EXPECT_EQ(FitTextSize("anything", PanelRect{0, 0, 1, 1}, 8, 12, 0, 0, one), 12) << "largest below smallest";
}

TEST(TopPanelTest, ClockTexts) {
  std::tm evening{};
  evening.tm_hour = 21;
  evening.tm_min = 5;
  evening.tm_sec = 3;
  evening.tm_mday = 4;
  // tm_mon counts from 0 and tm_year from 1900, so 2 is March and 126 is 2026. The date text puts
  // the day first.
  evening.tm_mon = 2;
  evening.tm_year = 126;
  EXPECT_EQ(FormatClockTime(evening), "9:05:03 PM");
  EXPECT_EQ(FormatClockDate(evening), "04/03/2026");
  std::tm noon = evening;
  noon.tm_hour = 12;
  noon.tm_min = 0;
  // Noon has to read 12, not the 0 that 12 modulo 12 gives.
  EXPECT_EQ(FormatClockTime(noon), "12:00:03 PM");
  // Called without an argument it uses the current time, so only the presence of a text can be
  // checked.
  EXPECT_FALSE(FormatClockTime().empty());

  std::string figure, suffix;
  SplitClockText("9:05:03 PM", figure, suffix);
  EXPECT_EQ(figure, "9:05:03");
  EXPECT_EQ(suffix, "PM");
  SplitClockText("AM 1", figure, suffix);
  // With the marker at the very start there is no figure before it.
  EXPECT_EQ(figure, "");
  // One bit per segment: 0x7F sets all seven, 0x06 two of them. A colon has no segments and gives
  // 0.
  EXPECT_EQ(SevenSegmentBits('8'), 0x7Fu);
  EXPECT_EQ(SevenSegmentBits('1'), 0x06u);
  EXPECT_EQ(SevenSegmentBits(':'), 0u);
}

TEST(TopPanelTest, ToolWindowsAreCreatedShownToggledAndRaised) {
  test::TestDesktop d;
  int helpFills = 0, helpRefreshes = 0;
  OstrelServices services = d.ostrel.Services();
  // Makes only the ids 891 and 892; for any other id, the help window's 9001 among them, it
  // returns null, and the help window still opens below.
  services.toolWindows.make = [](int id) -> std::unique_ptr<GLWindow> {
    return id == 891 || id == 892 ? std::make_unique<FakeTool>(id) : nullptr;
  };
  services.toolWindows.isExpected = [](int, const GLWindow& w) { return dynamic_cast<const FakeTool*>(&w); };
  // Counts the two kinds of call apart: with fresh set the content is filled for a new window,
  // otherwise it is refreshed.
  services.toolWindows.help = [&](GLWindow&, bool fresh) { ++(fresh ? helpFills : helpRefreshes); };
  d.ostrel.Attach(services);
  d.AddWindow(1, -0.5, 0.5, 0.5, -0.5)->focused = true;

  d.ostrel.ToggleDebugConsole();
  GLWindow* console = d.ostrel.FindWindow(892);
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(console->x1, -0.88);
  EXPECT_EQ(console->y2, -0.78);
  EXPECT_EQ(console->borderWidth, 8.0);
  EXPECT_EQ(console->titleHeight, 0.075);
  EXPECT_TRUE(console->visible && console->active && console->focused);
  EXPECT_FALSE(d.ostrel.FindWindow(1)->focused);
  EXPECT_EQ(d.ostrel.zOrder, (std::vector<int>{892, 1}));
  d.ostrel.RaiseWindow(1);
  // The console is visible but behind window 1, and the toggle still hides it: visibility decides,
  // not the order. Hiding leaves zOrder as it is, while showing it again raises it.
  d.ostrel.ToggleDebugConsole();
  EXPECT_FALSE(console->visible);
  EXPECT_EQ(d.ostrel.zOrder, (std::vector<int>{1, 892}));
  d.ostrel.ToggleDebugConsole();
  EXPECT_TRUE(console->visible);
  EXPECT_EQ(d.ostrel.zOrder.front(), 892);

  EXPECT_NE(d.ostrel.ShowKeybindEditor(false), nullptr);
  // Asked for without showing, the editor is created hidden but still placed in front.
  EXPECT_FALSE(d.ostrel.FindWindow(891)->visible);
  EXPECT_EQ(d.ostrel.zOrder.front(), 891);

  // Another class under the console's id is replaced.
  d.ostrel.CreateWindow<GLWindow>(892, 892);
  GLWindow* replaced = d.ostrel.ShowDebugConsole(true);
  EXPECT_NE(dynamic_cast<FakeTool*>(replaced), nullptr);
  // The replacement takes over the id's entry in zOrder; a second one would list the window twice.
  EXPECT_EQ(std::count(d.ostrel.zOrder.begin(), d.ostrel.zOrder.end(), 892), 1);

  d.ostrel.ToggleHelpWindow();
  GLWindow* help = d.ostrel.FindWindow(9001);
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->visible);
  EXPECT_EQ(help->name, "Help (F1)");
  EXPECT_EQ(help->titleHeight, 0.0825);
  d.ostrel.ToggleHelpWindow();
  EXPECT_FALSE(help->visible);
  d.ostrel.ToggleHelpWindow();
  EXPECT_TRUE(help->visible && help->focused);
  // Three toggles show, hide and show the same window, so it is filled once, when created, and not
  // again on reopening.
  EXPECT_EQ(helpFills, 1);
  EXPECT_EQ(helpRefreshes, 2);

  test::TestDesktop bare;
  // No tool services were attached to this desktop, so there is nothing that could make a console
  // and the caller gets null.
  EXPECT_EQ(bare.ostrel.ShowDebugConsole(true), nullptr) << "without the widget layer nothing opens";
}
