#pragma once
// Base class of the widgets that a top-level window owns.

class GLWindow;

class GLChildWindow {
 public:
  explicit GLChildWindow(int childId = 0) : id(childId) {}
  virtual ~GLChildWindow() = default;
  GLChildWindow(const GLChildWindow&) = delete;
  GLChildWindow& operator=(const GLChildWindow&) = delete;

  virtual bool Init() { return true; }
  virtual void Deinit() {}
  // Key and text hooks, asked by the keyboard in this order of precedence.
  virtual bool WantsKeyFirst(int /*key*/, bool /*shift*/, bool /*ctrl*/, bool /*alt*/) { return false; }
  virtual bool EventKeyPressedIfEnabled(int /*key*/, bool /*shift*/, bool /*ctrl*/, bool /*alt*/) { return false; }
  virtual bool EventTextInputIfEnabled(char /*c*/) { return false; }

  int id = 0;
  bool active = true;
  bool visible = true;
  bool focused = false;
  GLWindow* parent = nullptr;
};
