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
  explicit GLWindow(int id) : id(id) {}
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

  int id = 0;
  bool active = true;
  bool visible = true;
  bool iconified = false;
  bool focused = false;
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
