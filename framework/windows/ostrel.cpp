#include "framework/windows/ostrel.h"

#include "framework/core/core.h"
#include "framework/core/timer.h"

Ostrel::Ostrel() = default;

Ostrel::~Ostrel() = default;

bool Ostrel::Init() {
  clickTimer = std::make_unique<Timer>();
  return true;
}

GLWindow* Ostrel::FindWindow(int id) const {
  const auto it = windows.find(id);
  return it == windows.end() ? nullptr : it->second.get();
}

void Ostrel::CloseAllWindows() {
  for (auto& [id, window] : windows) {
    if (window) window->Deinit();
  }
  windows.clear();
  clickTimer.reset();
}

GLWindow* Ostrel::FindFocusedWindow() const {
  for (const int id : zOrder) {
    GLWindow* window = FindWindow(id);
    if (!window || !window->visible || !window->active || window->iconified) continue;
    if (window->focused) return window;
    for (const auto& [childId, child] : window->children) {
      if (child && child->focused) return window;
    }
  }
  return nullptr;
}

void Ostrel::PrintKeyChar(char c) { CorePrint("Key Input: '%c'\n", c); }

void Ostrel::PrintKeySym(int key) { CorePrint("Key Input: KeySym = '%d'\n", key); }
