#include "framework/windows/gl_window.h"

bool GLWindow::Init() {
  name = "WindowID = " + std::to_string(id);
  return true;
}

void GLWindow::Deinit() {
  for (auto& [childId, child] : children) {
    if (child) child->Deinit();
  }
  children.clear();
}

void GLWindow::Draw(double /*offsetX*/, double /*offsetY*/) {}

bool GLWindow::EventKeyPressed(int /*key*/, bool /*shift*/, bool /*ctrl*/, bool /*alt*/) { return false; }

GLChildWindow* GLWindow::FindChild(int childId) const {
  const auto it = children.find(childId);
  return it == children.end() ? nullptr : it->second.get();
}

void GLWindow::SetWindowedRect(double left, double top, double right, double bottom) {
  windowedX1 = left;
  windowedY1 = top;
  windowedX2 = right;
  windowedY2 = bottom;
  hasWindowedRect = true;
}
