// The key-binding editor's rows, capture state machine and button actions.
#include "framework/widgets/keybind_editor/keybind_editor_model.h"

#include <SDL2/SDL_keycode.h>

#include "framework/core/ascii_text.h"
#include "framework/core/log.h"

namespace {

// Turns table selections, key presses and pointer presses into edits of a live key-binding
// registry. BuildRows must run first, since it fills rowActions, which maps a table row back to an
// action. StartCapture remembers an action and slot; the next usable input goes through
// ProposeBinding, which either commits it or stores it until the user settles a conflict. Edits
// set dirty, which a successful Save or Cancel clears. Nearly all outcomes are reported through
// the status text, which the view reads afterwards.
bool IsModifierKey(int key) {
  return key == SDLK_LCTRL || key == SDLK_RCTRL || key == SDLK_LSHIFT || key == SDLK_RSHIFT || key == SDLK_LALT ||
         key == SDLK_RALT;
}

bool IsEnter(int key) { return key == SDLK_RETURN || key == SDLK_KP_ENTER; }
bool IsDelete(int key) { return key == SDLK_BACKSPACE || key == SDLK_DELETE; }

}  // namespace

// The registry is kept by reference and must outlive the model.
KeybindEditorModel::KeybindEditorModel(KeyBindingRegistry& registry, std::string stateDir)
    : registry_(registry), stateDir_(std::move(stateDir)) {
  SetStatus(
      "Click a Primary or Secondary cell to rebind. Delete/Backspace or Clear Binding removes the selected slot.");
}

std::string KeybindEditorModel::ImportFilePath() const { return stateDir_ + "/keybindings-import.json"; }

std::string KeybindEditorModel::ExportFilePath() const { return stateDir_ + "/keybindings-export.json"; }

// The mark is added on reading, so status itself stays plain and the mark goes as soon as dirty is
// cleared.
std::string KeybindEditorModel::StatusLine() const { return dirty ? "* " + status : status; }

std::string KeybindEditorModel::Title() const { return dirty ? "Unsaved changes" : "Keybinds"; }

void KeybindEditorModel::SetFilter(const std::string& text) { filterText = AsciiLower(text); }

// Rows and rowActions grow together, one entry each per listed action, so index n means the same
// action in both. A view must show the new rows after each call, or its row numbers point at other
// actions.
std::vector<KeybindEditorModel::Row> KeybindEditorModel::BuildRows() {
  rowActions.clear();
  std::vector<Row> rows;
  for (const BindableInput& action : registry_.GetActions()) {
    // The three fields are searched as one string, so a filter can span them: "view zoom" finds
    // category "View" with name "Zoom in".
    if (!filterText.empty() &&
        AsciiLower(action.category + " " + action.displayName + " " + action.id).find(filterText) == std::string::npos)
      continue;
    const std::vector<KeyBinding>* bindings = registry_.FindBindings(action.id);
    std::string state;
    if (bindings) {
      // This looks at all bindings of the action, not just the two shown, and one conflict is
      // enough to mark the row.
      for (const KeyBinding& b : *bindings) {
        if (!registry_.FindConflicts(action.id, b).empty()) {
          state = "Conflict";
          break;
        }
      }
    }
    Row row{action.category, action.displayName, "", "", state};
    if (bindings && !bindings->empty()) row[2] = KeyBindingToText((*bindings)[0]);
    if (bindings && bindings->size() >= 2) row[3] = KeyBindingToText((*bindings)[1]);
    rows.push_back(row);
    rowActions.push_back(action.id);
  }
  return rows;
}

// A row of -1, meaning no selection, is refused, and so is any row before the first BuildRows.
bool KeybindEditorModel::IsValidSlot(int row, int col) const {
  return row >= 0 && static_cast<size_t>(row) < rowActions.size() && (col == 2 || col == 3);
}

bool KeybindEditorModel::StartCapture(int row, int col) {
  if (!IsValidSlot(row, col)) return false;
  // The id is copied, so a filter change that rebuilds rowActions during the capture does not move
  // it to another action.
  captureActionId = rowActions[static_cast<size_t>(row)];
  captureSlot = col == 2 ? 0 : 1;
  capturing = true;
  conflictPending = false;
  conflictingActions.clear();
  SetStatus("Press a key, mouse button, or wheel. Escape cancels, Delete removes the binding.");
  return true;
}

// Leaves the status and the captured action and slot alone, so callers set their own message
// afterwards.
void KeybindEditorModel::EndCapture() {
  capturing = false;
  conflictPending = false;
  conflictingActions.clear();
}

void KeybindEditorModel::CancelCapture() {
  EndCapture();
  SetStatus("Capture canceled.");
}

// The order of the tests matters: Escape is checked before the conflict decision so that it
// cancels in either state, and the decision comes before Delete so that Delete cannot clear a slot
// while a conflict is open.
bool KeybindEditorModel::KeyPressed(int key, bool shift, bool ctrl, bool alt, int row, int col) {
  if (!capturing) {
    if (IsDelete(key) && !shift && !ctrl && !alt) return ClearSelectedBinding(row, col);
    if (IsEnter(key) && !shift && !ctrl && !alt && IsValidSlot(row, col)) {
      StartCapture(row, col);
      return true;
    }
    return false;
  }
  if (key == SDLK_ESCAPE) {
    CancelCapture();
    return true;
  }
  if (conflictPending) {
    if (IsEnter(key))
      CommitCapture(pendingBinding, true);
    else if (key == SDLK_k)
      CommitCapture(pendingBinding, false);
    // Other keys are swallowed here, so the decision stays open and no shortcut fires behind it.
    return true;
  }
  // A modifier alone is swallowed while the chord is built: for Ctrl+F the Ctrl press ends here,
  // and the F press then arrives with ctrl set.
  if (IsModifierKey(key)) return true;
  if (IsDelete(key)) {
    RemoveCapturedBinding();
    return true;
  }
  KeyBinding binding;
  binding.device = InputDevice::Keyboard;
  binding.code = key;
  binding.ctrl = ctrl;
  binding.shift = shift;
  binding.alt = alt;
  ProposeBinding(binding);
  return true;
}

bool KeybindEditorModel::PointerPressed(int button, bool shift, bool ctrl, bool alt) {
  if (!capturing) return false;
  if (conflictPending) return true;
  KeyBinding binding;
  if (button == 3 || button == 4) {
    binding.device = InputDevice::MouseWheel;
    // The wheel has no button of its own in a binding: up (3) becomes code 1 and down (4) becomes
    // code -1.
    binding.code = button == 3 ? 1 : -1;
  } else {
    binding.device = InputDevice::MouseButton;
    binding.code = button;
  }
  binding.ctrl = ctrl;
  binding.shift = shift;
  binding.alt = alt;
  ProposeBinding(binding);
  return true;
}

void KeybindEditorModel::ProposeBinding(const KeyBinding& binding) {
  // The registry refuses what it cannot bind; never offer it as a conflict or
  // report it as bound.
  if (!binding.IsBound()) {
    EndCapture();
    SetStatus("Binding refused: that input cannot be bound. The slot is unchanged.");
    return;
  }
  std::vector<std::string> conflicts = registry_.FindConflicts(captureActionId, binding);
  if (conflicts.empty()) {
    CommitCapture(binding, false);
    return;
  }
  // capturing stays true while the decision is open, so keys and presses keep coming to the model.
  pendingBinding = binding;
  conflictingActions = std::move(conflicts);
  conflictPending = true;
  SetStatus("Conflict detected. Enter replaces, K keeps both, Escape cancels.");
}

void KeybindEditorModel::CommitCapture(const KeyBinding& binding, bool replace) {
  const std::string text = KeyBindingToText(binding);
  // A refusal ends the capture without touching dirty, as nothing was changed.
  if (!registry_.SetBinding(captureActionId, static_cast<size_t>(captureSlot), binding)) {
    EndCapture();
    SetStatus("Binding refused: " + (text.empty() ? std::string("that input") : text) +
              " cannot be bound. The slot is unchanged.");
    return;
  }
  // Taken from the others only once this action holds it.
  std::vector<std::string> changed;
  if (replace) changed = registry_.RemoveFromOtherActions(captureActionId, binding);
  EndCapture();
  dirty = true;
  SetStatus(changed.empty() ? "Binding updated." : "Binding updated. Existing conflicting binding was replaced.");
}

void KeybindEditorModel::RemoveCapturedBinding() {
  registry_.RemoveBinding(captureActionId, static_cast<size_t>(captureSlot));
  EndCapture();
  dirty = true;
  SetStatus("Binding cleared.");
}

// A running capture takes precedence over the selection: if Secondary of one action is being
// captured while another cell is selected, the captured slot is cleared.
bool KeybindEditorModel::ClearSelectedBinding(int row, int col) {
  std::string action;
  int slot = 0;
  if (capturing) {
    action = captureActionId;
    slot = captureSlot;
  } else if (IsValidSlot(row, col)) {
    action = rowActions[static_cast<size_t>(row)];
    slot = col == 2 ? 0 : 1;
  }
  if (action.empty()) {
    SetStatus("Select a Primary or Secondary binding cell first.");
    return false;
  }
  registry_.RemoveBinding(action, static_cast<size_t>(slot));
  EndCapture();
  // The target was copied to action above, so it can be forgotten here.
  captureActionId.clear();
  captureSlot = 0;
  dirty = true;
  SetStatus("Binding cleared. Save to persist.");
  return true;
}

// Works on the whole action, so both slots are affected whichever column is selected.
void KeybindEditorModel::ResetAction(int row) {
  if (row < 0 || static_cast<size_t>(row) >= rowActions.size()) return;
  registry_.ResetAction(rowActions[static_cast<size_t>(row)]);
  dirty = true;
  SetStatus("Action restored to defaults.");
}

void KeybindEditorModel::Defaults() {
  registry_.ResetAllToDefaults();
  dirty = true;
  SetStatus("All bindings restored to defaults. Save to persist.");
}

void KeybindEditorModel::Import() {
  std::string why;
  if (registry_.LoadFromFile(ImportFilePath(), &why)) {
    // The imported bindings are live but not yet in the registry's own file, so they count as
    // unsaved.
    dirty = true;
    SetStatus("Imported keybindings-import.json. Save to persist.");
    return;
  }
  // The registry keeps its bindings; the reason goes with the failure.
  Log::Warning("Input", "Key bindings not imported from " + ImportFilePath() + ": " + why);
  SetStatus("Import failed: runtime/state/keybindings-import.json (" + why + ")");
}

// Leaves dirty as it is, because writing this copy does not save the registry's own file.
void KeybindEditorModel::Export() {
  SetStatus(registry_.SaveToJson(ExportFilePath()) ? "Exported runtime/state/keybindings-export.json"
                                                   : "Export failed.");
}

// Reverts by reading the registry's own file again, so it returns to the last saved state. The
// capture ends even when that read fails.
void KeybindEditorModel::Cancel() {
  EndCapture();
  std::string why;
  if (!registry_.LoadFromJson(&why)) {
    // The edits are still live: say so rather than claim they were undone.
    Log::Warning("Input", "Key bindings not reloaded from " + registry_.GetPath() + ": " + why);
    SetStatus("Revert failed: " + why);
    return;
  }
  dirty = false;
  SetStatus("Changes reverted.");
}

void KeybindEditorModel::Save() {
  if (registry_.Save()) {
    // Cleared on success alone, so a failed save keeps the unsaved mark.
    dirty = false;
    SetStatus("Bindings saved.");
  } else {
    SetStatus("Failed to save bindings.");
  }
}
