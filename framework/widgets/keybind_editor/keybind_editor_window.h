#pragma once
// The framework's key-binding editor (window 891): every action of the
// registry in a table with its primary and secondary binding and conflicts,
// a filter, the capture of a new chord for a selected cell, and buttons to
// reset, clear, restore defaults, import, export, revert and save. What it
// does lives in KeybindEditorModel; this is its view.

#include <memory>

#include "framework/widgets/keybind_editor/keybind_editor_model.h"
#include "framework/windows/gl_window.h"

class GLButton;
class GLLabel;
class GLScrollBarV;
class GLTable;
class GLSearchBox;

class KeybindEditorWindow : public GLWindow {
 public:
  KeybindEditorWindow() = default;
  explicit KeybindEditorWindow(int windowId) : GLWindow(windowId) {}

  bool Init() override;
  void Deinit() override;
  // During a capture a press becomes the binding, and the widgets see none.
  void EventMouseClick(int button, double x, double y) override;
  void MouseProcessing() override;
  bool EventKeyPressed(int key, bool shift, bool ctrl, bool alt) override;

  void RebuildTable();
  // Shows the model's status line and title.
  void ShowStatus();

  std::unique_ptr<KeybindEditorModel> model;
  GLSearchBox* searchBox = nullptr;
  GLTable* table = nullptr;
  GLScrollBarV* scrollBar = nullptr;
  GLLabel* statusLabel = nullptr;
  GLButton* resetActionButton = nullptr;
  GLButton* clearBindingButton = nullptr;
  GLButton* defaultsButton = nullptr;
  GLButton* importButton = nullptr;
  GLButton* exportButton = nullptr;
  GLButton* cancelButton = nullptr;
  GLButton* saveButton = nullptr;
  // A capture takes a press only after every button was up once: the press
  // on the cell that started it is not the binding.
  bool pointerArmed = false;

 private:
  int SelectedRow() const;
  int SelectedCol() const;
};
