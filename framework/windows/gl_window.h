#pragma once
// Base class of every top-level window: its id, flags, title and child
// widgets. The window manager owns the windows; a window owns its children.

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "framework/windows/gl_child_window.h"

class GLWindow {
 public:
  GLWindow() = default;
  explicit GLWindow(int windowId) : id(windowId) {}
  virtual ~GLWindow() = default;
  GLWindow(const GLWindow&) = delete;
  GLWindow& operator=(const GLWindow&) = delete;

  // Names the window "WindowID = <id>"; subclasses call it first.
  virtual bool Init();
  // Deinitialises and deletes the children.
  virtual void Deinit();
  // Once per drawn frame, with the global pan as offset.
  virtual void Draw(double offsetX, double offsetY);
  virtual bool EventKeyPressed(int key, bool shift, bool ctrl, bool alt);

  // Replaces the child under `childId` (its Deinit runs first), makes this
  // window its parent and runs its Init.
  template <class T, class... Args>
  T* AddChild(int childId, Args&&... args);
  GLChildWindow* FindChild(int childId) const;

  void SetTitle(const std::string& text) { title = text; }

  // The windowed rect is where un-maximizing returns the window.
  void SetWindowedRect(double left, double top, double right, double bottom);

  int id = 0;
  bool active = true;
  bool visible = true;
  bool iconified = false;
  // Hides what lies below it.
  bool opaque = false;
  // Desktop NDC without the global pan: (x1, y1) top-left, (x2, y2) bottom-right.
  double x1 = -0.5;
  double y1 = 0.5;
  double x2 = 0.5;
  double y2 = -0.5;
  // Smallest size, pixels.
  double minWidth = 0.0;
  double minHeight = 0.0;
  bool focused = false;
  bool debugOverlay = false;
  bool maximized = false;
  bool hasWindowedRect = false;
  double windowedX1 = 0.0;
  double windowedY1 = 0.0;
  double windowedX2 = 0.0;
  double windowedY2 = 0.0;
  std::string name;
  std::string title;
  std::map<int, std::unique_ptr<GLChildWindow>> children;
};

template <class T, class... Args>
T* GLWindow::AddChild(int childId, Args&&... args) {
  auto child = std::make_unique<T>(std::forward<Args>(args)...);
  T* added = child.get();
  auto& slot = children[childId];
  if (slot) slot->Deinit();
  slot = std::move(child);
  added->parent = this;
  added->Init();
  return added;
}
