#pragma once
// One input chord (a key, mouse button, wheel direction or gamepad input with
// its Ctrl/Shift/Alt state) and its text forms.

#include <cstdint>
#include <string>
#include <string_view>

enum class InputDevice : std::int32_t {
  Keyboard = 0,
  MouseButton = 1,
  MouseWheel = 2,
  GamepadButton = 3,
  GamepadAxis = 4,
};

struct KeyBinding {
  InputDevice device = InputDevice::Keyboard;
  // Keyboard: SDL keycode. MouseButton: SDL button number - 1 (0 = left).
  // MouseWheel: +1 up, -1 down. Gamepad: button or axis index.
  std::int32_t code = 0;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;

  // Code 0 means "no binding", except on the mouse where it is the left button.
  bool IsBound() const { return code != 0 || device == InputDevice::MouseButton; }
  bool HasModifiers(bool wantCtrl, bool wantShift, bool wantAlt) const {
    return ctrl == wantCtrl && shift == wantShift && alt == wantAlt;
  }
  friend bool operator==(const KeyBinding&, const KeyBinding&) = default;
};

// "Ctrl+", "Shift+", "Alt+" in that order, for the flags that are set.
std::string KeyBindingModifierPrefix(bool ctrl, bool shift, bool alt);

// "keyboard", "mouse_button", "mouse_wheel", "gamepad_button", "gamepad_axis";
// an unknown value is named "keyboard".
std::string InputDeviceName(InputDevice device);

// Accepts the names above in any letter case; `device` is untouched on false.
bool ParseInputDevice(std::string_view text, InputDevice& device);

// "Ctrl+Shift+Tab", "Shift+Mouse1", "Alt+WheelUp"; "" for an unbound binding.
std::string KeyBindingToText(const KeyBinding& binding);

// Reads a chord text such as " ctrl + a ", "Mouse3" or "WheelDown". `binding`
// is reset first; on false it may keep the modifiers already read.
bool ParseKeyChord(std::string_view text, KeyBinding& binding);
