#pragma once
// The container widget: owns child widgets under keys chosen by its owner,
// draws them inside its rect in a z-order, hands them the pointer and the
// keyboard, lays them out in a row or a column when asked (fixed pixel sizes
// win over weights), cycles focus with Tab over a chosen list, and in the
// window manager's transform mode lets the mouse move and resize itself and
// its children by their edges. Panels nest.

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "framework/render/gl_color.h"
#include "framework/windows/gl_child_window.h"

// Edge bits of a transform-mode drag (the same bits as ChildEdge).
enum PanelResizeEdge : int { PanelMove = 1, PanelLeft = 2, PanelRight = 4, PanelTop = 8, PanelBottom = 16 };

enum PanelDragMode : int { PanelDragNone = 0, PanelDragChild = 1, PanelDragSelf = 2 };

// Anchors of PlaceChild; 10 fills the content area inside margins.
enum PanelPlacement : int {
  PlaceLeftTop = 1,
  PlaceCentreTop = 2,
  PlaceRightTop = 3,
  PlaceLeftMiddle = 4,
  PlaceCentreMiddle = 5,
  PlaceRightMiddle = 6,
  PlaceLeftBottom = 7,
  PlaceCentreBottom = 8,
  PlaceRightBottom = 9,
  PlaceFill = 10,
};

class GLPanel : public GLChildWindow {
 public:
  using KeyVisitor = std::function<void(int key, GLChildWindow* child)>;

  GLPanel() = default;
  explicit GLPanel(int childId) : GLChildWindow(childId) {}
  // Deletes the children still held, without their Deinit.
  ~GLPanel() override;

  bool Init() override;
  // ClearChildren, then the colours.
  void Deinit() override;
  void Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) override;
  void DrawTopLayer(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) override;
  void Render(double offsetX, double offsetY) override;
  void EventMouseOut() override;
  // Focuses the panel when the left button hits no child.
  void EventMouseClick(int button, double x, double y) override;
  // Tab (Shift+Tab backwards) over the focus order.
  bool EventKeyPressed(int key, bool shift, bool ctrl, bool alt) override;
  bool EventKeyPressedIfEnabled(int key, bool shift, bool ctrl, bool alt) override;
  bool EventTextInputIfEnabled(char c) override;
  void ForEachChild(const Visitor& visit) override;
  void SaveState(nlohmann::json& out, const StateSaver& saver) override;
  void ApplyState(const nlohmann::json& state, const StateApplier& applier) override;
  int StateVersion() const override { return 2; }
  bool MigrateState(nlohmann::json& state, int savedVersion) override;
  void SaveWidgetState(nlohmann::json& out) override;
  void ApplyWidgetState(const nlohmann::json& state) override;
  // Inside the panel, or on any active, visible child (even one sticking out).
  bool HitTest(double x, double y) override;
  void MouseProcessing() override;

  // Children. A key already used is replaced (its child removed first).
  void AddChild(int key, std::unique_ptr<GLChildWindow> child, bool callInit);
  void AddChild(int key, GLChildWindow* child, bool callInit);
  template <class T, class... Args>
  T* AddChild(int key, Args&&... args) {
    auto child = std::make_unique<T>(std::forward<Args>(args)...);
    T* added = child.get();
    AddChild(key, std::move(child), true);
    return added;
  }
  // Also drops the child from the focus order and ends a drag of it.
  void RemoveChild(int key);
  GLChildWindow* GetChild(int key) const;
  void ForEachChildInZOrder(const KeyVisitor& visit);
  void BringToFront(int key);
  void SendToBack(int key);
  void ClearChildren();

  // Layout.
  void SetAutoLayoutWeight(int key, double weight);
  void SetAutoLayoutFixedPx(int key, double px);
  void ClearAutoLayoutOverrides(int key);
  void SetChildInsets(int key, double mx, double my);
  void PlaceChild(int key, int anchor, double w, double h, double ox, double oy);
  void GetContentRect(double& cx1, double& cy1, double& cx2, double& cy2) const;
  void GetChildRect(const GLChildWindow* child, double& cx1, double& cy1, double& cx2, double& cy2) const;
  void ComputeAutoLayout();

  // Focus.
  void SetFocusOrder(const std::vector<GLChildWindow*>& widgets);
  bool FocusNext(bool backwards);

  // Transform-mode drags.
  int HitTestResizeEdges(const GLChildWindow* widget, double rx1, double ry1, double rx2, double ry2, double px,
                         double py) const;
  bool BeginChildResize(int key, GLChildWindow* child, int edges, double px, double py);
  bool BeginSelfResize(int edges, double px, double py);
  bool UpdateSelfResize(double px, double py);
  bool UpdateChildResize(double px, double py);
  static int ResizeCursorKind(int edges);

  std::unique_ptr<GLColor> fillColor;
  std::unique_ptr<GLColor> borderColor;
  bool drawFill = true;
  bool drawBorder = true;
  bool insetBorder = false;
  bool clipChildren = true;
  double borderWidth = 5.0;   // pixels
  double contentInset = 8.0;  // half of it in pixels on each side
  double spacing = 8.0;       // pixels between auto-laid-out children
  int autoLayoutAxis = 0;     // 0 none, 1 row, 2 column
  bool autoLayoutEnabled = false;
  std::map<int, std::unique_ptr<GLChildWindow>> children;
  std::vector<int> zOrder;  // bottom first
  std::map<int, double> autoLayoutWeights;
  std::map<int, double> autoLayoutFixedPx;
  int dragMode = PanelDragNone;
  int dragChildKey = -1;
  int dragEdges = 0;
  double dragStart[2] = {0.0, 0.0};
  double dragStartRect[4] = {0.0, 0.0, 1.0, 1.0};
  std::vector<GLChildWindow*> focusOrder;

 private:
  void EndAnyDrag();
  // Each child in key order until `ask` says true (children may change meanwhile).
  template <class Ask>
  bool AskChildren(const Ask& ask);
  // fn(child, its rect) for each visible child, bottom to top.
  template <class Fn>
  void ForEachVisibleChild(const Fn& fn);
  // The child rect written into the child's absolute rect.
  void RefreshChildRect(GLChildWindow* child) const;
};
