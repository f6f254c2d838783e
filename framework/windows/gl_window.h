#pragma once
// Base class of every top-level window: its rect, flags and colours, the
// title with its footer segments, the geometry of its frame (border, title
// bar and its buttons, client area, footer, child rects), maximizing, and the
// child widgets it owns under ids.
//
// Coordinates are desktop NDC without the global pan: (x1, y1) top-left,
// (x2, y2) bottom-right, y up. Pixel sizes follow the UI zoom. The window
// manager that owns the window sets `manager` before Init; the screen size,
// the renderer and the clock come through it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "framework/render/gl_color.h"
#include "framework/windows/gl_child_window.h"

class Ostrel;
class Rend;

// What a transform-mode grab of a widget moves.
enum ChildEdge : int { ChildMove = 1, ChildLeft = 2, ChildRight = 4, ChildTop = 8, ChildBottom = 16 };

// The ChildEdge bits under the pointer for a widget with the given rect:
// its top-left corner moves it (when movable), its edges resize it.
int ChildEdgeHit(const GLChildWindow* widget, double x1, double y1, double x2, double y2, double x, double y);

// One footer text: drawn in its alignment's region, ordered by priority, then key.
struct TitleSegment {
  std::string key;
  std::string text;
  int alignment = 0;  // 0 left, 1 centre, 2 right
  int priority = 0;   // lower first
  bool shown = false;
};

class GLWindow {
 public:
  // A widget being moved or resized, or the footer being resized, in
  // transform-edit mode.
  struct ChildTransform {
    int mode = 0;  // 0 none, 1 widget, 2 footer
    int widgetId = -1;
    int edges = 0;  // ChildEdge bits
    double startX = 0.0;
    double startY = 0.0;
    double startX1 = 0.0;
    double startY1 = 0.0;
    double startX2 = 0.0;
    double startY2 = 0.0;
    double footerHeightAtStart = 0.0;
  };

  GLWindow() = default;
  explicit GLWindow(int windowId) : id(windowId) {}
  virtual ~GLWindow();
  GLWindow(const GLWindow&) = delete;
  GLWindow& operator=(const GLWindow&) = delete;

  // Colours, the name "WindowID = <id>" and the child label prefix;
  // subclasses call it first.
  virtual bool Init();
  // Deinitialises and deletes the children, then the colours.
  virtual void Deinit();
  // Frame, title bar, footer, border and children, at the offset plus the pan.
  virtual void Draw(double offsetX, double offsetY);
  virtual void EventMouseOver(double x, double y);
  virtual void EventMouseOut();
  virtual void EventMouseClick(int button, double x, double y);
  virtual void EventMouseRelease(int button, double x, double y);
  virtual void EventMouseDoubleClick(int button);
  virtual bool EventKeyPressed(int key, bool shift, bool ctrl, bool alt);
  // The window's own part of the window-state file; the base keeps none.
  virtual void SaveExtraState(nlohmann::json& out);
  virtual void ApplyExtraState(const nlohmann::json& state);
  // Per-pass pointer work of the window and its widgets.
  virtual void MouseProcessing();

  // Replaces the child under `childId` (its Deinit runs first, and the
  // window's drag of it ends), makes this window its parent and runs its Init.
  template <class T, class... Args>
  T* AddChild(int childId, Args&&... args);
  GLChildWindow* FindChild(int childId) const;

  // The footer text: split at '|' into left, centre and right segments
  // (trimmed, empty pieces dropped); a text with a newline makes none.
  void SetTitle(const std::string& text);
  void SetTitleSegment(const std::string& key, const std::string& text, int alignment, int priority);
  void RemoveTitleSegment(const std::string& key);
  void ClearTitleSegments();

  // Metrics (pixels where the name says Px, else NDC).
  double GetBorderPx() const;
  double GetBorderInsetX() const;
  double GetBorderInsetY() const;
  double GetMinWidthNdc() const;
  double GetMinHeightNdc() const;
  double GetResizeGripPx() const;
  double GetTitleBarHeight() const;
  double GetFooterHeight() const;
  double GetFooterOutlinePx() const;
  double GetFooterPaddingPx() const;

  // Rects without pan or move offset. Iconify has no button rect.
  bool GetChromeButtonRect(int button, double& bx1, double& by1, double& bx2, double& by2) const;
  void GetClientRect(double& cx1, double& cy1, double& cx2, double& cy2) const;
  void GetChildRect(const GLChildWindow* child, double& cx1, double& cy1, double& cx2, double& cy2) const;
  bool GetFooterRect(double& fx1, double& fy1, double& fx2, double& fy2) const;
  // The rect; for an iconified window only its title strip.
  void GetVisibleRect(double& vx1, double& vy1, double& vx2, double& vy2) const;

  // Fills the desktop area (remembering the windowed rect) or returns to it.
  void SetMaximized(bool on);
  // The windowed rect is where un-maximizing returns the window.
  void SetWindowedRect(double left, double top, double right, double bottom);
  void GetWindowedRect(double& left, double& top, double& right, double& bottom) const;
  // Grows the rect about its centre to the minimum size.
  void EnforceMinimumSize();

  // Border auto-hide: the border shows for a while after each click.
  void SetAutoClose(bool on, double seconds);
  void RestartAutoClose();
  void UpdateAutoClose();

  // The resize grip in NDC (x and y).
  void GripNdc(double& gx, double& gy) const;
  // The point lies on one of the four resize bands (grip wide, about the edges).
  bool IsOnResizeBand(double x, double y) const;
  // The resize edges whose band holds the point, corners first (the top-left
  // corner of a move handle excepted); 0 for none.
  unsigned ResizeEdgesAt(double x, double y) const;
  // The point lies in the title strip, whose top ends `topInset` below y1.
  bool IsInTitleStrip(double x, double y, double topInset) const;
  // The point lies in one of the title-bar buttons.
  bool IsOnChromeButton(double x, double y) const;
  // Moves the grabbed edges of a transform-mode widget drag to the pointer,
  // inside the client area; false (ending the drag) when it cannot run.
  bool UpdateChildDrag(double x, double y);
  // The per-pass pointer work without the base's guards (nothing calls the
  // anchored variant in this program).
  void ChildWindowMouseProcessingScaling();

  // Screen size in pixels (each at least 1) and the renderer, through the manager.
  int ScreenWidth() const;
  int ScreenHeight() const;
  Rend* Renderer() const;

  // Draws the children clipped to the window, then their top layers unclipped.
  void DrawChildren(double x, double y);
  void DrawFooter(double x, double y);

  int id = 0;
  bool active = true;
  bool visible = true;
  bool iconified = false;
  // Hides what lies below it (as does a background alpha of at least 0.95).
  bool opaque = false;
  double x1 = -0.5;
  double y1 = 0.5;
  double x2 = 0.5;
  double y2 = -0.5;
  std::unique_ptr<GLColor> backgroundColor;
  std::unique_ptr<GLColor> borderColor;
  std::unique_ptr<GLColor> focusColor;
  bool focused = false;
  bool debugOverlay = false;
  bool borderShown = true;
  double borderWidth = 20.0;  // pixels before zoom
  double resizeGrip = 8.0;    // pixels before zoom
  // Smallest size, pixels.
  double minWidth = 0.0;
  double minHeight = 0.0;
  bool autoHide = false;
  double autoHideSeconds = 5.0;
  bool transformable = true;
  bool movable = true;
  bool bordered = true;
  bool beingMoved = false;
  bool titleBar = true;
  bool hovered = false;
  bool maximized = false;
  std::string name;
  std::unique_ptr<GLColor> titleBarColor;
  std::unique_ptr<GLColor> captionColor;
  double titleHeight = 0.0675;  // NDC at zoom 1
  bool footerOn = false;
  std::string title;
  std::unique_ptr<GLColor> footerColor;
  std::unique_ptr<GLColor> footerOutlineColor;
  std::unique_ptr<GLColor> footerTextColor;
  double footerHeight = 22.0;       // pixels before zoom
  double footerOutlineWidth = 5.0;  // pixels before zoom
  double footerPadding = 6.0;       // pixels before zoom
  int footerTextSize = 0;           // 0: from the footer height
  std::map<std::string, TitleSegment> titleSegments;
  std::map<int, std::unique_ptr<GLChildWindow>> children;
  std::string childLabelPrefix;
  ChildTransform childTransform;
  bool hasWindowedRect = false;
  double windowedX1 = 0.0;
  double windowedY1 = 0.0;
  double windowedX2 = 0.0;
  double windowedY2 = 0.0;
  uint64_t autoHideDeadline = 0;  // manager clock, milliseconds
  // The manager that owns the window; set before Init.
  Ostrel* manager = nullptr;
  // Expires with the window: code that calls out (a handler may replace or
  // close windows) checks it before touching the window again.
  std::weak_ptr<int> LifeToken() const { return life_; }

 private:
  std::shared_ptr<int> life_ = std::make_shared<int>(0);

 private:
  // The steps of the per-pass pointer work (ChildWindowMouseProcessingScaling),
  // in their order. A step that takes the pass returns true; the widget
  // step returns false when the pass ends.
  struct WidgetPass;
  // The top-left corner of a movable window without a title bar.
  bool IsOnOwnMoveCorner(double x, double y) const;
  // A press on the window's own resize band starts a resize; `onBand` tells
  // whether the pointer is on the band.
  bool StartBandResize(const WidgetPass& pass, bool moveCorner, bool& onBand);
  // A running widget drag follows the pointer and ends at the release.
  bool WidgetDragTakesPass(const WidgetPass& pass);
  // The footer strip's top edge drags its height in transform mode.
  bool IsOnFooterGrip(double x, double y) const;
  bool FooterDragTakesPass(const WidgetPass& pass, bool onFooterGrip);
  // The transform-mode cursor over the edges of the widget under the
  // pointer; false when it may not go back to the arrow.
  bool TransformCursorPass(const WidgetPass& pass, GLChildWindow* under, bool onBand, bool onFooterGrip);
  // One widget's hover, clicks, releases and own pointer work.
  bool WidgetPointerStep(const WidgetPass& pass, int childId, GLChildWindow* under, bool onBand, bool& someUnder);
  // A transform-mode press on a widget's edge starts moving or resizing it.
  void StartWidgetDrag(const WidgetPass& pass, int childId, GLChildWindow& child, int edges);
  // Hovered widgets lose their hover.
  void MouseOutHoveredChildren();
  void DrawFrame(double ox, double oy);
  void DrawDebugFrame(double ox, double oy);
};

template <class T, class... Args>
T* GLWindow::AddChild(int childId, Args&&... args) {
  auto child = std::make_unique<T>(std::forward<Args>(args)...);
  T* added = child.get();
  auto& slot = children[childId];
  if (slot) {
    slot->Deinit();
    if (childTransform.mode == 1 && childTransform.widgetId == childId) childTransform = ChildTransform{};
  }
  slot = std::move(child);
  added->parent = this;
  added->Init();
  return added;
}
