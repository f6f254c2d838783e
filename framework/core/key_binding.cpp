/*
 * Converts input chords and device names to text and back. KeyBindingToText writes the modifier
 * prefix followed by a name for the device's code. ParseKeyChord splits at '+', collects the
 * modifiers, then tries the remaining name as a wheel direction, a mouse button and last an SDL
 * key name. It has no branch for the gamepad forms, so the text of a gamepad chord is for display,
 * while its device and code identify it.
 */
#include "framework/core/key_binding.h"

#include <cctype>
#include <climits>
#include <vector>

#include <SDL2/SDL.h>

#include "framework/core/text_and_time.h"

namespace {

// The result is a view into the caller's text and must not outlive it; text of blanks alone gives
// an empty view.
std::string_view Trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// The number after "mouse" as atoi reads it, but clamped instead of overflowing.
long LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  // One sign at most is taken: "-3" gives -3, while "+-3" stops before any digit and gives 0.
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT_MAX) value = INT_MAX;
  }
  return negative ? -value : value;
}

// SDL builds the name of a character key from its code; a code that is no
// Unicode character (possible from a hand-edited file) gives bytes that are not
// UTF-8, which the json writer would refuse.
bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4, cp = c & 0x07;
    } else {
      // A continuation byte (0x80 to 0xBF) cannot start a character, and no valid lead byte is
      // 0xF8 or higher.
      return false;
    }
    // A sequence cut off by the end of the text is refused here, before the loop reads its bytes.
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      cp = (cp << 6) | (next & 0x3F);
    }
    const std::uint32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    // The bit patterns alone also admit overlong forms, surrogates and values past U+10FFFF. For
    // example C0 AF decodes to 0x2F, below the two-byte minimum of 0x80, and is refused.
    if (cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// Both directions read this table, so a written name can be read back. A new device needs a row
// here, or it is written as "keyboard"; names must be lower case because ParseInputDevice lowers
// its input before comparing.
constexpr struct {
  InputDevice device;
  const char* name;
} kDeviceNames[] = {
    {InputDevice::Keyboard, "keyboard"},        {InputDevice::MouseButton, "mouse_button"},
    {InputDevice::MouseWheel, "mouse_wheel"},   {InputDevice::GamepadButton, "gamepad_button"},
    {InputDevice::GamepadAxis, "gamepad_axis"},
};

}  // namespace

std::string KeyBindingModifierPrefix(bool ctrl, bool shift, bool alt) {
  std::string prefix;
  if (ctrl) prefix += "Ctrl+";
  if (shift) prefix += "Shift+";
  if (alt) prefix += "Alt+";
  return prefix;
}

std::string InputDeviceName(InputDevice device) {
  for (const auto& entry : kDeviceNames)
    if (entry.device == device) return entry.name;
  return "keyboard";
}

bool ParseInputDevice(std::string_view text, InputDevice& device) {
  const std::string lower = AsciiLower(std::string(text));
  for (const auto& entry : kDeviceNames) {
    if (lower == entry.name) {
      device = entry.device;
      return true;
    }
  }
  return false;
}

std::string KeyBindingToText(const KeyBinding& binding) {
  if (!binding.IsBound()) return "";
  std::string text = KeyBindingModifierPrefix(binding.ctrl, binding.shift, binding.alt);
  switch (binding.device) {
    case InputDevice::Keyboard: {
      const char* name = SDL_GetKeyName(static_cast<SDL_Keycode>(binding.code));
      text += (name && *name && IsValidUtf8(name)) ? name : "Unknown";
      break;
    }
    // Codes count from 0 but names from 1, so code 0 is "Mouse1". Widening before the addition
    // keeps the largest 32-bit code from overflowing.
    case InputDevice::MouseButton: text += "Mouse" + std::to_string(static_cast<long long>(binding.code) + 1); break;
    case InputDevice::MouseWheel: text += binding.code > 0 ? "WheelUp" : "WheelDown"; break;
    case InputDevice::GamepadButton: text += "GamepadButton" + std::to_string(binding.code); break;
    case InputDevice::GamepadAxis: text += "GamepadAxis" + std::to_string(binding.code); break;
  }
  return text;
}

bool ParseKeyChord(std::string_view text, KeyBinding& binding) {
  binding = KeyBinding{};

  // Every piece that a '+' ends is a part; the last piece only when not empty.
  std::vector<std::string_view> parts;
  // " ctrl + a " gives the parts "ctrl" and "a"; the views point into `text`.
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      parts.push_back(Trim(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  if (start < text.size()) parts.push_back(Trim(text.substr(start)));
  if (parts.empty()) return false;

  std::string key;
  for (std::string_view part : parts) {
    const std::string lower = AsciiLower(std::string(part));
    if (lower == "ctrl" || lower == "control") {
      binding.ctrl = true;
    } else if (lower == "shift") {
      binding.shift = true;
    } else if (lower == "alt") {
      binding.alt = true;
    } else {
      // The last part that is no modifier wins, and modifiers may stand on either side of it:
      // "A+Shift+B" is read as Shift+B.
      key = std::string(part);
    }
  }
  // Modifiers alone, as in "Ctrl+Shift", make no chord.
  if (key.empty()) return false;

  const std::string lowerKey = AsciiLower(key);
  if (lowerKey == "wheeldown" || lowerKey == "wheelup") {
    binding.device = InputDevice::MouseWheel;
    binding.code = lowerKey == "wheelup" ? 1 : -1;
    return true;
  }
  // Needs at least one character after "mouse"; the bare word goes on to the SDL key lookup.
  if (lowerKey.size() > 5 && lowerKey.compare(0, 5, "mouse") == 0) {
    long number = LeadingNumber(std::string_view(lowerKey).substr(5));
    // "Mouse0" and "Mousepad" (no digits, so 0) both become the left button, code 0; "Mouse3"
    // becomes code 2.
    if (number < 2) number = 1;
    binding.device = InputDevice::MouseButton;
    binding.code = static_cast<std::int32_t>(number - 1);
    return true;
  }
  binding.device = InputDevice::Keyboard;
  binding.code = static_cast<std::int32_t>(SDL_GetKeyFromName(key.c_str()));
  // SDL returns keycode 0 for a name it does not know.
  return binding.code != 0;
}
