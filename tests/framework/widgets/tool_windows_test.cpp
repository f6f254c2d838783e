// The tool windows' views without a display: the console's widgets, keys,
// option file and log-file opener; the editor's capture through its keys and
// presses; the help window's panes.
#include <SDL2/SDL_keycode.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "framework/core/key_binding_registry.h"
#include "framework/core/paths.h"
#include "framework/core/shell/tool_windows.h"
#include "framework/widgets/debug_console/debug_console_window.h"
#include "framework/widgets/gl_button.h"
#include "framework/widgets/gl_label.h"
#include "framework/widgets/gl_scroll_bar.h"
#include "framework/widgets/gl_splitter.h"
#include "framework/widgets/gl_table.h"
#include "framework/widgets/gl_text_area.h"
#include "framework/widgets/gl_text_input.h"
#include "framework/widgets/help_window/help_window.h"
#include "framework/widgets/keybind_editor/keybind_editor_window.h"
#include "tests/framework/windows/desktop_fixture.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

namespace {

// The desktop, paths and log are set up anew around each test, and the tool windows are reached
// through the window manager as the program reaches them, by ShowDebugConsole, ShowKeybindEditor
// and ToggleHelpWindow.
class ToolWindowsTest : public ::testing::Test {
 protected:
  // The paths must point into the temp folder before a window is opened, because the console's
  // option file is looked up below them. The log is global to the process, so its history is
  // cleared here and again in TearDown to keep entries of one test out of the next one's counts.
  void SetUp() override {
    Paths::SetBaseDirs(dir.path().string(), (dir.path() / "assets").string(), (dir.path() / "local").string());
    const char* argv[] = {"marvolund"};
    Paths::Init(1, argv);
    Log::Init((dir.path() / "logs").string(), 4096);
    Log::RegisterDefaultCommands();
    Log::ClearHistory();
    // The services the desktop already attached are fetched and attached again with the tool
    // windows added, which keeps its screen, mouse and clock in place.
    OstrelServices services = d.ostrel.Services();
    services.toolWindows = BuiltInToolWindows();
    d.ostrel.Attach(services);
  }
  void TearDown() override { Log::ClearHistory(); }

  // Null if the window shown is not a DebugConsoleWindow, so a test asserts the first result
  // before using it.
  DebugConsoleWindow* Console() { return dynamic_cast<DebugConsoleWindow*>(d.ostrel.ShowDebugConsole(true)); }
  std::string State(const char* name) const { return (dir.path() / "local" / "state" / name).string(); }

  // Declared before the desktop and so destroyed after it: the folder still exists while the
  // windows are being closed.
  test::TempDir dir;
  test::TestDesktop d;
};

}  // namespace

TEST_F(ToolWindowsTest, TheConsoleHasItsWidgetsAndTheirCaptions) {
  DebugConsoleWindow* c = Console();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->name, "Debug Console");
  // The 24 ids are a fixed contiguous range, so a widget that is dropped or renumbered is reported
  // by its id.
  for (int id = 89301; id <= 89324; ++id) EXPECT_NE(c->FindChild(id), nullptr) << id;
  EXPECT_FALSE(c->logView->visible);
  EXPECT_EQ(c->autoScrollToggle->caption, "Auto");
  EXPECT_EQ(c->pauseToggle->caption, "Live");
  EXPECT_EQ(c->wrapToggle->caption, "No Wrap");
  EXPECT_EQ(c->severityToggles[3]->caption, "Warn");
  EXPECT_EQ(c->categoryButton->caption, "Cat: All");
  // rfind with position 0 is a starts-with check; what follows the last bar is left open.
  EXPECT_EQ(c->statusLabel->text.rfind("0 shown / 0 matching / 0 total | ", 0), 0u) << c->statusLabel->text;
  // The caption and the model's flag are expected to follow from this one call, so the toggle's
  // own handler has to run.
  c->pauseToggle->SetChecked(true, true);
  EXPECT_EQ(c->pauseToggle->caption, "Paused");
  EXPECT_TRUE(c->model.paused);
}

TEST_F(ToolWindowsTest, TheConsoleKeysBrowseCompleteRepeatAndClear) {
  DebugConsoleWindow* c = Console();
  c->commandInput->focused = true;
  // The blanks around the command do not reach the history: Up brings back "version", and Down
  // past the newest entry returns to an empty line.
  c->SubmitCommand("  version  ");
  EXPECT_EQ(c->commandInput->text, "");
  EXPECT_TRUE(c->EventKeyPressed(SDLK_UP, false, false, false));
  EXPECT_EQ(c->commandInput->text, "version");
  EXPECT_TRUE(c->EventKeyPressed(SDLK_DOWN, false, false, false));
  EXPECT_EQ(c->commandInput->text, "");
  // A single match is completed with a blank behind it, ready for an argument.
  c->commandInput->SetText("fp", false);
  EXPECT_TRUE(c->EventKeyPressed(SDLK_TAB, false, false, false));
  EXPECT_EQ(c->commandInput->text, "fps ");
  // F5 runs the last submitted command again, not the "fps " standing in the input, and the repeat
  // is recorded although it equals the entry before it.
  EXPECT_TRUE(c->EventKeyPressed(SDLK_F5, false, false, false));
  EXPECT_EQ(c->model.history, (std::vector<std::string>{"version", "version"}));
  // The three flags after the key are Shift, Ctrl and Alt, so this press has Ctrl and Alt, and the
  // next one, which does clear, has Shift and Ctrl.
  EXPECT_FALSE(c->EventKeyPressed(SDLK_l, false, true, true)) << "Ctrl+Alt+L is not Clear";
  EXPECT_TRUE(c->EventKeyPressed(SDLK_l, true, true, false));
  EXPECT_EQ(c->model.totalCount, 0u);
}

TEST_F(ToolWindowsTest, TheOptionsFileSetsTheTogglesAndABrokenOneIsSaidInTheStatusLine) {
  // Written before the console is first shown, since the options are taken from the file when the
  // window is made.
  test::WriteFile(State("debug-console.json"), R"({"word_wrap": true, "show_category": false})");
  DebugConsoleWindow* c = Console();
  EXPECT_TRUE(c->wrapToggle->checked);
  EXPECT_EQ(c->wrapToggle->caption, "Wrap");
  EXPECT_EQ(c->categoryToggle->caption, "No Cat");
  EXPECT_TRUE(c->logView->wordWrap);

  d.ostrel.CreateWindow<GLWindow>(892, 892);  // a fresh console next time
  test::WriteFile(State("debug-console.json"), "{broken");
  // The earlier pointer belongs to the console that was replaced and must not be used again. The
  // new one falls back to the defaults, says so in its status line and leaves the unreadable file
  // under a .bad name.
  c = Console();
  EXPECT_FALSE(c->wrapToggle->checked);
  EXPECT_NE(c->statusLabel->text.find("not valid json"), std::string::npos) << c->statusLabel->text;
  EXPECT_TRUE(std::filesystem::exists(State("debug-console.json.bad")));
}

TEST_F(ToolWindowsTest, TheLogFileOpensAsOneFileUrlArgument) {
  // Slashes stay as separators, while the blank, quotes, semicolon, backquote, dollar and brackets
  // become percent codes, for example "$(" turns into "%24%28".
  EXPECT_EQ(FileUrlFor("/tmp/a b/$(touch x);'\"`.log"), "file:///tmp/a%20b/%24%28touch%20x%29%3B%27%22%60.log");
  DebugConsoleWindow* c = Console();
  std::string opened;
  // The opener is replaced so that no real program is started. It gets the finished URL and
  // reports failure by returning false with a reason in its second argument, which the status line
  // then repeats.
  c->urlOpener = [&opened](const std::string& url, std::string&) {
    opened = url;
    return true;
  };
  c->OpenLogFile();
  EXPECT_EQ(opened, FileUrlFor(Log::GetFilePath()));
  EXPECT_EQ(c->statusLabel->text, "Opening " + Log::GetFilePath());
  c->urlOpener = [](const std::string&, std::string& error) {
    error = "no handler";
    return false;
  };
  c->OpenLogFile();
  EXPECT_EQ(c->statusLabel->text, "Could not open " + Log::GetFilePath() + ": no handler");
}

TEST_F(ToolWindowsTest, TheEditorCapturesThroughItsKeysAndIgnoresThePressThatStartedIt) {
  // The bindings are global; they are tied to a file in the temp folder before the editor reads
  // them, so that nothing of the user's own is involved.
  KeyBindings::Init(State("keybindings.json"));
  auto* k = dynamic_cast<KeybindEditorWindow*>(d.ostrel.ShowKeybindEditor(true));
  ASSERT_NE(k, nullptr);
  // One row per action, so a row index in the table is also an index into the actions.
  EXPECT_EQ(k->table->RowCount(), static_cast<int>(KeyBindings::Get().GetActions().size()));
  EXPECT_EQ(k->title, "Keybinds");
  k->table->SelectCell(4, 3);  // Camera Up, Secondary
  EXPECT_TRUE(k->EventKeyPressed(SDLK_RETURN, false, false, false));
  EXPECT_TRUE(k->model->capturing);
  // The capture was started by a key, yet the pointer is not armed until a pass has seen the
  // buttons up, so this press is dropped and the capture goes on.
  k->EventMouseClick(0, 0.0, 0.0);
  EXPECT_TRUE(k->model->capturing) << "a press before every button was up is not the binding";
  // No button is held on the test's mouse, so this pass arms the pointer.
  k->MouseProcessing();
  EXPECT_TRUE(k->pointerArmed);
  // Ctrl+F9 ends the capture and lands in the selected cell, row 4 and column 3. The title changes
  // because the binding is not yet saved.
  EXPECT_TRUE(k->EventKeyPressed(SDLK_F9, false, true, false));
  EXPECT_FALSE(k->model->capturing);
  EXPECT_EQ(k->statusLabel->text, "* Binding updated.");
  EXPECT_EQ(k->title, "Unsaved changes");
  EXPECT_EQ(k->table->GetModel()->rows[4][3], "Ctrl+F9");
  // The button's first callback is called directly, which needs no pointer position or layout.
  k->saveButton->onClick.front()();
  EXPECT_EQ(k->statusLabel->text, "Bindings saved.");
}

TEST_F(ToolWindowsTest, TheHelpWindowShowsBothTextsFromTheirFirstLines) {
  // Both lengths are pinned, so an edit of either help text has to change its number here as well.
  EXPECT_EQ(std::string(HelpShortcutText()).size(), 747u);
  EXPECT_EQ(std::string(HelpDescriptionText()).size(), 1407u);
  d.ostrel.ToggleHelpWindow();
  GLWindow* help = d.ostrel.FindWindow(9001);
  ASSERT_NE(help, nullptr);
  auto* splitter = dynamic_cast<GLSplitter*>(help->FindChild(0));
  auto* bar = dynamic_cast<GLScrollBarV*>(help->FindChild(1));
  ASSERT_TRUE(splitter && bar);
  auto* left = dynamic_cast<GLTextArea*>(splitter->first.get());
  auto* right = dynamic_cast<GLTextArea*>(splitter->second.get());
  ASSERT_TRUE(left && right);
  EXPECT_EQ(left->text, HelpShortcutText());
  EXPECT_FALSE(left->active);
  EXPECT_EQ(right->partner, left);
  EXPECT_DOUBLE_EQ(splitter->ratio, 0.3);
  // Both the text and the bar are moved away from the start, so the checks after hiding and
  // showing fail unless the window resets the two together. Position 1.0 is the top of the bar and
  // goes with first row 0.
  right->firstRow = 20;
  bar->position = 0.2;
  d.ostrel.ToggleHelpWindow();
  EXPECT_FALSE(help->visible);
  d.ostrel.ToggleHelpWindow();
  EXPECT_TRUE(help->visible);
  EXPECT_EQ(right->firstRow, 0);
  EXPECT_DOUBLE_EQ(bar->position, 1.0);
}

TEST_F(ToolWindowsTest, SaveWritesTheWholeLogPrivatelyAndSaysWhereOrWhyNot) {
  DebugConsoleWindow* c = Console();
  Log::Info("Test", "first line");
  // The entry's category is "Test", so this filter leaves nothing to show, and finding the line in
  // the file proves that the snapshot does not go by the filter.
  c->model.options.categoryFilter = "Nothing";
  c->Rebuild(true);
  c->SaveSnapshot();
  const std::string path = Paths::GetLogsDir() + "/console-snapshot.log";
  EXPECT_EQ(c->statusLabel->text, "Saved " + path);
  EXPECT_NE(test::ReadFile(path).find("first line"), std::string::npos) << "every entry, not only the visible ones";
  // Masked to the nine permission bits, this must be exactly read and write for the owner, with
  // nothing for group or others.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::remove(path);
  // A folder cannot be opened for writing as a file, which forces the failure without depending on
  // the rights of the user running the test.
  std::filesystem::create_directories(path);  // a folder in the way
  c->SaveSnapshot();
  EXPECT_EQ(c->statusLabel->text.rfind("Could not save " + path, 0), 0u) << c->statusLabel->text;
}
