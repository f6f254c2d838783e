#pragma once
// The table of named input actions: their default and current bindings, the
// key-binding file, and which actions are held, pressed and released this
// frame. Main thread only; there is one global registry (KeyBindings::Get).

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <SDL2/SDL_events.h>

#include "framework/core/key_binding.h"

// One input the player can bind keys to (the registry calls it an action by
// its id): not an `Action`, which is what a control runs.
struct BindableInput {
  std::string id;                           // also the action's key in the file
  std::string displayName;                  // e.g. "Camera Forward"
  std::string category;                     // e.g. "Camera"
  std::vector<KeyBinding> defaultBindings;  // [0] primary, [1] secondary
};

// The loadable part of the registry.
struct KeyBindingProfile {
  int schema = 1;
  std::string profile = "Default";
  std::map<std::string, std::vector<KeyBinding>> bindings;
};

// One key press as a window's key handler sees it.
struct KeyPress {
  SDL_Keycode key = 0;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

class KeyBindingRegistry {
 public:
  // Stores the path, builds the built-in actions with their defaults and reads
  // the file. When the file is missing or cannot be used, the defaults are
  // written there; a file that exists but cannot be used is first kept beside
  // it (KeepBrokenJsonFile) and reported in the log. Always true.
  bool Init(const std::string& path);

  void BuildDefaultActions();
  void AddAction(std::string id, std::string displayName, std::string category,
                 std::vector<KeyBinding> defaultBindings);

  bool HasAction(const std::string& id) const;
  const BindableInput* FindAction(const std::string& id) const;
  const std::vector<KeyBinding>* FindBindings(const std::string& id) const;
  std::vector<KeyBinding> GetDefaultBindings(const std::string& id) const;

  // Grows the list with unbound fillers up to `index`; refuses unknown ids and
  // unbound bindings. No conflict check.
  bool SetBinding(const std::string& id, size_t index, const KeyBinding& binding);
  void RemoveBinding(const std::string& id, size_t index);
  void ResetAction(const std::string& id);
  void ResetAllToDefaults();
  void FillMissingDefaults();

  // Other actions (table order) holding exactly this binding.
  std::vector<std::string> FindConflicts(const std::string& id, const KeyBinding& binding) const;
  // Removes the binding from every other action; returns those that changed (id order).
  std::vector<std::string> RemoveFromOtherActions(const std::string& id, const KeyBinding& binding);

  std::string GetProfile() const { return profile_; }
  void SetProfile(const std::string& name);
  KeyBindingProfile CopyProfile(const std::string& name) const;
  int GetSchema() const { return schema_; }
  const std::string& GetPath() const { return path_; }
  const std::vector<BindableInput>& GetActions() const { return actions_; }

  // Input: key down/up (as the SDL host's key hook hands them on), mouse button
  // down/up and wheel events; other event types are ignored.
  void HandleKeyEvent(const SDL_KeyboardEvent& event);
  void HandleMouseEvent(const SDL_Event& event);
  void ApplyInput(const KeyBinding& binding, bool pressed);
  void EndFrame();     // pressed and released emptied
  void ClearStates();  // held, pressed and released emptied

  bool IsHeld(const std::string& id) const { return held_.count(id) != 0; }
  bool WasPressed(const std::string& id) const { return pressed_.count(id) != 0; }
  bool WasReleased(const std::string& id) const { return released_.count(id) != 0; }
  bool MatchesKey(const std::string& id, const KeyPress& key) const;

  // The keybindings.json file. A failed read leaves the registry as it was
  // and says why in `error` when given.
  bool LoadFromJson(std::string* error = nullptr);
  bool SaveToJson(const std::string& path) const;
  bool LoadFromFile(const std::string& path, std::string* error = nullptr);
  bool Save() const { return SaveToJson(path_); }

 private:
  std::string path_;
  std::vector<BindableInput> actions_;
  int schema_ = 1;
  std::string profile_ = "Default";
  std::map<std::string, std::vector<KeyBinding>> bindings_;
  std::set<std::string> held_;
  std::set<std::string> pressed_;
  std::set<std::string> released_;
};

// The global registry.
namespace KeyBindings {
KeyBindingRegistry& Get();
bool Init(const std::string& path);
void ClearStates();
void EndFrame();
void OnKeyEvent(const SDL_KeyboardEvent& event);
void OnMouseEvent(const SDL_Event& event);
bool MatchesKey(const std::string& id, const KeyPress& key);
bool IsHeld(const std::string& id);
bool WasPressed(const std::string& id);
bool WasReleased(const std::string& id);
bool Save();
bool Load();
void ResetAllToDefaults();
}  // namespace KeyBindings
