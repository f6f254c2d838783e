// The key-binding editor's widgets, their wiring to the model, and the keys
// and presses that a capture takes.
#include "framework/widgets/keybind_editor/keybind_editor_window.h"

#include <SDL2/SDL_keyboard.h>

#include "framework/core/input_devices.h"
#include "framework/core/paths.h"
#include "framework/widgets/gl_button.h"
#include "framework/widgets/gl_label.h"
#include "framework/widgets/gl_scroll_bar.h"
#include "framework/widgets/gl_search_box.h"
#include "framework/widgets/gl_table.h"
#include "framework/widgets/placed_widget.h"
#include "framework/widgets/widget_styles.h"
#include "framework/windows/ostrel.h"

// Builds the editor's widgets, passes their events to a KeybindEditorModel and shows the result.
// Init creates the model first, because the listeners it then attaches use it without a null
// check. After an action the table is rebuilt from the model and the status and title are
// refreshed. During a capture the key and mouse handlers give input to the model instead of the
// base window. pointerArmed links the cell listener, MouseProcessing and EventMouseClick, so that
// the press which starts a capture is not taken as its binding.
bool KeybindEditorWindow::Init() {
  GLWindow::Init();
  name = "Keybinds";
  footerOn = true;
  footerHeight = 20.0;
  SetTitle("Edit input bindings");
  minWidth = 720.0;
  minHeight = 420.0;
  model = std::make_unique<KeybindEditorModel>(KeyBindings::Get(), Paths::GetRuntimeDir() + "/state");

  searchBox = Placed(AddChild<GLSearchBox>(89101, 89101), 0.03, 0.045, 0.97, 0.115);
  searchBox->placeholder = "Search actions";
  searchBox->changeListeners.push_back([this](const std::string& text) {
    model->SetFilter(text);
    RebuildTable();
  });
  table = Placed(AddChild<GLTable>(89102, 89102), 0.03, 0.14, 0.94, 0.78);
  // The five headings follow the order of the model's Row, and the five fractions below add up to
  // 1.
  table->SetColumns({"Category", "Action", "Primary", "Secondary", "State"});
  table->SetColumnFractions({0.17, 0.3, 0.18, 0.18, 0.17});
  // The text size of the window's other controls, not grown with the table:
  // grown rows would leave room for a handful of the bindings.
  table->fontSize = 10;
  table->scaleFontWithHeight = false;
  table->headerFraction = 0.075;
  table->cellTextInset = 4.0;
  table->cellsEditable = false;
  table->cellSelectedListeners.push_back([this](int row, int col) {
    if (col == 2 || col == 3) {
      // The press that selected this cell may still be down, so presses are ignored until
      // MouseProcessing has seen all buttons up.
      pointerArmed = false;
      model->StartCapture(row, col);
      ShowStatus();
    }
  });
  scrollBar = Placed(AddChild<GLScrollBarV>(89103, 89103), 0.945, 0.14, 0.97, 0.78);
  table->SetScrollBarV(scrollBar);
  statusLabel = Placed(AddChild<GLLabel>(89104, 89104), 0.03, 0.8, 0.97, 0.855);
  Theme::StyleLabel(statusLabel, false, true, 11);
  statusLabel->hAlign = 0;

  struct ButtonRow {
    // Points at the window's own pointer, so the loop below can create each button and store it in
    // its named member.
    GLButton** member;
    int id;
    double x1, x2;
    const char* caption;
    std::function<void()> action;
  };
  // The actions ask for the selected row and column when clicked, not while this table is built.
  const ButtonRow buttons[] = {
      {&resetActionButton, 89105, 0.03, 0.15, "Reset Action", [this] { model->ResetAction(SelectedRow()); }},
      {&clearBindingButton, 89106, 0.16, 0.3, "Clear Binding",
       [this] { model->ClearSelectedBinding(SelectedRow(), SelectedCol()); }},
      {&defaultsButton, 89107, 0.31, 0.41, "Defaults", [this] { model->Defaults(); }},
      {&importButton, 89108, 0.42, 0.52, "Import", [this] { model->Import(); }},
      {&exportButton, 89109, 0.53, 0.63, "Export", [this] { model->Export(); }},
      {&cancelButton, 89110, 0.7, 0.82, "Cancel", [this] { model->Cancel(); }},
      {&saveButton, 89111, 0.84, 0.97, "Save", [this] { model->Save(); }},
  };
  for (const ButtonRow& b : buttons) {
    GLButton* button = Placed(AddChild<GLButton>(b.id, b.id), b.x1, 0.88, b.x2, 0.95);
    *b.member = button;
    Theme::StyleToggleButton(button);
    button->caption = b.caption;
    button->fontSize = 11;
    button->margin = 3.0;
    // Copied because the buttons array is gone once Init returns, while the click handler lives
    // on.
    const std::function<void()> action = b.action;
    button->onClick.push_back([this, action] {
      action();
      RebuildTable();
      ShowStatus();
    });
  }
  RebuildTable();
  ShowStatus();
  return true;
}

// The pointers are cleared before the base class shuts down. The model is kept, and with table
// null the selection reads as -1, which the model refuses as a slot.
void KeybindEditorWindow::Deinit() {
  searchBox = nullptr;
  table = nullptr;
  scrollBar = nullptr;
  statusLabel = nullptr;
  resetActionButton = clearBindingButton = defaultsButton = importButton = exportButton = cancelButton = saveButton =
      nullptr;
  GLWindow::Deinit();
}

int KeybindEditorWindow::SelectedRow() const { return table ? table->activeRow : -1; }

int KeybindEditorWindow::SelectedCol() const { return table ? table->activeCol : -1; }

// BuildRows also refills the model's row-to-action list, so this is the way to change the rows:
// list and table stay in step.
void KeybindEditorWindow::RebuildTable() {
  if (!table || !model) return;
  std::vector<std::vector<std::string>> rows;
  for (const KeybindEditorModel::Row& row : model->BuildRows()) rows.emplace_back(row.begin(), row.end());
  table->SetRows(std::move(rows));
}

void KeybindEditorWindow::ShowStatus() {
  if (!model) return;
  if (statusLabel) statusLabel->text = model->StatusLine();
  SetTitle(model->Title());
}

bool KeybindEditorWindow::EventKeyPressed(int key, bool shift, bool ctrl, bool alt) {
  if (!model) return false;
  // Read before the call, since KeyPressed can start or end a capture.
  const bool wasCapturing = model->capturing;
  const bool handled = model->KeyPressed(key, shift, ctrl, alt, SelectedRow(), SelectedCol());
  if (!handled) return GLWindow::EventKeyPressed(key, shift, ctrl, alt);
  // Skips the rebuild when this key has just started a capture: Enter on a cell gives wasCapturing
  // false and capturing true, and no binding has changed yet.
  if (wasCapturing || !model->capturing) RebuildTable();
  ShowStatus();
  return true;
}

// The base handling is left out during a capture, so the widgets do not react to the mouse; the
// handler just waits for all buttons to be up.
void KeybindEditorWindow::MouseProcessing() {
  if (!model || !model->capturing) {
    GLWindow::MouseProcessing();
    return;
  }
  const Ostrel* o = manager;
  const Mouse* mouse = o ? o->Services().mouse : nullptr;
  if (!mouse) return;
  bool anyDown = false;
  for (int b = 0; b < 5; ++b) anyDown = anyDown || mouse->buttons[b];
  if (!anyDown) pointerArmed = true;
}

void KeybindEditorWindow::EventMouseClick(int button, double x, double y) {
  if (!model || !model->capturing) {
    GLWindow::EventMouseClick(button, x, y);
    return;
  }
  // Wheel steps (3 and 4) pass at once, since they cannot be the press that selected the cell.
  if (!pointerArmed && button < 3) return;
  // The base window does not get this click, so Clear Binding is hit-tested by hand to keep it
  // usable. A left press on it clears the captured slot instead of becoming the binding.
  if (button == 0 && clearBindingButton && clearBindingButton->HitTest(x, y)) {
    model->ClearSelectedBinding(SelectedRow(), SelectedCol());
  } else {
    // The click event carries no modifiers, so they are read from SDL; each mask covers the left
    // and right key.
    const SDL_Keymod mods = SDL_GetModState();
    model->PointerPressed(button, (mods & KMOD_SHIFT) != 0, (mods & KMOD_CTRL) != 0, (mods & KMOD_ALT) != 0);
  }
  RebuildTable();
  ShowStatus();
}
