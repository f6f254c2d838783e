#pragma once
// What the key-binding editor does, apart from its widgets: the table rows of
// the registry's actions under a filter, the capture of a new chord for a
// selected slot with its conflict decision, and the button actions (reset,
// clear, defaults, import, export, cancel, save) with their status texts.
// Every edit changes the live registry; Save writes the registry's own file.
// Main thread only.

#include <array>
#include <string>
#include <vector>

#include "framework/core/key_binding_registry.h"

class KeybindEditorModel {
 public:
  // Category, Action, Primary, Secondary, State.
  using Row = std::array<std::string, 5>;

  // `stateDir`: the folder of keybindings-import.json and keybindings-export.json.
  KeybindEditorModel(KeyBindingRegistry& registry, std::string stateDir);

  // The rows under the current filter; also refills rowActions.
  std::vector<Row> BuildRows();
  // Lower-cases the text; the caller rebuilds.
  void SetFilter(const std::string& text);

  // The selected slot (the table's active row and column): a listed row and
  // column 2 (primary) or 3 (secondary).
  bool IsValidSlot(int row, int col) const;
  // Waits for a key, mouse button or wheel for the slot; false when invalid.
  bool StartCapture(int row, int col);
  // A key press (SDL key code); true when handled. `row`/`col` are the
  // table's selection, used when not capturing.
  bool KeyPressed(int key, bool shift, bool ctrl, bool alt, int row, int col);
  // A pointer press during a capture (0 left, 1 middle, 2 right, 3 wheel up,
  // 4 wheel down) with the modifiers held; false when not capturing.
  bool PointerPressed(int button, bool shift, bool ctrl, bool alt);
  void ProposeBinding(const KeyBinding& binding);
  void CommitCapture(const KeyBinding& binding, bool replace);
  void RemoveCapturedBinding();
  bool ClearSelectedBinding(int row, int col);
  void CancelCapture();

  // The buttons.
  void ResetAction(int row);
  void Defaults();
  void Import();
  void Export();
  void Cancel();
  void Save();

  std::string ImportFilePath() const;
  std::string ExportFilePath() const;
  // The status line ("* " in front while there are unsaved changes) and the
  // window's footer title.
  std::string StatusLine() const;
  std::string Title() const;

  std::vector<std::string> rowActions;
  std::string filterText;
  bool dirty = false;
  bool capturing = false;
  bool conflictPending = false;
  std::string captureActionId;
  int captureSlot = 0;
  KeyBinding pendingBinding;
  std::vector<std::string> conflictingActions;
  std::string status;

 private:
  void SetStatus(std::string text) { status = std::move(text); }
  void EndCapture();

  KeyBindingRegistry& registry_;
  std::string stateDir_;
};
