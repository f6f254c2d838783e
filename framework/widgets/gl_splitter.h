#pragma once
// Two owned panes side by side (orientation 0) or stacked, with a draggable
// divider between them set by a ratio within limits. The splitter draws each
// pane clipped to its own rect and hands keys, text and the pointer to them;
// its saved state holds the ratio and both panes' states.

#include <functional>
#include <memory>
#include <vector>

#include "framework/render/gl_color.h"
#include "framework/windows/gl_child_window.h"

struct SplitterLayout {
  double first[4] = {};    // left, top, right, bottom
  double divider[4] = {};  // left, top, right, bottom
  double second[4] = {};   // left, top, right, bottom
};

class GLSplitter : public GLChildWindow {
 public:
  using Listener = std::function<void(double)>;

  GLSplitter() = default;
  explicit GLSplitter(int childId) : GLChildWindow(childId) {}
  ~GLSplitter() override;

  bool Init() override;
  // The panes' Deinit, both deleted, then the colours.
  void Deinit() override;
  void Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) override;
  void Render(double offsetX, double offsetY) override;
  void EventMouseOut() override;
  // Focus, only for a left click on the divider.
  void EventMouseClick(int button, double x, double y) override;
  bool EventKeyPressedIfEnabled(int key, bool shift, bool ctrl, bool alt) override;
  bool EventTextInputIfEnabled(char c) override;
  void ForEachChild(const Visitor& visit) override;
  void SaveState(nlohmann::json& out, const StateSaver& saver) override;
  void ApplyState(const nlohmann::json& state, const StateApplier& applier) override;
  void MouseProcessing() override;

  // Takes ownership of the new panes (either may be null); the old ones get
  // Deinit and are deleted.
  void SetChildren(GLChildWindow* firstPane, GLChildWindow* secondPane, bool init);
  // Stores the value within the limits; listeners hear of a change above 1e-9.
  void SetRatio(double value, bool notify);
  // Limits within 0..1 and in order, the ratio within them (a ratio that is
  // not a number keeps the nearest sensible value), divider at least 2 px.
  void ClampRatio();
  SplitterLayout GetLayout() const;
  void EndDividerDrag() { draggingDivider = 0; }
  static bool PointInRect(double x, double y, double left, double top, double right, double bottom);

  int orientation = 0;  // 0 side by side, else stacked
  double ratio = 0.5;
  double minRatio = 0.1;
  double maxRatio = 0.9;
  double dividerPx = 10.0;
  double borderWidth = 5.0;
  bool drawBorder = true;
  std::unique_ptr<GLColor> dividerColor;
  std::unique_ptr<GLColor> dividerHoverColor;
  std::unique_ptr<GLColor> borderColor;
  std::vector<Listener> onRatioChange;
  std::unique_ptr<GLChildWindow> first;
  std::unique_ptr<GLChildWindow> second;
  int draggingDivider = 0;
  bool dividerHovered = false;

 private:
  void ReparentPanes();
};
