// The key-binding editor's model: rows under a filter, the capture state
// machine with its conflict decision, refused bindings, and the files.
#include "framework/widgets/keybind_editor/keybind_editor_model.h"

#include <SDL2/SDL_keycode.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

namespace {

// Runs the key-binding editor's model against a real registry whose files live in a temporary
// directory, with no window. The registry is loaded before the rows are built, since RowOf turns
// an action id into a row through rowActions. A test then starts a capture on a row and column,
// feeds it keys or pointer buttons, and reads the outcome from the status text, the capture flags
// and the registry itself. Columns 2 and 3 hold the Primary and Secondary bindings, column 4 the
// conflict mark.
class KeybindEditorModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry.Init((dir.path() / "keybindings.json").string());
    model.BuildRows();
  }

  // Gives -1 when the current filter hides the action. Callers use the result as an index
  // unchecked, so the id must be among the rows last built.
  int RowOf(const std::string& id) const {
    for (size_t i = 0; i < model.rowActions.size(); ++i)
      if (model.rowActions[i] == id) return static_cast<int>(i);
    return -1;
  }
  // An unknown action and one with an empty binding list both give "", which is how a test sees
  // that a binding was taken away.
  std::string Primary(const std::string& id) {
    const auto* list = registry.FindBindings(id);
    return list && !list->empty() ? KeyBindingToText((*list)[0]) : "";
  }

  test::TempDir dir;
  KeyBindingRegistry registry;
  // Built from the directory and the registry, so it has to be declared after both.
  KeybindEditorModel model{registry, (dir.path() / "state").string()};
};

}  // namespace

TEST_F(KeybindEditorModelTest, TheFilterMatchesCategoryNameOrIdInAnyCase) {
  const size_t all = model.rowActions.size();
  EXPECT_EQ(all, registry.GetActions().size());
  EXPECT_EQ(model.rowActions.front(), registry.GetActions().front().id);
  model.SetFilter("CAM");
  const auto rows = model.BuildRows();
  ASSERT_FALSE(rows.empty());
  for (size_t i = 0; i < rows.size(); ++i) {
    // Row i of the table and rowActions[i] must name the same action, also under a filter.
    const BindableInput* a = registry.FindAction(model.rowActions[i]);
    const std::string hay = a->category + a->displayName + a->id;
    EXPECT_TRUE(hay.find("Cam") != std::string::npos || hay.find("cam") != std::string::npos) << a->id;
  }
  // Without this the loop above would also pass for a filter that hides nothing.
  EXPECT_LT(rows.size(), all);
  model.SetFilter("");
  const auto again = model.BuildRows();
  EXPECT_EQ(again.size(), all);
  // Looked up only after the rebuild, because row numbers shift when the filter changes.
  const int forward = RowOf("CameraForward");
  EXPECT_EQ(again[static_cast<size_t>(forward)][2], "W");
  EXPECT_EQ(again[static_cast<size_t>(forward)][3], "Up");
  EXPECT_EQ(again[static_cast<size_t>(RowOf("Attack"))][4], "Conflict") << "A is also Camera Left";
}

TEST_F(KeybindEditorModelTest, ACaptureIgnoresModifiersAloneAndBindsTheChord) {
  const int row = RowOf("TakeScreenshot");
  EXPECT_FALSE(model.StartCapture(row, 1)) << "the Action column starts nothing";
  EXPECT_FALSE(model.capturing);
  // The slot is the column minus 2, so column 3 gives slot 1.
  ASSERT_TRUE(model.StartCapture(row, 3));
  EXPECT_EQ(model.captureSlot, 1) << "the Secondary cell of an action with one binding";
  // The flags after the key are Shift, then Ctrl. A lone Ctrl is consumed, but the capture goes on
  // waiting for a real key.
  EXPECT_TRUE(model.KeyPressed(SDLK_LCTRL, false, true, false, row, 3));
  EXPECT_TRUE(model.capturing);
  EXPECT_TRUE(model.KeyPressed(SDLK_y, true, true, false, row, 3));
  EXPECT_FALSE(model.capturing);
  EXPECT_EQ(model.status, "Binding updated.");
  // The leading "* " marks unsaved changes; after a save the same line comes without it.
  EXPECT_EQ(model.StatusLine(), "* Binding updated.");
  EXPECT_EQ(model.Title(), "Unsaved changes");
  EXPECT_EQ(KeyBindingToText((*registry.FindBindings("TakeScreenshot"))[1]), "Ctrl+Shift+Y");

  model.StartCapture(row, 2);
  EXPECT_TRUE(model.PointerPressed(3, false, false, false));
  EXPECT_EQ(Primary("TakeScreenshot"), "F12") << "wheel up is also Zoom Camera In: the conflict prompt waits";
  EXPECT_TRUE(model.conflictPending);
  EXPECT_TRUE(model.KeyPressed(SDLK_x, false, false, false, row, 2)) << "other keys are ignored while pending";
  EXPECT_TRUE(model.conflictPending);
  // Escape ends the whole capture, not just the conflict prompt.
  EXPECT_TRUE(model.KeyPressed(SDLK_ESCAPE, false, false, false, row, 2));
  EXPECT_FALSE(model.capturing);
  EXPECT_EQ(Primary("TakeScreenshot"), "F12") << "Escape changes nothing";
}

TEST_F(KeybindEditorModelTest, AConflictIsReplacedWithEnterOrKeptWithK) {
  const int stop = RowOf("HoldPosition");
  model.StartCapture(stop, 2);
  model.KeyPressed(SDLK_m, false, false, false, stop, 2);  // M is Move's
  ASSERT_TRUE(model.conflictPending);
  EXPECT_EQ(model.conflictingActions, (std::vector<std::string>{"Move"}));
  // Enter takes the key away from Move, which had no other primary binding and so ends up with "".
  model.KeyPressed(SDLK_RETURN, false, false, false, stop, 2);
  EXPECT_EQ(model.status, "Binding updated. Existing conflicting binding was replaced.");
  EXPECT_EQ(Primary("HoldPosition"), "M");
  EXPECT_EQ(Primary("Move"), "");

  const int guard = RowOf("Guard");
  model.StartCapture(guard, 2);
  model.KeyPressed(SDLK_p, false, false, false, guard, 2);
  // While the prompt is pending K is an answer, not the key to bind. P was Patrol's, and both
  // actions now hold it.
  model.KeyPressed(SDLK_k, false, false, false, guard, 2);
  EXPECT_EQ(model.status, "Binding updated.");
  EXPECT_EQ(Primary("Guard"), "P");
  EXPECT_EQ(Primary("Patrol"), "P");
  // The conflict column belongs to the built rows, so they are built again after the change. Both
  // sharers are marked.
  const auto rows = model.BuildRows();
  EXPECT_EQ(rows[static_cast<size_t>(guard)][4], "Conflict");
  EXPECT_EQ(rows[static_cast<size_t>(RowOf("Patrol"))][4], "Conflict");
}

TEST_F(KeybindEditorModelTest, ARefusedInputIsReportedAsRefusedAndBindsNothing) {
  const int row = RowOf("ToggleHelp");
  model.StartCapture(row, 2);
  model.KeyPressed(SDLK_UNKNOWN, false, false, false, row, 2);
  // rfind with position 0 is a prefix test; the reason that follows is left open and shown on
  // failure.
  EXPECT_EQ(model.status.rfind("Binding refused", 0), 0u) << model.status;
  EXPECT_EQ(Primary("ToggleHelp"), "F1");
  EXPECT_FALSE(model.dirty);
  EXPECT_FALSE(model.capturing);
}

TEST_F(KeybindEditorModelTest, ClearingNeedsASlotAndDeleteDuringACaptureRemovesIt) {
  // Row and column -1 mean no selected cell: the key is not consumed, but the status tells the
  // user what to do.
  EXPECT_FALSE(model.KeyPressed(SDLK_BACKSPACE, false, false, false, -1, -1));
  EXPECT_EQ(model.status, "Select a Primary or Secondary binding cell first.");
  const int row = RowOf("CameraForward");
  // Outside a capture, Enter on a binding cell starts one.
  EXPECT_TRUE(model.KeyPressed(SDLK_RETURN, false, false, false, row, 3));
  EXPECT_TRUE(model.capturing);
  // Delete is a command here and cannot be captured as a key. It removes slot 1 of the two
  // bindings (W and Up), leaving one.
  model.KeyPressed(SDLK_DELETE, false, false, false, row, 3);
  EXPECT_EQ(model.status, "Binding cleared.");
  EXPECT_EQ(registry.FindBindings("CameraForward")->size(), 1u);
  // Outside a capture Delete clears the selected cell at once, with a status that differs from the
  // one above.
  EXPECT_TRUE(model.KeyPressed(SDLK_DELETE, false, false, false, row, 2));
  EXPECT_EQ(model.status, "Binding cleared. Save to persist.");
  EXPECT_TRUE(registry.FindBindings("CameraForward")->empty());
}

TEST_F(KeybindEditorModelTest, SaveExportImportCancelAndDefaults) {
  const int row = RowOf("ToggleHelp");
  model.StartCapture(row, 2);
  model.KeyPressed(SDLK_F9, false, false, false, row, 2);
  model.Export();
  EXPECT_EQ(model.status, "Exported runtime/state/keybindings-export.json");
  EXPECT_TRUE(model.dirty) << "export keeps the unsaved mark";
  // F9 was exported but never saved, so reverting brings F1 back.
  model.Cancel();
  EXPECT_EQ(model.status, "Changes reverted.");
  EXPECT_EQ(Primary("ToggleHelp"), "F1");
  EXPECT_FALSE(model.dirty);

  // The export, imported, brings F9 back; Save writes the registry's file.
  std::filesystem::copy_file(model.ExportFilePath(), model.ImportFilePath());
  // An import changes the bindings in memory only, hence the unsaved mark until Save.
  model.Import();
  EXPECT_EQ(model.status, "Imported keybindings-import.json. Save to persist.");
  EXPECT_EQ(Primary("ToggleHelp"), "F9");
  EXPECT_TRUE(model.dirty);
  model.Save();
  EXPECT_EQ(model.StatusLine(), "Bindings saved.");
  // A second registry reading the same path shows that F9 reached the disk and not just the first
  // registry's memory.
  KeyBindingRegistry restarted;
  restarted.Init(registry.GetPath());
  EXPECT_EQ(KeyBindingToText((*restarted.FindBindings("ToggleHelp"))[0]), "F9");

  model.Defaults();
  EXPECT_EQ(Primary("ToggleHelp"), "F1");
  EXPECT_EQ(model.status, "All bindings restored to defaults. Save to persist.");
}

TEST_F(KeybindEditorModelTest, ABrokenOrMistypedImportIsReportedWithItsReasonAndChangesNothing) {
  // The first text is cut off and does not parse. The second is valid JSON, but its code is a
  // string the import does not accept.
  for (const std::string& text :
       {std::string("{\"actions\": "), std::string(R"({"actions": {"ToggleHelp": [{"code": "F9"}]}})")}) {
    test::WriteFile(model.ImportFilePath(), text);
    model.Import();
    EXPECT_EQ(model.status.rfind("Import failed: runtime/state/keybindings-import.json (", 0), 0u) << model.status;
    EXPECT_EQ(Primary("ToggleHelp"), "F1");
    EXPECT_FALSE(model.dirty);
    EXPECT_EQ(test::ReadFile(model.ImportFilePath()), text) << "the import file is never written";
  }
  // A missing import file takes the same failure path as a broken one.
  std::filesystem::remove(model.ImportFilePath());
  model.Import();
  EXPECT_EQ(model.status.rfind("Import failed", 0), 0u);

  // Cancel without a usable file of its own says so and keeps the edits marked.
  model.StartCapture(RowOf("ToggleHelp"), 2);
  // The capture began on ToggleHelp, so the cell 0, 0 passed here does not stop the edit, as the
  // dirty flag below shows.
  model.KeyPressed(SDLK_F9, false, false, false, 0, 0);
  // Cancel reloads from this file, so spoiling it makes the revert fail.
  test::WriteFile(registry.GetPath(), "not json");
  model.Cancel();
  EXPECT_EQ(model.status.rfind("Revert failed", 0), 0u);
  EXPECT_TRUE(model.dirty);
}
