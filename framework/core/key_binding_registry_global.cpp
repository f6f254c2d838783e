// The global key-binding registry and its shorthand functions.

#include "framework/core/key_binding_registry.h"

namespace KeyBindings {

// Built on the first call, so it can be used from other static initialisers. The functions below
// share this one object.
KeyBindingRegistry& Get() {
  static KeyBindingRegistry registry;
  return registry;
}

bool Init(const std::string& path) { return Get().Init(path); }
void ClearStates() { Get().ClearStates(); }
void EndFrame() { Get().EndFrame(); }
void OnKeyEvent(const SDL_KeyboardEvent& event) { Get().HandleKeyEvent(event); }
void OnMouseEvent(const SDL_Event& event) { Get().HandleMouseEvent(event); }
bool MatchesKey(const std::string& id, const KeyPress& key) { return Get().MatchesKey(id, key); }
bool IsHeld(const std::string& id) { return Get().IsHeld(id); }
bool WasPressed(const std::string& id) { return Get().WasPressed(id); }
bool WasReleased(const std::string& id) { return Get().WasReleased(id); }
bool Save() { return Get().Save(); }
// Rereads the path given to Init. The reason for a failure is dropped here; call LoadFromJson on
// Get() to obtain it.
bool Load() { return Get().LoadFromJson(); }
void ResetAllToDefaults() { Get().ResetAllToDefaults(); }

}  // namespace KeyBindings
