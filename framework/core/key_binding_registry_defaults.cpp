// The framework's built-in bindable actions with their default chords.

#include <SDL2/SDL.h>

#include "framework/core/key_binding_registry.h"

namespace {

// The bare list fills KeyBinding by position: device, code, ctrl, shift, alt. The three flags are
// adjacent bools, so swapping two of them would still compile and bind a different chord.
KeyBinding Key(SDL_Keycode code, bool ctrl = false, bool shift = false, bool alt = false) {
  return {InputDevice::Keyboard, static_cast<std::int32_t>(code), ctrl, shift, alt};
}
// Ctrl alone is set. A chord with two modifiers has to be written out with Key, as
// CycleFocusReverse does.
KeyBinding CtrlKey(SDL_Keycode code) { return Key(code, true, false, false); }
KeyBinding AltKey(SDL_Keycode code) { return Key(code, false, false, true); }
// Takes no alt flag, so mouse defaults can ask for Ctrl and Shift only.
KeyBinding Button(std::int32_t code, bool ctrl = false, bool shift = false) {
  return {InputDevice::MouseButton, code, ctrl, shift, false};
}
// The code field carries the direction here, not a key or button: 1 for ZoomCameraIn, -1 for
// ZoomCameraOut.
KeyBinding Wheel(std::int32_t direction) { return {InputDevice::MouseWheel, direction, false, false, false}; }

// The table's own button numbers, counted from 0. SDL counts left, middle and right as 1, 2 and 3,
// so an SDL button number must be converted before it is compared with these.
constexpr std::int32_t kLeft = 0, kMiddle = 1, kRight = 2;

}  // namespace

// Starts the action table afresh, so calling it again does not pile up duplicates. The ids are
// also the keys of the saved file, and LoadFromJson skips ids it does not know: renaming one here
// drops what a player saved under the old name.
void KeyBindingRegistry::BuildDefaultActions() {
  actions_.clear();
  // Takes the category first so that the table reads in groups, then hands the strings on in
  // AddAction's order: id, name, category. They are all plain strings, so the compiler will not
  // notice a mix-up.
  auto add = [this](const char* category, const char* id, const char* name, std::vector<KeyBinding> defaults) {
    AddAction(id, name, category, std::move(defaults));
  };

  // Two entries give a primary and a secondary binding: W is index 0, the Up arrow index 1.
  add("Camera", "CameraForward", "Camera Forward", {Key(SDLK_w), Key(SDLK_UP)});
  add("Camera", "CameraBackward", "Camera Backward", {Key(SDLK_s), Key(SDLK_DOWN)});
  add("Camera", "CameraLeft", "Camera Left", {Key(SDLK_a), Key(SDLK_LEFT)});
  add("Camera", "CameraRight", "Camera Right", {Key(SDLK_d), Key(SDLK_RIGHT)});
  add("Camera", "CameraUp", "Camera Up", {Key(SDLK_PAGEUP)});
  add("Camera", "CameraDown", "Camera Down", {Key(SDLK_PAGEDOWN)});
  add("Camera", "RotateCamera", "Rotate Camera", {Button(kRight)});
  add("Camera", "OrbitCamera", "Orbit Camera", {Button(kMiddle)});
  // Shift with the left button is also the default of AddSelection and BoxSelect. Defaults may
  // share a chord; the table does not choose between the actions, so one click can match several.
  add("Camera", "PanCamera", "Pan Camera", {Button(kLeft, false, true)});
  add("Camera", "ZoomCameraIn", "Zoom Camera In", {Wheel(1)});
  add("Camera", "ZoomCameraOut", "Zoom Camera Out", {Wheel(-1)});

  add("Selection", "Select", "Select", {Button(kLeft)});
  add("Selection", "AddSelection", "Add Selection", {Button(kLeft, false, true)});
  add("Selection", "RemoveSelection", "Remove Selection", {Button(kLeft, true, false)});
  add("Selection", "BoxSelect", "Box Select", {Button(kLeft, false, true)});

  // A is also the primary key of CameraLeft, as S below is for both Stop and CameraBackward.
  add("Orders", "Attack", "Attack", {Key(SDLK_a)});
  add("Orders", "Move", "Move", {Key(SDLK_m)});
  add("Orders", "Patrol", "Patrol", {Key(SDLK_p)});
  add("Orders", "Guard", "Guard", {Key(SDLK_g)});
  add("Orders", "Stop", "Stop", {Key(SDLK_s)});
  add("Orders", "HoldPosition", "Hold Position", {Key(SDLK_h)});

  add("Interface", "TakeScreenshot", "Take Screenshot", {Key(SDLK_F12)});
  add("Interface", "QuitApplication", "Quit Application", {Key(SDLK_F10)});
  add("Interface", "ToggleHelp", "Toggle Help", {Key(SDLK_F1)});
  add("Interface", "SaveWindowState", "Save Window State", {AltKey(SDLK_F2)});
  add("Interface", "LoadWindowState", "Load Window State", {AltKey(SDLK_F3)});
  add("Interface", "ToggleFullscreen", "Toggle Fullscreen", {Key(SDLK_F11)});
  add("Interface", "ResetGlobalPan", "Reset Global Pan", {CtrlKey(SDLK_0)});
  add("Interface", "CycleFocusForward", "Cycle Focus Forward", {CtrlKey(SDLK_TAB)});
  // Differs from CycleFocusForward by Shift alone, so the flag must be compared exactly to tell
  // the two directions apart.
  add("Interface", "CycleFocusReverse", "Cycle Focus Reverse", {Key(SDLK_TAB, true, true, false)});
  // An empty list means the action exists and can be bound, but has no key by default.
  add("Interface", "ToggleKeybindEditor", "Toggle Keybind Editor", {});

  add("Debug", "ToggleWireframe", "Toggle Wireframe", {});
  add("Debug", "ToggleDebugDraw", "Toggle Debug Draw Overlay", {Key(SDLK_F4)});
  add("Debug", "ToggleProfiler", "Toggle Profiler", {});
  add("Debug", "ToggleConsole", "Toggle Console", {});
  add("Debug", "ToggleDebugDrawPanel", "Toggle DebugDraw Panel", {AltKey(SDLK_0)});
  add("Debug", "ToggleRendererActive", "Toggle Renderer Active", {AltKey(SDLK_r)});
  add("Debug", "ToggleKeyboardInfo", "Toggle Keyboard Info", {AltKey(SDLK_k)});
  add("Debug", "ToggleMouseInfo", "Toggle Mouse Info", {AltKey(SDLK_m)});
  add("Debug", "ToggleJoystickInfo", "Toggle Joystick Info", {AltKey(SDLK_j)});
  add("Debug", "ToggleBlend", "Toggle Blend", {AltKey(SDLK_b)});
  add("Debug", "ToggleDepthTest", "Toggle Depth Test", {AltKey(SDLK_d)});
  add("Debug", "ToggleDebugDrawGeneral", "DebugDraw General", {AltKey(SDLK_1)});
  add("Debug", "ToggleDebugDrawGameplay", "DebugDraw Gameplay", {AltKey(SDLK_2)});
  add("Debug", "ToggleDebugDrawRendering", "DebugDraw Rendering", {AltKey(SDLK_3)});
  add("Debug", "ToggleDebugDrawAI", "DebugDraw AI", {AltKey(SDLK_4)});
  add("Debug", "ToggleDebugDrawPathfinding", "DebugDraw Pathfinding", {AltKey(SDLK_5)});
  add("Debug", "ToggleDebugDrawSelection", "DebugDraw Selection", {AltKey(SDLK_6)});
  add("Debug", "ToggleDebugDrawTerrain", "DebugDraw Terrain", {AltKey(SDLK_7)});
  add("Debug", "ToggleDebugDrawNetworking", "DebugDraw Networking", {AltKey(SDLK_8)});
  add("Debug", "ToggleDebugDrawAircraft", "DebugDraw Aircraft", {AltKey(SDLK_9)});

  add("Gameplay", "Pause", "Pause", {Key(SDLK_SPACE)});
  // Two codes for one idea: on a US layout the plus sign sits on the key SDL reports as
  // SDLK_EQUALS, while layouts with a plus key of its own report SDLK_PLUS.
  add("Gameplay", "IncreaseGameSpeed", "Increase Game Speed", {AltKey(SDLK_EQUALS), AltKey(SDLK_PLUS)});
  add("Gameplay", "DecreaseGameSpeed", "Decrease Game Speed", {AltKey(SDLK_MINUS)});
  add("Gameplay", "IncreaseCaptureRate", "Increase Capture FPS", {AltKey(SDLK_PERIOD), AltKey(SDLK_PAGEUP)});
  add("Gameplay", "DecreaseCaptureRate", "Decrease Capture FPS", {AltKey(SDLK_COMMA), AltKey(SDLK_PAGEDOWN)});
  add("Gameplay", "IncreasePerfUpdateModulo", "Increase Perf Update Modulo", {AltKey(SDLK_END)});
  add("Gameplay", "DecreasePerfUpdateModulo", "Decrease Perf Update Modulo", {AltKey(SDLK_HOME)});

  add("Misc", "ToggleMiniViewport", "Toggle Mini Viewport", {CtrlKey(SDLK_f)});
}
