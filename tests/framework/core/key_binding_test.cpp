/*
 * Checks the conversion between key bindings and their text form, in both directions, along with
 * the text names of the input devices. Most cases are table rows run through the parser and
 * printer, and accepted chords are printed and parsed again to show that the text keeps the whole
 * binding. The registry's default table serves as a further source of realistic bindings for that
 * round trip.
 */
#include "framework/core/key_binding.h"

#include <climits>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "framework/core/key_binding_registry.h"

namespace {

// The device comes first, then its code, then ctrl, shift and alt in that order.
KeyBinding Make(InputDevice device, int code, bool ctrl = false, bool shift = false, bool alt = false) {
  return {device, code, ctrl, shift, alt};
}
constexpr auto kKey = InputDevice::Keyboard;
constexpr auto kButton = InputDevice::MouseButton;
constexpr auto kWheel = InputDevice::MouseWheel;

}  // namespace

TEST(KeyChord, ParsesAndPrintsAsTheTableSays) {
  struct Case {
    const char* text;
    KeyBinding binding;
    const char* printed;  // KeyBindingToText of the parsed binding
  };
  // Case and spaces around a part do not matter, and modifiers print as Ctrl, Shift, Alt whatever
  // order they were typed in. Mouse text counts from 1 and codes from 0, with unusable numbers
  // such as "Mouse0", "Mousex" and "Mouse-4" ending at code 0. "Mouse99999999999" is limited to
  // INT_MAX, giving code 2147483646, which prints as Mouse2147483647.
  const Case cases[] = {
      {" ctrl + a ", Make(kKey, SDLK_a, true), "Ctrl+A"},
      {"Ctrl+Shift+Tab", Make(kKey, SDLK_TAB, true, true), "Ctrl+Shift+Tab"},
      {"Shift+Ctrl+Tab", Make(kKey, SDLK_TAB, true, true), "Ctrl+Shift+Tab"},
      {"CONTROL+alt+Delete", Make(kKey, SDLK_DELETE, true, false, true), "Ctrl+Alt+Delete"},
      {"Alt+PageUp", Make(kKey, SDLK_PAGEUP, false, false, true), "Alt+PageUp"},
      {"F12", Make(kKey, SDLK_F12), "F12"},
      {"space", Make(kKey, SDLK_SPACE), "Space"},
      {"Keypad 5", Make(kKey, SDLK_KP_5), "Keypad 5"},
      {"Alt+=", Make(kKey, SDLK_EQUALS, false, false, true), "Alt+="},
      {"Shift+Mouse1", Make(kButton, 0, false, true), "Shift+Mouse1"},
      {"Mouse0", Make(kButton, 0), "Mouse1"},
      {"mouse3", Make(kButton, 2), "Mouse3"},
      {"Mousex", Make(kButton, 0), "Mouse1"},
      {"Mouse-4", Make(kButton, 0), "Mouse1"},
      {"Mouse99999999999", Make(kButton, INT_MAX - 1), "Mouse2147483647"},
      {"Alt+WheelUp", Make(kWheel, 1, false, false, true), "Alt+WheelUp"},
      {"wheeldown", Make(kWheel, -1), "WheelDown"},
      {"a+b", Make(kKey, SDLK_b), "B"},                 // a later key part replaces an earlier one
      {"a+Ctrl+", Make(kKey, SDLK_a, true), "Ctrl+A"},  // an empty last piece is no part
  };
  for (const Case& c : cases) {
    KeyBinding parsed;
    ASSERT_TRUE(ParseKeyChord(c.text, parsed)) << c.text;
    EXPECT_EQ(parsed, c.binding) << c.text;
    EXPECT_EQ(KeyBindingToText(parsed), c.printed) << c.text;
    // Parsing the printed form must give the same binding even where the input was written
    // differently: "Mouse0" prints as "Mouse1", and both mean code 0.
    KeyBinding again;
    ASSERT_TRUE(ParseKeyChord(KeyBindingToText(parsed), again)) << c.text;
    EXPECT_EQ(again, parsed) << c.text;
  }
}

TEST(KeyChord, RefusesTextsWithoutAUsableKey) {
  struct Case {
    const char* text;
    bool ctrl;  // modifiers already read stay in the binding
  };
  // An empty piece before the end spoils the chord but does not stop the reading: "a++Ctrl" loses
  // its key, yet Ctrl is still recorded. "Keypad +" fails because its plus is taken as the
  // separator, leaving "Keypad", which names no key.
  const Case cases[] = {{"", false},          {"  ", false},       {"+", false},      {"Ctrl+", true},
                        {"Ctrl+Shift", true}, {"Alt++", false},    {"mouse", false},  {"NoSuchKey", false},
                        {"a++Ctrl", true},    {"Keypad +", false}, {"Ctrl+ \t", true}};
  for (const Case& c : cases) {
    // Starting from a bound mouse button shows that a failed parse also clears the old key from
    // the output.
    KeyBinding parsed = Make(kButton, 3);
    EXPECT_FALSE(ParseKeyChord(c.text, parsed)) << c.text;
    EXPECT_EQ(parsed.ctrl, c.ctrl) << c.text;
    EXPECT_FALSE(parsed.IsBound()) << c.text;
  }
}

TEST(KeyChord, PrintsEveryDevice) {
  EXPECT_EQ(KeyBindingToText(KeyBinding{}), "");
  // Without a key code the whole text is empty, modifiers included.
  EXPECT_EQ(KeyBindingToText(Make(kKey, 0, true)), "");
  EXPECT_EQ(KeyBindingToText(Make(kButton, 0, true)), "Ctrl+Mouse1");
  // The printed number is the code plus one, here beyond the range of int, so the addition needs a
  // wider type.
  EXPECT_EQ(KeyBindingToText(Make(kButton, INT_MAX)), "Mouse2147483648");
  // Just the sign of a wheel code is printed, so -3 reads the same as -1.
  EXPECT_EQ(KeyBindingToText(Make(kWheel, -3, false, true)), "Shift+WheelDown");
  // Gamepad codes are printed unchanged, without the shift by one that mouse buttons get.
  EXPECT_EQ(KeyBindingToText(Make(InputDevice::GamepadButton, 3)), "GamepadButton3");
  EXPECT_EQ(KeyBindingToText(Make(InputDevice::GamepadAxis, -1, false, false, true)), "Alt+GamepadAxis-1");
  // A device value outside the enum yields the modifiers with nothing after them.
  EXPECT_EQ(KeyBindingToText(Make(static_cast<InputDevice>(9), 5, true)), "Ctrl+");
  // Codes that name no key: SDL gives no name, or bytes that are not UTF-8.
  EXPECT_EQ(KeyBindingToText(Make(kKey, SDLK_SCANCODE_MASK | 0x3FFFFFFF)), "Unknown");
  // 0xD800 is a UTF-16 surrogate and 0x110000 lies just past the last Unicode code point, so
  // neither has a valid UTF-8 form.
  EXPECT_EQ(KeyBindingToText(Make(kKey, 0xD800)), "Unknown");
  EXPECT_EQ(KeyBindingToText(Make(kKey, 0x110000, true)), "Ctrl+Unknown");
  EXPECT_EQ(KeyBindingToText(Make(kKey, SDLK_q)), "Q");
  // The expected bytes are U+00E9 in UTF-8; the letter stays lowercase, while q above becomes "Q".
  EXPECT_EQ(KeyBindingToText(Make(kKey, 0xE9)), "\xc3\xa9");
}

TEST(KeyChord, EveryDefaultBindingSurvivesPrintingAndParsingButAltPlus) {
  KeyBindingRegistry registry;
  registry.BuildDefaultActions();
  int checked = 0;
  for (const BindableInput& action : registry.GetActions()) {
    for (const KeyBinding& binding : action.defaultBindings) {
      KeyBinding parsed;
      const std::string text = KeyBindingToText(binding);
      // The plus key prints as the separator itself, so "Alt++" splits into Alt and empty pieces
      // and cannot be read back.
      if (binding == Make(kKey, SDLK_PLUS, false, false, true)) {
        EXPECT_EQ(text, "Alt++");
        EXPECT_FALSE(ParseKeyChord(text, parsed));
        continue;
      }
      ASSERT_TRUE(ParseKeyChord(text, parsed)) << action.id << " " << text;
      EXPECT_EQ(parsed, binding) << action.id << " " << text;
      ++checked;
    }
  }
  // Counts bindings, not actions, since an action may have two or none. The fixed total keeps the
  // test from passing on an empty table.
  EXPECT_EQ(checked, 61);
}

TEST(InputDeviceText, NamesAndParsesTheFiveDevices) {
  const std::pair<InputDevice, const char*> names[] = {{InputDevice::Keyboard, "keyboard"},
                                                       {InputDevice::MouseButton, "mouse_button"},
                                                       {InputDevice::MouseWheel, "mouse_wheel"},
                                                       {InputDevice::GamepadButton, "gamepad_button"},
                                                       {InputDevice::GamepadAxis, "gamepad_axis"}};
  for (const auto& [device, name] : names) {
    EXPECT_EQ(InputDeviceName(device), name);
    // Starts from a device other than the expected one, so the comparison passes only if the
    // parser wrote its output.
    InputDevice parsed = device == InputDevice::Keyboard ? InputDevice::GamepadAxis : InputDevice::Keyboard;
    EXPECT_TRUE(ParseInputDevice(name, parsed));
    EXPECT_EQ(parsed, device);
  }
  // A value outside the enum falls back to the keyboard name.
  EXPECT_EQ(InputDeviceName(static_cast<InputDevice>(7)), "keyboard");

  InputDevice parsed = InputDevice::Keyboard;
  EXPECT_TRUE(ParseInputDevice("MOUSE_BUTTON", parsed));
  EXPECT_EQ(parsed, InputDevice::MouseButton);
  // Case is ignored, but the name must otherwise match whole: no surrounding spaces, prefixes or
  // extra characters. A failure leaves the output alone, unlike ParseKeyChord, which clears the
  // key.
  for (const char* bad : {"mouse button", " keyboard", "mouse", "", "keyboard2"}) {
    EXPECT_FALSE(ParseInputDevice(bad, parsed)) << bad;
    EXPECT_EQ(parsed, InputDevice::MouseButton) << bad;
  }
}
