#pragma once
// The window manager: every top-level window under its id, the draw order and
// focus. What else the desktop keeps is held in parts of one concern each:
// the pointer's state, a window drag, the view (pan, transform mode), the top
// panel and status bar, occlusion culling, the notifications, the system
// meters and what reading the window-state file left.
//
// It is handed its collaborators (the core, the SDL host for the screen size
// and cursors, the renderer, the mouse state) once, by whoever wires the
// program together (Attach); without them it still keeps its windows, and
// what needs a missing one is skipped.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/windows/desktop_pointer.h"
#include "framework/windows/desktop_view.h"
#include "framework/windows/gl_window.h"
#include "framework/windows/notification_list.h"
#include "framework/windows/occlusion_culling.h"
#include "framework/windows/status_bar.h"
#include "framework/windows/system_meters.h"
#include "framework/windows/top_panel.h"
#include "framework/windows/window_drag.h"
#include "framework/windows/window_state_record.h"

class Core;
class CoreSDL;
class Mouse;
class Rend;
class Timer;
struct CompositeLayer;

// Title-bar buttons, in the order of the hover and pressed flags.
enum ChromeButton : int { ChromeClose = 0, ChromeIconify = 1, ChromeWindowed = 2, ChromeMaximize = 3 };

// Edges a window resize moves.
enum ResizeEdge : unsigned { EdgeLeft = 1, EdgeRight = 2, EdgeTop = 4, EdgeBottom = 8 };

// Where a dropped window snaps to; 0 = nowhere.
enum SnapTarget : int {
  SnapNone = 0,
  SnapMaximize = 1,
  SnapLeftHalf = 2,
  SnapRightHalf = 3,
  SnapTopLeft = 4,
  SnapTopRight = 5,
  SnapBottomLeft = 6,
  SnapBottomRight = 7,
  SnapBottomEdge = 11,
};

// The window and edges under the pointer's resize bands.
struct ResizeHit {
  bool hit = false;
  int id = 0;
  unsigned edges = 0;
};

// The top-left corner of a movable window without a title bar is its move handle.
bool IsOnMoveCorner(const GLWindow* window, double x, double y, int screenWidth, int screenHeight);
// The cursor for resize edges (0, the arrow, for none); a corner has both kinds of edge.
int ResizeCursorKind(unsigned edges);
bool IsCornerResize(unsigned edges);
// The snap of a proposed window rect on the desktop area (its manager's
// panels and screen); false with the rect unchanged when there is none.
bool ComputeSnapTarget(const GLWindow* window, double x1, double y1, double x2, double y2, double out[4], int& target);
// A dropped rect snapped (a maximize goes through the window's SetMaximized).
void CommitSnap(GLWindow* window, double& x1, double& y1, double& x2, double& y2);

// Key hooks asked by the key routing before the windows and after the
// application; none is installed here, so none takes a key.
int QueryPriorityKeyHook(int key);
bool RunPriorityKeyHook(int hook);
int QueryLateKeyHook1(int key);
int QueryLateKeyHook2(int key);
int QueryLateKeyHook3(int key);
bool RunLateKeyHook(int hook);

// A window list or a session other than "all" shows only some windows; their
// layout must neither replace the full one nor be replaced by it.
bool IsFilteredWindowSession();

// The built-in tool windows come from the widget layer above this one; the
// program's wiring hands their builders over. Without them the tool windows
// cannot be opened.
struct ToolWindowBuilders {
  // A new window of the class that belongs under `id` (891 the key-binding
  // editor, 892 the debug console), not yet initialised; null for other ids.
  std::function<std::unique_ptr<GLWindow>(int id)> make;
  // The window stored under `id` is of the class that belongs there.
  std::function<bool(int id, const GLWindow& window)> isExpected;
  // Fills the help window's panes (`fresh`: just created) or sets them back
  // to their first lines before it is shown again.
  std::function<void(GLWindow& help, bool fresh)> help;
};

// The collaborators of the window manager.
struct OstrelServices {
  Core* core = nullptr;
  CoreSDL* sdl = nullptr;
  Rend* rend = nullptr;
  Mouse* mouse = nullptr;
  // The built-in tool windows.
  ToolWindowBuilders toolWindows;
  // Seconds of the last whole frame; the core's frame timer when empty.
  std::function<double()> frameSeconds;
  // Monotonic nanoseconds; the system's clock when empty (tests move their own).
  std::function<int64_t()> clockNs;
  // Keyboard modifier bits (SDL's); SDL's state when empty.
  std::function<unsigned()> modifiers;
};

class Ostrel {
 public:
  using DragMode = WindowDrag::Mode;
  using enum WindowDrag::Mode;
  // A short message shown over all windows for a while, and its toast.
  using Notification = ::Notification;
  using NotificationPlacement = ::NotificationPlacement;

  Ostrel();
  virtual ~Ostrel();
  Ostrel(const Ostrel&) = delete;
  Ostrel& operator=(const Ostrel&) = delete;

  // The one place the collaborators arrive; call before Init.
  void Attach(const OstrelServices& services);
  const OstrelServices& Services() const { return services_; }
  // Creates the click timer; always true.
  bool Init();

  // Screen size in pixels (each at least 1); 1 x 1 without an SDL host.
  int ScreenWidth() const;
  int ScreenHeight() const;
  // The manager's clock: monotonic milliseconds and seconds.
  uint64_t NowMs() const;
  double NowSeconds() const;

  // Builds a T from `argument` under `id`; a window already there gets its
  // Deinit first and is deleted once the new one is stored (and every
  // reference the manager kept to it is dropped). The new window's Init runs
  // last. The draw order is left to the caller.
  template <class T, class Arg>
  T* CreateWindow(int id, Arg&& argument);
  // CreateWindow for a window built elsewhere: stores it under `id` the same way.
  GLWindow* AdoptWindow(int id, std::unique_ptr<GLWindow> window);
  GLWindow* FindWindow(int id) const;
  // Deinitialises and deletes every window; frees the click timer. The draw
  // order keeps its ids, which then name nothing.
  void CloseAllWindows();
  // The frontmost visible, active, not iconified window that is focused or
  // has a focused direct child; null when none.
  GLWindow* FindFocusedWindow() const;
  // Focuses the window alone and raises it; false for a missing window, a
  // hidden or inactive one unless `show`, an iconified one unless `restore`.
  bool ActivateWindow(int id, bool restore, bool show, bool notify);
  // Activates the next (or previous) eligible window in draw order.
  bool CycleWindowFocus(bool reverse);
  // 0 left half, 1 right half, 2 maximize, 3 restore.
  bool SnapFocusedWindow(int kind);
  // Moves `id` to the front of the draw order when it is there and not first.
  void RaiseWindow(int id);
  // Every window's and every widget's focused flag off, nested widgets included.
  void ClearFocus();

  // 3 zooms in, 4 out, by 0.1 within 0.2..3; false when unchanged.
  bool StepUiZoom(int step);
  // Scales every window rect and the pan about the screen centre.
  void ScaleWindowLayout(double factor);
  // Zoom 1 and pan 0 again; the result of saving the window state.
  bool ResetPanZoom();
  void SetTransformEditMode(bool on, bool save);
  // Sets the system cursor when it changes; true when kind is the arrow.
  bool SetCursorKind(int kind, bool claim);
  // The pointer is between the status bar's band and the top panel and over a window.
  bool IsPointerOverWindowArea() const;
  // True when the windows above `id` (all, when it is not in the draw order)
  // leave at most 6 % (strict) or 25 % of the rect uncovered.
  bool IsRectOccluded(int id, double x1, double y1, double x2, double y2, bool strict) const;
  // 0 while the top panel is hidden.
  double TopPanelHeightPx() const;

  // The top panel. Pixels with the origin at the bottom-left, y up.
  TopPanelMetrics PanelMetrics() const;
  TopPanelLayout BuildTopPanelLayout(bool menuOpen) const;
  std::vector<PanelMenuItem> BuildPanelMenuItems() const;
  // The start menu's box and entries below the panel, from `left`.
  void PlaceTopPanelMenu(TopPanelLayout& layout, const TopPanelMetrics& m, double left) const;
  // The task windows: ids 0..8999 ascending, the console (892) and the
  // key-binding editor (891) first.
  std::vector<int> TaskWindowIds() const;
  // The pointer over the panel (the pointer dispatch's first step); true
  // when the panel took it. False without a core, renderer or screen.
  bool HandleTopPanelMouse(double x, double y, bool press);
  // The same without the checks for the program's host.
  bool TopPanelPointer(double x, double y, bool press);
  void RunPanelMenuAction(const std::string& id);
  void ClickTaskButton(int id);
  void DrawTopPanel();
  void DrawShellOverlay() {}

  // The built-in tool windows: the debug console (892), the key-binding
  // editor (891) and the help window (9001). Show creates the window when it
  // is missing; null when the builders are not wired.
  GLWindow* ShowDebugConsole(bool show);
  GLWindow* ShowKeybindEditor(bool show);
  bool ToggleDebugConsole();
  bool ToggleKeybindEditor();
  bool ToggleHelpWindow();

  // The system meters, from the kernel's files; sampled when due.
  void UpdateCpuUsage();
  void UpdateMemoryUsage();
  unsigned GetCpuCount() const;
  float GetCpuUsage(unsigned index) const;
  bool HasMemoryUsage() const { return meters_.HasMemoryUsage(); }
  float GetMemoryUsage() const;
  // The frame rate the panel shows, sampled at most every 200 ms.
  double SampleFps();

  // Keeps the newest four; a duration below 250 ms is raised to 250.
  void PushNotification(int level, const std::string& title, const std::string& text, uint64_t durationMs);
  // Drops the notifications whose duration has passed.
  void ExpireNotifications();
  // The toasts in the top-right corner, newest on top.
  void DrawNotifications();

  // Per-frame hook, called before the event pump.
  void BeginFrame() {}
  void PrintKeyChar(char c);
  void PrintKeySym(int key);

  // One pass of the pointer dispatch: status bar, pan, hover upkeep,
  // title-bar and resize grabs, every window's own pointer work, then the
  // events of the one window under the pointer. Keeps the mouse's history.
  void MouseProcessing();
  // One step of a status-bar control: 1 UI zoom, 2 capture rate, 3 frame rate.
  bool StepStatusControl(int control, bool increase);
  // Applies a running move or resize, starts one from a held button over a
  // band or a title strip, commits on release (snapping a move).
  void UpdateWindowDrag();
  // Inside the window's rect (edges included; grown by its grip in transform
  // mode); false for a missing, hidden, inactive or iconified window.
  bool IsPointInWindow(const GLWindow* window, double x, double y) const;
  // A window in front of `id` contains the pointer.
  bool IsPointerOverWindowAbove(int id) const;
  // The frontmost uncovered resizable window with a band under the pointer.
  ResizeHit HitTestResizeEdge() const;

  // The window events of the dispatch.
  void EventMouseOver(int id, double x, double y);
  void EventMouseOut(int id);
  // A double click (two clicks of any buttons within 0.3 s) is judged first;
  // the left button raises the window; all focus is cleared, then the window
  // gets the click.
  void EventMouseClick(int button, int id, double x, double y);
  void EventMouseRelease(int button, int id, double x, double y);
  void EventMouseDoubleClick(int button, int id);
  // Title-bar buttons. A release acts only when the press began on the same
  // button of the same window.
  void EventChromeOver(int chrome, int id);
  void EventChromeClick(int chrome, int button, int id);
  void EventChromeRelease(int chrome, int button, int id);
  void EventChromeOut(int chrome, int id);
  // Toggles the debug overlay of the focused widget (and its window), else of
  // the focused or frontmost window; false without windows.
  bool ToggleDebugOverlay();

  // The window layout as the window-state file holds it.
  nlohmann::json BuildWindowStateJson() const;
  // Writes the window-state file; true also when a filtered session skips it.
  // A file this run found but could not read is never written over.
  bool SaveWindowState(const std::string& path) const;
  // Reads and applies the window-state file; true when it was applied. A file
  // that does not parse, or holds values of the wrong type, is reported and
  // kept beside itself (".bad") before anything can replace it; the reason of
  // a false result is in WindowState().LastError().
  bool LoadWindowState(const std::string& path);
  // Applies a window-state document to the windows that exist; true when applied.
  bool ApplyWindowStateJson(const nlohmann::json& document);
  // Brings older layouts of the auto-laid-out panels up to date, in place.
  static void FixupWindowStateJson(nlohmann::json& value);

  // The compositing pass's view of the windows: the visible, not iconified
  // ones front to back with their screen rects. False when culling is off.
  bool CollectCompositeLayers(std::vector<CompositeLayer>& frontToBack) const;
  // Draws one window at the offset the pass gives it.
  void DrawWindowLayer(int id, double offsetX, double offsetY);
  // The snap target of a move drag, a dashed outline crawling along its border.
  void DrawSnapPreview();

  // The parts of the desktop, one concern each, read-only: they change only
  // through the manager's own work and the methods below.
  const DesktopPointer& Pointer() const { return pointer_; }
  const WindowDrag& Drag() const { return drag_; }
  const DesktopView& View() const { return view_; }
  const TopPanelState& TopPanel() const { return topPanel_; }
  const StatusBarState& StatusBar() const { return statusBar_; }
  const OcclusionCulling& Culling() const { return culling_; }
  const NotificationList& Notifications() const { return notifications_; }
  const SystemMeters& Meters() const { return meters_; }
  const WindowStateRecord& WindowState() const { return windowState_; }

  // A window's or widget's pointer work took this pass's input: no window
  // below it works on it, and the windows under the pointer get no events.
  void ConsumeInput() { pointer_.inputConsumed = true; }
  // A pass begins with its input untaken (MouseProcessing does this itself;
  // for a caller that runs a window's pointer work alone).
  void BeginPointerPass() { pointer_.inputConsumed = false; }
  // A window starts a resize of itself by those ResizeEdge bits.
  void StartWindowResize(int id, unsigned edges) { drag_.StartResize(id, edges, IsCornerResize(edges)); }
  // The top panel and the status bar: drawn, and taking the pointer.
  void ShowTopPanel(bool shown, bool inputOn);
  void ShowStatusBar(bool shown, bool inputOn);
  // The top panel's rows, 1 to 6; the status bar's height, 44 to 240 pixels
  // (as the window-state file holds them).
  void SetTopPanelRows(int rows);
  void SetStatusBarHeight(double px);
  // The desktop's pan in window coordinates.
  void SetPan(double x, double y);
  // The compositing pass's culling, its log of the culled windows, and the
  // windows it culled in the last frame.
  void SetOcclusionCulling(bool on) { culling_.on = on; }
  void SetCullingLog(bool log) { culling_.log = log; }
  void ReportCulled(const std::vector<int>& ids) { culling_.Report(ids); }
  // No toast reaches left of that pixel column (0: the whole screen).
  void SetNotificationLeftLimit(double px) { notifications_.SetLeftLimitPx(px); }
  // No toast reaches into that box (window pixels, origin bottom-left; an
  // empty box: none).
  void SetNotificationKeepClear(double left, double bottom, double right, double top) {
    notifications_.SetKeepClearPx(left, bottom, right, top);
  }
  void ClearNotifications() { notifications_.Clear(); }
  // The kernel's files the system meters read.
  void SetSystemMeterFiles(std::string procStat, std::string procMemInfo);

  std::map<int, std::unique_ptr<GLWindow>> windows;
  // Draw order of window ids, front (topmost) first.
  std::vector<int> zOrder;

 private:
  // The steps of the pointer pass and of the drag update, each defined in
  // its own file.
  struct PointerSteps;
  struct DragSteps;

  // Drops every reference to a window that is about to be deleted.
  void ForgetWindow(int id);
  GLWindow* ShowToolWindow(int id, bool show, double x1, double y1, double x2, double y2);
  bool ToggleToolWindow(int id);
  void DrawPanelMeters(const PanelPainter& paint, const TopPanelLayout& layout);

  OstrelServices services_;
  DesktopPointer pointer_;
  WindowDrag drag_;
  DesktopView view_;
  TopPanelState topPanel_;
  StatusBarState statusBar_;
  OcclusionCulling culling_;
  NotificationList notifications_;
  SystemMeters meters_;
  WindowStateRecord windowState_;
};

template <class T, class Arg>
T* Ostrel::CreateWindow(int id, Arg&& argument) {
  auto window = std::make_unique<T>(std::forward<Arg>(argument));
  T* created = window.get();
  AdoptWindow(id, std::move(window));
  return created;
}
