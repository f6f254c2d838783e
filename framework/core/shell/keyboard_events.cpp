// Keys and typed text through the key-binding registry, the focused window's
// widgets, the windows and the application, in that order.
#include <SDL2/SDL.h>

#include "framework/core/app_base.h"
#include "framework/core/core.h"
#include "framework/core/key_binding_registry.h"
#include "framework/core/keyboard.h"
#include "framework/windows/ostrel.h"

namespace {

// A window and then its widgets in id order; true when one of them took the key.
bool OfferToWindow(GLWindow& window, int key, bool shift, bool ctrl, bool alt) {
  // The window goes before its widgets, so a key it takes never reaches them here.
  if (window.EventKeyPressed(key, shift, ctrl, alt)) return true;
  for (auto& [id, child] : window.children) {
    if (child && child->EventKeyPressedIfEnabled(key, shift, ctrl, alt)) return true;
  }
  return false;
}

// Unlike keys, typed text is not offered to the window itself, only to its widgets.
bool OfferByteToWidgets(GLWindow& window, char byte) {
  for (auto& [id, child] : window.children) {
    if (child && child->EventTextInputIfEnabled(byte)) return true;
  }
  return false;
}

}  // namespace

void Keyboard::HandleKeyEvent(const SDL_Event& event) {
  if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return;
  // The registry sees releases as well as presses, and also the repeats dropped further down;
  // everything after the next line handles presses only.
  KeyBindings::OnKeyEvent(event.key);
  if (event.type != SDL_KEYDOWN) return;

  const SDL_Keysym& keysym = event.key.keysym;
  const int key = keysym.sym;
  const bool shift = (keysym.mod & KMOD_SHIFT) != 0;
  const bool ctrl = (keysym.mod & KMOD_CTRL) != 0;
  const bool alt = (keysym.mod & KMOD_ALT) != 0;
  const bool repeat = event.key.repeat != 0;
  // Held Ctrl+A, C, V and X act once.
  if (repeat && ctrl && (key == SDLK_a || key == SDLK_c || key == SDLK_v || key == SDLK_x)) return;
  if (debug && g_core) g_core->Print("Key Pressed key=%d Shift=(%d) Alt=(%d) Control=(%d)\n", key, shift, alt, ctrl);
  // Two codes are in play from here: the early widget pass and the application get the routed
  // code, while windows, their ordinary widget pass and the hooks get the plain key.
  const int routed = RoutedKeyCode(keysym);

  Ostrel* ostrel = g_core ? g_core->ostrel.get() : nullptr;
  // Runs before any window is asked, so a priority hook that takes the key hides it from widgets
  // and application alike.
  if (RunPriorityKeyHook(QueryPriorityKeyHook(key))) return;
  if (ostrel) {
    GLWindow* focused = ostrel->FindFocusedWindow();
    const bool focusedUsable = focused && focused->active && focused->visible;
    if (focusedUsable) {
      // Widgets that claim this key go ahead of their own window. One that claims it but then
      // declines does not end the search: the key goes on to the window and its widgets as usual.
      for (auto& [id, child] : focused->children) {
        if (!child || !child->active || !child->visible) continue;
        if (child->WantsKeyFirst(routed, shift, ctrl, alt) && child->EventKeyPressedIfEnabled(routed, shift, ctrl, alt))
          return;
      }
      if (OfferToWindow(*focused, key, shift, ctrl, alt)) return;
    }
    for (auto& [id, window] : ostrel->windows) {
      // The focused window is skipped because it has already had its turn.
      if (!window || window.get() == focused || !window->active || !window->visible) continue;
      if (OfferToWindow(*window, key, shift, ctrl, alt)) return;
    }
  }
  if (g_core && g_core->app && g_core->app->OnKey(routed, shift, ctrl, alt, repeat)) return;
  // All three queries are made while the list is built, before the first hook runs, so a hook's
  // effects cannot change which later hooks were found.
  for (const int hook : {QueryLateKeyHook1(key), QueryLateKeyHook2(key), QueryLateKeyHook3(key)})
    if (RunLateKeyHook(hook)) return;
  if (ostrel)
    ostrel->PrintKeySym(key);
  else
    CorePrint("Key Input: KeySym = '%d'\n", key);
}

// Text is delivered byte by byte, so a two-byte character such as C3 A9 arrives as two separate
// offers. The focused window is looked up again for each byte, so a focus change made by one byte
// applies to the next.
void Keyboard::HandleTextInput(const char* utf8Text) {
  if (!utf8Text) return;
  Ostrel* ostrel = g_core ? g_core->ostrel.get() : nullptr;
  for (const char* p = utf8Text; *p; ++p) {
    const char byte = *p;
    bool taken = false;
    if (ostrel) {
      GLWindow* focused = ostrel->FindFocusedWindow();
      if (focused && focused->active && focused->visible) taken = OfferByteToWidgets(*focused, byte);
      for (auto it = ostrel->windows.begin(); !taken && it != ostrel->windows.end(); ++it) {
        GLWindow* window = it->second.get();
        if (!window || window == focused || !window->active || !window->visible) continue;
        taken = OfferByteToWidgets(*window, byte);
      }
    }
    if (taken) continue;
    if (ostrel)
      ostrel->PrintKeyChar(byte);
    else
      CorePrint("Key Input: '%c'\n", byte);
  }
}
