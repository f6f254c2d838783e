#pragma once
// Base class of the widgets that a top-level window owns: a rect as fractions
// of the parent's client area (sx from its left, sy from its top downwards),
// the absolute rect the window derives from it, flags, a background colour, a
// debug label and its click history; pointer, key and text slots; and its
// record in the window-state file (the widget state) with versions.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/render/gl_color.h"

class GLWindow;
class Ostrel;

// Bits of GLChildWindow::StateMask.
enum WidgetStateMask : unsigned {
  WidgetStateGeometry = 0x01,
  WidgetStateActive = 0x02,
  WidgetStateVisible = 0x04,
  WidgetStateDebugOverlay = 0x08,
  WidgetStateSpecific = 0x10,
};

class GLChildWindow {
 public:
  using Visitor = std::function<void(GLChildWindow*)>;
  using StateSaver = std::function<nlohmann::json(GLChildWindow*)>;
  using StateApplier = std::function<void(GLChildWindow*, const nlohmann::json&)>;

  GLChildWindow() = default;
  explicit GLChildWindow(int childId) : id(childId) {}
  virtual ~GLChildWindow() = default;
  GLChildWindow(const GLChildWindow&) = delete;
  GLChildWindow& operator=(const GLChildWindow&) = delete;

  // Background colour and label ("<window>:<id>:"); the owner sets `parent` first.
  virtual bool Init();
  virtual void Deinit();
  // Fills the rect (plus the offset) with the background colour.
  virtual void Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY);
  // After every sibling's Draw, without the window's clip (pop-ups, drop-downs).
  virtual void DrawTopLayer(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY);
  // The background at a rect derived from the parent's own fields.
  virtual void Render(double offsetX, double offsetY);
  virtual void EventMouseOver();
  virtual void EventMouseOut();
  // Double-click timing, and for the left button focus and raising the window.
  virtual void EventMouseClick(int button, double x, double y);
  virtual void EventMouseRelease(int button, double x, double y);
  virtual void EventMouseDoubleClick(int button);
  virtual bool EventKeyPressed(int key, bool shift, bool ctrl, bool alt);
  virtual bool EventTextInput(char c);
  // True lets the widget see a key before its window.
  virtual bool WantsKeyFirst(int key, bool shift, bool ctrl, bool alt);
  virtual bool EventKeyPressedIfEnabled(int key, bool shift, bool ctrl, bool alt);
  virtual bool EventTextInputIfEnabled(char c);
  // Containers call the visitor for each direct nested widget.
  virtual void ForEachChild(const Visitor& visit);
  // The widget-state record; json null when the widget keeps no state.
  virtual void SaveState(nlohmann::json& out, const StateSaver& saver);
  // Geometry and flags first, whatever the version; the widget's own keys
  // only from its version or a migrated copy. Never throws.
  virtual void ApplyState(const nlohmann::json& state, const StateApplier& applier);
  virtual std::string StateTypeName() const;
  virtual unsigned StateMask() const;
  virtual bool HasState() const;
  virtual int StateVersion() const;
  virtual bool IsStateVersionCurrent(int version) const;
  virtual bool MigrateState(nlohmann::json& state, int savedVersion);
  virtual void SaveWidgetState(nlohmann::json& out);
  virtual void ApplyWidgetState(const nlohmann::json& state);
  // The point lies in the rect shifted by the parent's move offset (edges included).
  virtual bool HitTest(double x, double y);
  virtual void MouseProcessing();
  virtual void DrawDebugOverlay(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY);

  // The manager's move offset while the parent is being moved, else 0, 0;
  // the parent (null without one).
  GLWindow* GetParentDragOffset(double& dx, double& dy) const;
  void GetScreenRect(double& rx1, double& ry1, double& rx2, double& ry2) const;
  GLColor* SetBackgroundColor(const GLColor& color);
  // The base rect test, whatever HitTest says.
  bool ContainsPoint(double x, double y) const;
  // The parent's manager, or null.
  Ostrel* Manager() const;

  int id = 0;
  bool active = true;
  bool visible = true;
  double x1 = 0.0;
  double y1 = 0.0;
  double x2 = 0.0;
  double y2 = 0.0;
  double sx1 = 0.0;
  double sy1 = 0.0;
  double sx2 = 1.0;
  double sy2 = 1.0;
  std::unique_ptr<GLColor> background;
  bool focused = false;
  bool hovered = false;
  bool debugOverlay = false;
  GLWindow* parent = nullptr;
  std::string alignment = "CenterMiddle";
  std::string label;
  bool transformResizable = true;
  bool transformMovable = true;
  double minWidthPx = 48.0;
  double minHeightPx = 28.0;
  double gripPx = 8.0;
  double lastClickTime = -1.0;  // seconds; negative = none
  int lastClickButton = -1;
};

// The topmost widget under a point; `extended` when it claimed a point
// outside its own rect.
struct ChildHitResult {
  int id = -1;
  GLChildWindow* child = nullptr;
  bool extended = false;
};

// Walks `ids` (ascending: the last is drawn on top) from the top down over the
// visible, active widgets; the visitor refreshes each one before its test.
ChildHitResult HitTestChildWindows(const std::vector<int>& ids, const std::function<GLChildWindow*(int)>& lookup,
                                   const GLChildWindow::Visitor& visitor, double x, double y);

// Sets the parent of a widget and of everything nested in it.
void PropagateParentWindowRecursive(GLChildWindow* widget, GLWindow* window);
