/*
 * Keeps the chords bound to each action and turns SDL events into per-action input states.
 * actions_ holds the known actions with their defaults, while bindings_ holds the chords in use by
 * action id; Init fills both and then tries the file. Key and mouse events are reduced to one
 * KeyBinding and passed to ApplyInput, which updates held_, pressed_ and released_. The last two
 * collect changes until EndFrame, so it has to run once per frame, after the states have been
 * read.
 */
#include "framework/core/key_binding_registry.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <SDL2/SDL.h>

#include "framework/core/json_file.h"
#include "framework/core/log.h"

namespace {

void ReportProblem(const std::string& text) { Log::Write(Log::Level::Warning, "Input", text); }

}  // namespace

bool KeyBindingRegistry::HasAction(const std::string& id) const { return FindAction(id) != nullptr; }

// The pointer refers to an element of actions_, so use it at once and do not keep it while actions
// are added.
const BindableInput* KeyBindingRegistry::FindAction(const std::string& id) const {
  for (const BindableInput& action : actions_)
    if (action.id == id) return &action;
  return nullptr;
}

// Null means the id has no entry at all; an empty list means that its chords were removed.
// FillMissingDefaults depends on this difference.
const std::vector<KeyBinding>* KeyBindingRegistry::FindBindings(const std::string& id) const {
  const auto it = bindings_.find(id);
  return it == bindings_.end() ? nullptr : &it->second;
}

std::vector<KeyBinding> KeyBindingRegistry::GetDefaultBindings(const std::string& id) const {
  const BindableInput* action = FindAction(id);
  return action ? action->defaultBindings : std::vector<KeyBinding>{};
}

// Leaves bindings_ alone: the action has no chords in use until a later step, such as
// FillMissingDefaults or ResetAction, copies the defaults.
void KeyBindingRegistry::AddAction(std::string id, std::string displayName, std::string category,
                                   std::vector<KeyBinding> defaultBindings) {
  actions_.push_back({std::move(id), std::move(displayName), std::move(category), std::move(defaultBindings)});
}

bool KeyBindingRegistry::SetBinding(const std::string& id, size_t index, const KeyBinding& binding) {
  if (!HasAction(id) || !binding.IsBound()) return false;
  std::vector<KeyBinding>& list = bindings_[id];
  // Setting index 2 in a list of one grows it to three and leaves slot 1 unbound.
  if (list.size() < index + 1) list.resize(index + 1);
  list[index] = binding;
  return true;
}

void KeyBindingRegistry::RemoveBinding(const std::string& id, size_t index) {
  const auto it = bindings_.find(id);
  if (it == bindings_.end() || index >= it->second.size()) return;
  // Later chords move down one index. The entry stays even when its list becomes empty, so the
  // defaults do not come back through FillMissingDefaults.
  it->second.erase(it->second.begin() + static_cast<std::ptrdiff_t>(index));
}

void KeyBindingRegistry::ResetAction(const std::string& id) {
  if (const BindableInput* action = FindAction(id)) bindings_[id] = action->defaultBindings;
}

void KeyBindingRegistry::ResetAllToDefaults() {
  // Clearing first also drops lists stored under ids that have no action.
  bindings_.clear();
  for (const BindableInput& action : actions_) bindings_[action.id] = action.defaultBindings;
}

void KeyBindingRegistry::FillMissingDefaults() {
  // try_emplace adds a list only where the id has none; an existing one, even empty, is kept.
  for (const BindableInput& action : actions_) bindings_.try_emplace(action.id, action.defaultBindings);
}

std::vector<std::string> KeyBindingRegistry::FindConflicts(const std::string& id, const KeyBinding& binding) const {
  std::vector<std::string> ids;
  if (!binding.IsBound()) return ids;
  for (const BindableInput& action : actions_) {
    if (action.id == id) continue;
    const std::vector<KeyBinding>* list = FindBindings(action.id);
    // Chords must be equal in device, code and all three modifiers, so Ctrl+A does not conflict
    // with A.
    if (list && std::find(list->begin(), list->end(), binding) != list->end()) ids.push_back(action.id);
  }
  return ids;
}

std::vector<std::string> KeyBindingRegistry::RemoveFromOtherActions(const std::string& id, const KeyBinding& binding) {
  std::vector<std::string> ids;
  if (!binding.IsBound()) return ids;
  // Walks bindings_ and not actions_, so lists under ids without an action are cleaned too, unlike
  // in FindConflicts.
  for (auto& [otherId, list] : bindings_) {
    if (otherId == id) continue;
    const size_t before = list.size();
    // Removes every equal chord in the list, and the remaining ones close up to lower indices.
    list.erase(std::remove(list.begin(), list.end(), binding), list.end());
    if (list.size() < before) ids.push_back(otherId);
  }
  return ids;
}

void KeyBindingRegistry::SetProfile(const std::string& name) { profile_ = name.empty() ? "Default" : name; }

KeyBindingProfile KeyBindingRegistry::CopyProfile(const std::string& name) const {
  // The chords are copied, and this registry's own profile name stays as it is.
  return {schema_, name.empty() ? profile_ + " Copy" : name, bindings_};
}

void KeyBindingRegistry::HandleKeyEvent(const SDL_KeyboardEvent& event) {
  if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return;
  const Uint16 mod = event.keysym.mod;
  // Each KMOD mask covers the left and right key, so either one sets the flag.
  const KeyBinding binding{InputDevice::Keyboard, static_cast<std::int32_t>(event.keysym.sym), (mod & KMOD_CTRL) != 0,
                           (mod & KMOD_SHIFT) != 0, (mod & KMOD_ALT) != 0};
  ApplyInput(binding, event.type == SDL_KEYDOWN);
}

void KeyBindingRegistry::HandleMouseEvent(const SDL_Event& event) {
  // SDL2 mouse events carry no modifier state, so it is asked for while the event is handled.
  const SDL_Keymod mod = SDL_GetModState();
  KeyBinding binding{InputDevice::MouseButton, 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_SHIFT) != 0,
                     (mod & KMOD_ALT) != 0};
  if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
    if (event.button.button < 1 || event.button.button > 5) return;
    // SDL buttons 1 to 5 become codes 0 to 4.
    binding.code = event.button.button - 1;
    ApplyInput(binding, event.type == SDL_MOUSEBUTTONDOWN);
  } else if (event.type == SDL_MOUSEWHEEL) {
    // A purely horizontal scroll has y 0 and matches no wheel direction.
    if (event.wheel.y == 0) return;
    binding.device = InputDevice::MouseWheel;
    // Only the sign counts, so y = 3 gives code 1, the value that ParseKeyChord stores for
    // "WheelUp".
    binding.code = event.wheel.y > 0 ? 1 : -1;
    // A wheel notch has no release of its own: it presses and releases its
    // actions at once, so every notch counts as a press and nothing stays held.
    ApplyInput(binding, true);
    ApplyInput(binding, false);
  }
}

void KeyBindingRegistry::ApplyInput(const KeyBinding& binding, bool pressed) {
  // An unbound input (a key SDL has no code for) must not match the empty
  // filler slots that SetBinding leaves.
  if (!binding.IsBound()) return;
  for (const BindableInput& action : actions_) {
    const std::vector<KeyBinding>* list = FindBindings(action.id);
    // The loop goes on after a match, because several actions may share one chord.
    if (!list || std::find(list->begin(), list->end(), binding) == list->end()) continue;
    if (pressed) {
      // insert tells whether the action was newly held. SDL repeats SDL_KEYDOWN while a key stays
      // down, and those repeats must not count as new presses.
      if (held_.insert(action.id).second) pressed_.insert(action.id);
    } else if (held_.erase(action.id) != 0) {
      released_.insert(action.id);
    }
  }
}

void KeyBindingRegistry::EndFrame() {
  pressed_.clear();
  released_.clear();
}

// Drops held actions without reporting them as released; a key-up that arrives later finds nothing
// in held_ and is ignored.
void KeyBindingRegistry::ClearStates() {
  held_.clear();
  EndFrame();
}

bool KeyBindingRegistry::MatchesKey(const std::string& id, const KeyPress& key) const {
  const std::vector<KeyBinding>* list = FindBindings(id);
  if (!list) return false;
  // Tests the given key press directly, independent of held_ and pressed_. The IsBound test keeps
  // filler slots with code 0 from matching a key without a code.
  return std::any_of(list->begin(), list->end(), [&](const KeyBinding& b) {
    return b.IsBound() && b.device == InputDevice::Keyboard && b.code == key.key &&
           b.HasModifiers(key.ctrl, key.shift, key.alt);
  });
}

bool KeyBindingRegistry::Init(const std::string& path) {
  path_ = path;
  // The actions must exist before ResetAllToDefaults copies their default chords.
  BuildDefaultActions();
  schema_ = 1;
  profile_ = "Default";
  ResetAllToDefaults();
  std::string problem;
  if (LoadFromJson(&problem)) return true;

  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as an existing file and is not
  // taken for a first start.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path_, ec))) {
    SaveToJson(path_);  // first start: the file is created with the defaults
    return true;
  }
  // The file is there but unusable: keep what the user wrote, then replace it.
  std::string moveError;
  const std::string kept = KeepBrokenJsonFile(path_, &moveError);
  // Nothing is saved when the move failed, as saving would replace what the user wrote. Init still
  // returns true, since the problem is only logged.
  if (kept.empty()) {
    ReportProblem("(WW) KeyBindingRegistry::Init() cannot use '" + path_ + "' (" + problem +
                  "); the default bindings are in use and the file is left as it is (" + moveError + ")");
    return true;
  }
  const bool written = SaveToJson(path_);
  ReportProblem("(WW) KeyBindingRegistry::Init() cannot use '" + path_ + "' (" + problem + "); kept it as '" + kept +
                "' and " + (written ? "wrote" : "could not write") + " the default bindings");
  return true;
}
