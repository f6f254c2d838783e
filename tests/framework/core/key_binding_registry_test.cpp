/*
 * Checks a registry that maps action ids to input bindings, and the per-frame pressed, held and
 * released states it derives from SDL events. The plain tests cover the default action table,
 * conflict search, and editing, resetting and copying of bindings. The fixture tests feed
 * synthetic key, button and wheel events into a registry and compare the complete set of actions
 * in each state. Bindings must be built and reset to defaults before events mean anything, and
 * EndFrame separates one frame's presses and releases from the next. SDL's modifier state is
 * global to the process, so tests that send mouse events set it explicitly. The last test runs the
 * same path through the static global access.
 */
#include "framework/core/key_binding_registry.h"

#include <set>

#include <SDL2/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/sdl_events.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Modifiers come in the order ctrl, shift, alt, so Key(SDLK_TAB, true, true) is Ctrl+Shift+Tab and
// Key(SDLK_EQUALS, false, false, true) is Alt+=.
KeyBinding Key(SDL_Keycode code, bool ctrl = false, bool shift = false, bool alt = false) {
  return {InputDevice::Keyboard, static_cast<std::int32_t>(code), ctrl, shift, alt};
}

using test::ButtonEvent;
using test::KeyEvent;
using test::WheelEvent;

// Gives each test a fresh registry with default bindings, plus helpers that collect the ids of all
// actions in a given state.
class KeyBindingState : public ::testing::Test {
 protected:
  // The table comes first because it supplies the defaults that the reset makes current. Modifiers
  // are cleared here and again in TearDown, since a Shift left over from one test would change how
  // the next test's mouse events match.
  void SetUp() override {
    registry.BuildDefaultActions();
    registry.ResetAllToDefaults();
    SDL_SetModState(KMOD_NONE);
  }
  void TearDown() override { SDL_SetModState(KMOD_NONE); }

  // The result is a std::set, so expectations list ids alphabetically and not in table order:
  // "Attack" stands before "CameraLeft" although the Camera group opens the table.
  std::set<std::string> Held() const { return Filter(&KeyBindingRegistry::IsHeld); }
  std::set<std::string> Pressed() const { return Filter(&KeyBindingRegistry::WasPressed); }
  std::set<std::string> Released() const { return Filter(&KeyBindingRegistry::WasReleased); }

  KeyBindingRegistry registry;

 private:
  // Asks the query about every action in the table, so an exact match on the result also proves
  // that no other action changed state. The member pointer lets the three state helpers share this
  // loop.
  std::set<std::string> Filter(bool (KeyBindingRegistry::*query)(const std::string&) const) const {
    std::set<std::string> ids;
    for (const BindableInput& action : registry.GetActions())
      if ((registry.*query)(action.id)) ids.insert(action.id);
    return ids;
  }
};

}  // namespace

TEST(DefaultKeyActions, FiftyNineActionsInCategoryOrder) {
  KeyBindingRegistry registry;
  registry.BuildDefaultActions();
  registry.BuildDefaultActions();  // building twice does not double the table
  const auto& actions = registry.GetActions();
  ASSERT_EQ(actions.size(), 59u);

  std::vector<std::pair<std::string, int>> groups;
  std::set<std::string> ids;
  for (const BindableInput& action : actions) {
    // A new group starts whenever the category changes, so a category split into two runs would
    // show up twice and fail the comparison below. The expected counts add up to the table size:
    // 11 + 4 + 6 + 10 + 20 + 7 + 1 = 59.
    if (groups.empty() || groups.back().first != action.category) groups.push_back({action.category, 0});
    ++groups.back().second;
    ids.insert(action.id);
  }
  // The set drops duplicates, so reaching 59 here means every id is unique.
  EXPECT_EQ(ids.size(), 59u);
  EXPECT_THAT(groups,
              ElementsAre(std::pair<std::string, int>{"Camera", 11}, std::pair<std::string, int>{"Selection", 4},
                          std::pair<std::string, int>{"Orders", 6}, std::pair<std::string, int>{"Interface", 10},
                          std::pair<std::string, int>{"Debug", 20}, std::pair<std::string, int>{"Gameplay", 7},
                          std::pair<std::string, int>{"Misc", 1}));

  EXPECT_EQ(actions.front().id, "CameraForward");
  EXPECT_EQ(actions.front().displayName, "Camera Forward");
  EXPECT_THAT(actions.front().defaultBindings, ElementsAre(Key(SDLK_w), Key(SDLK_UP)));
  EXPECT_EQ(actions.back().id, "ToggleMiniViewport");
  EXPECT_THAT(actions.back().defaultBindings, ElementsAre(Key(SDLK_f, true)));
  // These two display names are not just the id split into words, unlike "Camera Forward" above.
  EXPECT_EQ(registry.FindAction("ToggleDebugDraw")->displayName, "Toggle Debug Draw Overlay");
  EXPECT_EQ(registry.FindAction("IncreaseCaptureRate")->displayName, "Increase Capture FPS");
  EXPECT_THAT(registry.GetDefaultBindings("IncreaseGameSpeed"),
              ElementsAre(Key(SDLK_EQUALS, false, false, true), Key(SDLK_PLUS, false, false, true)));
  EXPECT_THAT(registry.GetDefaultBindings("CycleFocusReverse"), ElementsAre(Key(SDLK_TAB, true, true)));
  // Mouse button codes count from 0, so this is Shift with the left button.
  EXPECT_THAT(registry.GetDefaultBindings("PanCamera"),
              ElementsAre(KeyBinding{InputDevice::MouseButton, 0, false, true, false}));
  // For the wheel, the sign of the code is the direction: -1 is down and 1 is up.
  EXPECT_THAT(registry.GetDefaultBindings("ZoomCameraOut"), ElementsAre(KeyBinding{InputDevice::MouseWheel, -1}));
  for (const char* unbound : {"ToggleKeybindEditor", "ToggleWireframe", "ToggleProfiler", "ToggleConsole"})
    EXPECT_THAT(registry.GetDefaultBindings(unbound), IsEmpty()) << unbound;
  // An unknown id gives the same empty list as an action without defaults, so the result alone
  // cannot tell the two apart.
  EXPECT_THAT(registry.GetDefaultBindings("NoSuchAction"), IsEmpty());
}

TEST(KeyBindingRegistry, ConflictsFollowTheTableAndNeverNameTheActionItself) {
  KeyBindingRegistry registry;
  registry.BuildDefaultActions();
  registry.ResetAllToDefaults();
  // CameraLeft is bound to A as well, but the action named in the call is left out of its own
  // conflicts.
  EXPECT_THAT(registry.FindConflicts("CameraLeft", Key(SDLK_a)), ElementsAre("Attack"));
  EXPECT_THAT(registry.FindConflicts("CameraBackward", Key(SDLK_s)), ElementsAre("Stop"));
  const KeyBinding shiftLeft{InputDevice::MouseButton, 0, false, true, false};
  // An empty id excludes no action, so all three holders of Shift+left are listed, in table order.
  EXPECT_THAT(registry.FindConflicts("", shiftLeft), ElementsAre("PanCamera", "AddSelection", "BoxSelect"));
  // Modifiers are part of the comparison: the three Shift+left actions do not conflict with the
  // plain left button.
  EXPECT_THAT(registry.FindConflicts("Select", KeyBinding{InputDevice::MouseButton, 0}), IsEmpty());
  EXPECT_THAT(registry.FindConflicts("Move", Key(SDLK_m, false, false, true)), ElementsAre("ToggleMouseInfo"));
  EXPECT_THAT(registry.FindConflicts("Attack", KeyBinding{}), IsEmpty());

  // The ids of the actions that lost the binding come back alphabetically, whereas FindConflicts
  // gave PanCamera before BoxSelect.
  EXPECT_THAT(registry.RemoveFromOtherActions("AddSelection", shiftLeft), ElementsAre("BoxSelect", "PanCamera"));
  // This was PanCamera's sole binding. The action keeps an empty list, so the pointer is still
  // valid to dereference; nullptr is the answer for an unknown id.
  EXPECT_THAT(*registry.FindBindings("PanCamera"), IsEmpty());
  EXPECT_THAT(*registry.FindBindings("AddSelection"), ElementsAre(shiftLeft));
  EXPECT_THAT(registry.RemoveFromOtherActions("AddSelection", KeyBinding{}), IsEmpty());
}

TEST(KeyBindingRegistry, EditingBindings) {
  KeyBindingRegistry registry;
  registry.BuildDefaultActions();
  registry.ResetAllToDefaults();

  // Filler entries up to the index; they print as "" and match nothing.
  registry.RemoveBinding("Pause", 0);
  // Pause is empty after the removal, so writing index 2 grows the list to three entries: fillers
  // at 0 and 1, then P.
  ASSERT_TRUE(registry.SetBinding("Pause", 2, Key(SDLK_p)));
  ASSERT_EQ(registry.FindBindings("Pause")->size(), 3u);
  EXPECT_EQ(KeyBindingToText((*registry.FindBindings("Pause"))[0]), "");
  EXPECT_EQ((*registry.FindBindings("Pause"))[2], Key(SDLK_p));
  EXPECT_THAT(registry.FindConflicts("Attack", KeyBinding{}), IsEmpty());

  EXPECT_FALSE(registry.SetBinding("NoSuchAction", 0, Key(SDLK_p)));
  // A wheel binding with code 0 has no direction and is refused, even though the action and index
  // exist. Pause keeps its three entries, as the profile copy below shows.
  EXPECT_FALSE(registry.SetBinding("Pause", 0, KeyBinding{InputDevice::MouseWheel, 0}));
  EXPECT_EQ(registry.FindBindings("NoSuchAction"), nullptr);

  const KeyBinding left{InputDevice::MouseButton, 0};
  // Guard now holds G at index 0 and the left button at index 1. SetBinding itself accepts a chord
  // that another action already uses; the clash only appears when FindConflicts is asked.
  ASSERT_TRUE(registry.SetBinding("Guard", 1, left));
  EXPECT_THAT(registry.FindConflicts("Select", left), ElementsAre("Guard"));
  EXPECT_EQ(KeyBindingToText(left), "Mouse1");

  // Removal closes the gap: the left button moves from index 1 to 0, so indices kept from before a
  // removal no longer fit.
  registry.RemoveBinding("Guard", 0);
  EXPECT_THAT(*registry.FindBindings("Guard"), ElementsAre(left));
  // An index past the end and an unknown id are both ignored, and the unknown id does not gain an
  // entry either here or through ResetAction.
  registry.RemoveBinding("Guard", 5);
  registry.RemoveBinding("NoSuchAction", 0);
  registry.ResetAction("Guard");
  EXPECT_THAT(*registry.FindBindings("Guard"), ElementsAre(Key(SDLK_g)));
  registry.ResetAction("NoSuchAction");
  EXPECT_EQ(registry.FindBindings("NoSuchAction"), nullptr);

  EXPECT_TRUE(registry.MatchesKey("Guard", KeyPress{SDLK_g}));
  // Modifiers must match exactly: Ctrl+G does not trigger a binding on plain G.
  EXPECT_FALSE(registry.MatchesKey("Guard", KeyPress{SDLK_g, true}));
  EXPECT_TRUE(registry.MatchesKey("ResetGlobalPan", KeyPress{SDLK_0, true}));
  EXPECT_FALSE(registry.MatchesKey("Pause", KeyPress{0}));  // the fillers are no key
  EXPECT_FALSE(registry.MatchesKey("NoSuchAction", KeyPress{SDLK_g}));

  // An empty name falls back to "Default".
  registry.SetProfile("");
  EXPECT_EQ(registry.GetProfile(), "Default");
  registry.SetProfile("Mine");
  // Without a name, the copy takes the current profile's name plus " Copy"; a given name is used
  // as it is. The copy carries the edited bindings, fillers included, hence three entries for
  // Pause.
  const KeyBindingProfile copy = registry.CopyProfile("");
  EXPECT_EQ(copy.profile, "Mine Copy");
  EXPECT_EQ(copy.schema, 1);
  EXPECT_EQ(copy.bindings.at("Pause").size(), 3u);
  EXPECT_EQ(registry.CopyProfile("Other").profile, "Other");

  registry.ResetAllToDefaults();
  EXPECT_THAT(*registry.FindBindings("Pause"), ElementsAre(Key(SDLK_SPACE)));
  EXPECT_EQ(registry.FindBindings("Pause")->size(), 1u);
}

TEST_F(KeyBindingState, KeysArePressedHeldAndReleasedAcrossFrames) {
  registry.HandleKeyEvent(KeyEvent(SDL_KEYDOWN, SDLK_w));
  EXPECT_THAT(Pressed(), ElementsAre("CameraForward"));
  EXPECT_THAT(Held(), ElementsAre("CameraForward"));
  EXPECT_THAT(Released(), IsEmpty());

  // Ending the frame clears pressed and released but keeps held, so W still counts as down
  // afterwards.
  registry.EndFrame();
  registry.HandleKeyEvent(KeyEvent(SDL_KEYDOWN, SDLK_w, KMOD_NONE, true));  // repeat: no new press
  registry.HandleKeyEvent(KeyEvent(SDL_KEYDOWN, SDLK_UP));                  // second binding of the same action
  EXPECT_THAT(Pressed(), IsEmpty());
  EXPECT_THAT(Held(), ElementsAre("CameraForward"));

  registry.EndFrame();
  registry.HandleKeyEvent(KeyEvent(SDL_KEYUP, SDLK_UP));  // the first key-up releases the action
  EXPECT_THAT(Released(), ElementsAre("CameraForward"));
  EXPECT_THAT(Held(), IsEmpty());
  // No EndFrame has run since the first key-up, so the release recorded there is still visible.
  registry.HandleKeyEvent(KeyEvent(SDL_KEYUP, SDLK_w));
  EXPECT_THAT(Released(), ElementsAre("CameraForward"));

  registry.EndFrame();
  EXPECT_THAT(Released(), IsEmpty());

  // One key, two actions; other event types are ignored.
  registry.HandleKeyEvent(KeyEvent(SDL_KEYDOWN, SDLK_a));
  EXPECT_THAT(Pressed(), ElementsAre("Attack", "CameraLeft"));
  // SDL_Event is a union whose members share the leading type field, so text.key still reports
  // SDL_TEXTINPUT and the handler can reject it by type.
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  registry.HandleKeyEvent(text.key);
  registry.HandleMouseEvent(text);
  EXPECT_THAT(Held(), ElementsAre("Attack", "CameraLeft"));

  registry.ClearStates();
  EXPECT_THAT(Held(), IsEmpty());
  EXPECT_THAT(Pressed(), IsEmpty());
}

TEST_F(KeyBindingState, AKeyUpIsMatchedWithTheModifiersOfTheRelease) {
  // Plain S belongs to CameraBackward and Stop by default, so Ctrl+S on Guard shares the key but
  // not the chord.
  ASSERT_TRUE(registry.SetBinding("Guard", 1, Key(SDLK_s, true)));
  registry.HandleKeyEvent(KeyEvent(SDL_KEYDOWN, SDLK_s, KMOD_LCTRL));
  EXPECT_THAT(Pressed(), ElementsAre("Guard"));
  // This release reads as plain S. It does not match Guard, which stays held, and the plain-S
  // actions it does match were not held, so nothing is released.
  registry.HandleKeyEvent(KeyEvent(SDL_KEYUP, SDLK_s));  // Ctrl was let go first
  EXPECT_THAT(Held(), ElementsAre("Guard"));
  EXPECT_THAT(Released(), IsEmpty());
  registry.HandleKeyEvent(KeyEvent(SDL_KEYDOWN, SDLK_s));
  registry.HandleKeyEvent(KeyEvent(SDL_KEYUP, SDLK_s));
  EXPECT_THAT(Released(), ElementsAre("CameraBackward", "Stop"));
  // A release with Ctrl finally matches Guard. All three ids appear because releases add up until
  // EndFrame, which has not been called in this test.
  registry.HandleKeyEvent(KeyEvent(SDL_KEYUP, SDLK_s, KMOD_RCTRL));
  EXPECT_THAT(Held(), IsEmpty());
  EXPECT_THAT(Released(), ElementsAre("CameraBackward", "Guard", "Stop"));

  // Left and right modifier keys count alike.
  registry.HandleKeyEvent(KeyEvent(SDL_KEYDOWN, SDLK_TAB, KMOD_RCTRL | KMOD_LSHIFT));
  EXPECT_THAT(Held(), ElementsAre("CycleFocusReverse"));
  registry.HandleKeyEvent(KeyEvent(SDL_KEYDOWN, SDLK_0, KMOD_RALT));
  EXPECT_THAT(Held(), ElementsAre("CycleFocusReverse", "ToggleDebugDrawPanel"));
}

TEST_F(KeyBindingState, AKeyWithoutCodeDoesNotPressTheEmptySlots) {
  // Pause now holds Space, two fillers and P. SDLK_UNKNOWN is 0, so a bare comparison of codes
  // could take the fillers for a match.
  ASSERT_TRUE(registry.SetBinding("Pause", 3, Key(SDLK_p)));
  registry.HandleKeyEvent(KeyEvent(SDL_KEYDOWN, SDLK_UNKNOWN));
  EXPECT_THAT(Held(), IsEmpty());
}

TEST_F(KeyBindingState, MouseButtonsTakeTheModifiersOfTheMoment) {
  // SDL mouse button events carry no modifier field, unlike key events, so the global modifier
  // state has to be set before each event is handled.
  SDL_SetModState(KMOD_LSHIFT);
  registry.HandleMouseEvent(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
  EXPECT_THAT(Pressed(), ElementsAre("AddSelection", "BoxSelect", "PanCamera"));
  registry.EndFrame();
  SDL_SetModState(KMOD_NONE);
  registry.HandleMouseEvent(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));  // plain left: "Select" was never held
  EXPECT_THAT(Released(), IsEmpty());
  EXPECT_THAT(Held(), ElementsAre("AddSelection", "BoxSelect", "PanCamera"));
  // Right Shift completes a chord pressed with left Shift, because the sides are not told apart.
  SDL_SetModState(KMOD_RSHIFT);
  registry.HandleMouseEvent(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
  EXPECT_THAT(Released(), ElementsAre("AddSelection", "BoxSelect", "PanCamera"));
  EXPECT_THAT(Held(), IsEmpty());

  registry.EndFrame();
  SDL_SetModState(KMOD_NONE);
  registry.HandleMouseEvent(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
  registry.HandleMouseEvent(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE));
  registry.HandleMouseEvent(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT));
  EXPECT_THAT(Pressed(), ElementsAre("OrbitCamera", "RotateCamera", "Select"));

  // Buttons 4 and 5 are codes 3 and 4; other numbers are ignored.
  ASSERT_TRUE(registry.SetBinding("Guard", 0, KeyBinding{InputDevice::MouseButton, 4}));
  registry.HandleMouseEvent(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X2));
  EXPECT_TRUE(registry.WasPressed("Guard"));
  // Code 5 is what SDL button 6 would become by subtracting one. Binding it shows that the event
  // is dropped by its number and not for lack of a matching action.
  ASSERT_TRUE(registry.SetBinding("Patrol", 0, KeyBinding{InputDevice::MouseButton, 5}));
  registry.HandleMouseEvent(ButtonEvent(SDL_MOUSEBUTTONDOWN, 6));
  registry.HandleMouseEvent(ButtonEvent(SDL_MOUSEBUTTONDOWN, 0));
  EXPECT_FALSE(registry.IsHeld("Patrol"));
}

TEST_F(KeyBindingState, EveryWheelNotchIsAPressThatDoesNotStayHeld) {
  // Two notches in one event still match the binding with code 1, since the sign of the movement
  // decides. Press and release are both recorded at once.
  registry.HandleMouseEvent(WheelEvent(2));
  EXPECT_THAT(Pressed(), ElementsAre("ZoomCameraIn"));
  EXPECT_THAT(Released(), ElementsAre("ZoomCameraIn"));
  EXPECT_THAT(Held(), IsEmpty());

  registry.EndFrame();
  EXPECT_THAT(Pressed(), IsEmpty());
  // A new press in the next frame is possible because the earlier notch left nothing held.
  registry.HandleMouseEvent(WheelEvent(1));
  EXPECT_THAT(Pressed(), ElementsAre("ZoomCameraIn"));

  registry.EndFrame();
  registry.HandleMouseEvent(WheelEvent(0, 3));  // horizontal only: ignored
  EXPECT_THAT(Pressed(), IsEmpty());
  registry.HandleMouseEvent(WheelEvent(-1));
  EXPECT_THAT(Pressed(), ElementsAre("ZoomCameraOut"));

  registry.EndFrame();
  SDL_SetModState(KMOD_LALT);  // Alt+wheel is another chord
  registry.HandleMouseEvent(WheelEvent(-1));
  EXPECT_THAT(Pressed(), IsEmpty());
}

TEST(KeyBindingsGlobal, ForwardsToTheOneRegistry) {
  // This registry outlives the test and is shared by the process, so the table and bindings are
  // set up again before use.
  KeyBindingRegistry& registry = KeyBindings::Get();
  EXPECT_EQ(&registry, &KeyBindings::Get());
  registry.BuildDefaultActions();
  registry.ResetAllToDefaults();
  KeyBindings::OnKeyEvent(KeyEvent(SDL_KEYDOWN, SDLK_SPACE));
  EXPECT_TRUE(KeyBindings::IsHeld("Pause"));
  EXPECT_TRUE(KeyBindings::WasPressed("Pause"));
  KeyBindings::EndFrame();
  EXPECT_FALSE(KeyBindings::WasPressed("Pause"));
  KeyBindings::OnKeyEvent(KeyEvent(SDL_KEYUP, SDLK_SPACE));
  EXPECT_TRUE(KeyBindings::WasReleased("Pause"));
  // The fixture is not used here, so the modifiers must be cleared by hand for the right button to
  // match its plain binding.
  SDL_SetModState(KMOD_NONE);
  KeyBindings::OnMouseEvent(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT));
  EXPECT_TRUE(KeyBindings::IsHeld("RotateCamera"));
  KeyBindings::ClearStates();
  EXPECT_FALSE(KeyBindings::IsHeld("RotateCamera"));
  // Pause was released in this same frame, so it is ClearStates and not EndFrame that removed the
  // release. Bindings are untouched by it, as the next line confirms.
  EXPECT_FALSE(KeyBindings::WasReleased("Pause"));
  EXPECT_TRUE(KeyBindings::MatchesKey("Pause", KeyPress{SDLK_SPACE}));
  // Taking Space away first makes the final match depend on the global reset restoring it.
  KeyBindings::Get().RemoveBinding("Pause", 0);
  KeyBindings::ResetAllToDefaults();
  EXPECT_TRUE(KeyBindings::MatchesKey("Pause", KeyPress{SDLK_SPACE}));
}
