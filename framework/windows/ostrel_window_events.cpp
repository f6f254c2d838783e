// The window events the dispatch sends to the window under the pointer, the
// title-bar buttons, the debug-overlay switch and the key-hook slots.
#include <algorithm>
#include <functional>

#include "framework/core/core.h"
#include "framework/core/timer.h"
#include "framework/windows/ostrel.h"

namespace {

// Passes pointer events on to the window with the given id and keeps the pointer state they share:
// the current window, the time of the last click and the pending title-bar press. A title-bar
// click only records the press; the release decides whether to act on it. Where a window is needed
// it is looked up by id, and a failed lookup leaves the windows alone. The debug-overlay switch
// searches windows and widgets itself, and the key-hook functions return 0 or false whatever they
// are given.
const char* const kChromeNames[4] = {"Close", "Iconify", "Windowed", "Maximize"};

GLChildWindow* FindFocusedChildRecursive(GLChildWindow* widget) {
  if (!widget) return nullptr;
  if (widget->focused) return widget;
  GLChildWindow* found = nullptr;
  widget->ForEachChild([&found](GLChildWindow* nested) {
    // Depth first, a widget before its nested ones; once one is found the later siblings are not
    // searched, so the first match wins.
    if (!found) found = FindFocusedChildRecursive(nested);
  });
  return found;
}

}  // namespace

void Ostrel::EventMouseOver(int id, double x, double y) {
  pointer_.overCurrentWindow = true;
  pointer_.currentWindowId = id;
  if (GLWindow* w = FindWindow(id)) w->EventMouseOver(x, y);
}

void Ostrel::EventMouseOut(int id) {
  if (GLWindow* w = FindWindow(id)) w->EventMouseOut();
}

void Ostrel::EventMouseClick(int button, int id, double x, double y) {
  // Returning here also leaves lastClickSeconds alone, so a suppressed press never counts as the
  // first half of a double click.
  if (button == 0 && (drag_.mode == ResizeWindow || pointer_.resizeBandActive)) {
    CorePrint("Ostrel::EventMouseClick() suppressed during top-level resize, InWindowID = %ld\n",
              static_cast<long>(id));
    return;
  }
  const double now = NowSeconds();
  if (pointer_.clickTimer && pointer_.lastClickSeconds >= 0.0) {
    pointer_.clickTimer->SetElapsed(now - pointer_.lastClickSeconds);
    // Presses at 10.00 s and 10.25 s give 0.25, under the limit, so the window gets the double
    // click first and then the ordinary click below. The stored time is shared by all buttons and
    // windows.
    if (pointer_.clickTimer->Elapsed() < static_cast<double>(0.3f)) {
      if (GLWindow* w = FindWindow(id)) w->EventMouseDoubleClick(button);
    }
  }
  if (button == 0) RaiseWindow(id);
  pointer_.lastClickSeconds = now;
  // Focus is cleared before the click is passed on; the other way round, focus taken while
  // handling the click would be lost.
  ClearFocus();
  if (GLWindow* w = FindWindow(id)) {
    w->RestartAutoClose();
    w->EventMouseClick(button, x, y);
  }
}

void Ostrel::EventMouseRelease(int button, int id, double x, double y) {
  // Cleared before the lookup, so the button does not stay held when the window is gone.
  if (button == 0) pointer_.buttonHeld = false;
  if (GLWindow* w = FindWindow(id)) w->EventMouseRelease(button, x, y);
}

void Ostrel::EventMouseDoubleClick(int button, int id) {
  if (GLWindow* w = FindWindow(id)) w->EventMouseDoubleClick(button);
}

void Ostrel::EventChromeOver(int chrome, int id) {
  CorePrint("EventMouseOver%s()\n", kChromeNames[chrome]);
  pointer_.chromeHover[chrome] = true;
  pointer_.currentWindowId = id;
}

void Ostrel::EventChromeClick(int chrome, int button, int id) {
  CorePrint("%s Window Click: InWindowID = %ld, ButtonID = %d\n", kChromeNames[chrome], static_cast<long>(id), button);
  // `chrome` indexes four-element tables without a check, so it must be 0 to 3. All four buttons
  // share one press window id, and the latest press overwrites it.
  pointer_.chromePressed[chrome] = true;
  pointer_.chromePressWindowId = id;
}

void Ostrel::EventChromeRelease(int chrome, int button, int id) {
  CorePrint("%s Window Release: InWindowID = %ld, ButtonID = %d\n", kChromeNames[chrome], static_cast<long>(id),
            button);
  // Only a press that began on this very button acts: dragging a press from
  // elsewhere onto Close must not close the window.
  const bool acts = pointer_.chromePressed[chrome] && pointer_.chromePressWindowId == id;
  // Cleared even when the release is ignored: Close pressed on window 5 and released on window 7
  // does nothing, and a later release on 5 needs a new press.
  pointer_.chromePressed[chrome] = false;
  if (!acts) {
    CorePrint("%s Window Release ignored: the press began elsewhere, InWindowID = %ld\n", kChromeNames[chrome],
              static_cast<long>(id));
    return;
  }
  GLWindow* w = FindWindow(id);
  if (!w) return;
  switch (chrome) {
    // Closing only clears the flags; the window stays in `windows` and is still written to the
    // state file.
    case ChromeClose: w->active = w->visible = false; break;
    case ChromeIconify:
      w->visible = w->iconified = false;
      ClearFocus();
      break;
    case ChromeWindowed: w->SetMaximized(false); break;
    case ChromeMaximize: w->SetMaximized(true); break;
    default: break;
  }
}

void Ostrel::EventChromeOut(int chrome, int id) {
  CorePrint("%s Window Mouse Out InWindowID = %ld\n", kChromeNames[chrome], static_cast<long>(id));
}

bool Ostrel::ToggleDebugOverlay() {
  for (auto& [id, window] : windows) {
    if (!window) continue;
    for (auto& [childId, child] : window->children) {
      GLChildWindow* target = FindFocusedChildRecursive(child.get());
      if (!target) continue;
      // The widget decides the new value and its window copies it: with the widget off and the
      // window on, both end up on.
      const bool v = !target->debugOverlay;
      target->debugOverlay = v;
      window->debugOverlay = v;
      CorePrint("Debug overlay widget[%s] = %d, window[%lu] = %d\n", target->label.c_str(), v ? 1 : 0,
                static_cast<unsigned long>(static_cast<unsigned>(id)), v ? 1 : 0);
      return true;
    }
  }
  // With no focused widget, the focused window is switched, else the first id in zOrder that still
  // has a window.
  GLWindow* target = nullptr;
  for (auto& [id, window] : windows)
    if (!target && window && window->focused) target = window.get();
  for (auto it = zOrder.begin(); !target && it != zOrder.end(); ++it) target = FindWindow(*it);
  if (!target) return false;
  target->debugOverlay = !target->debugOverlay;
  CorePrint("Debug overlay window[%lu] = %d\n", static_cast<unsigned long>(static_cast<unsigned>(target->id)),
            target->debugOverlay ? 1 : 0);
  return true;
}

int QueryPriorityKeyHook(int /*key*/) { return 0; }

bool RunPriorityKeyHook(int /*hook*/) { return false; }

int QueryLateKeyHook1(int /*key*/) { return 0; }

int QueryLateKeyHook2(int /*key*/) { return 0; }

int QueryLateKeyHook3(int /*key*/) { return 0; }

bool RunLateKeyHook(int /*hook*/) { return false; }
