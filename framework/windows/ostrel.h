#pragma once
// The window manager: every top-level window under its id, the draw order,
// focus, UI zoom and global pan, the pointer state of the desktop, the
// compositing lists and the notifications.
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

#include "framework/windows/gl_window.h"
#include "framework/windows/top_panel.h"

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
void UpdateSnapPreview(Ostrel& ostrel, const GLWindow* window, double x1, double y1, double x2, double y2);

// Key hooks asked by the key routing before the windows and after the
// application; none is installed here, so none takes a key.
bool HasKeyModifier(unsigned state, unsigned mask);
int QueryPriorityKeyHook(int key);
bool RunPriorityKeyHook(int hook);
int QueryLateKeyHook1(int key);
int QueryLateKeyHook2(int key);
int QueryLateKeyHook3(int key);
bool RunLateKeyHook(int hook);

// A window list or a session other than "all" shows only some windows; their
// layout must neither replace the full one nor be replaced by it.
bool IsFilteredWindowSession();

// Notification levels; 0 and any unknown value are info.
enum NotificationLevel : int { NotifyInfo = 0, NotifySuccess = 1, NotifyWarning = 2, NotifyError = 3 };

// The first `max` characters (cells) of a text that is longer, the last three
// of them replaced by "..." (no ellipsis when max <= 3). A cut never ends
// inside a UTF-8 sequence.
std::string TruncateWithEllipsis(const std::string& text, size_t max);

// One CPU of the system meters: its counters at the last sample.
struct CpuCoreSample {
  uint64_t total = 0;
  uint64_t idle = 0;   // idle plus iowait
  float usage = 0.0f;  // smoothed busy fraction
};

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
  enum DragMode : int { DragNone = 0, MoveWindow = 1, ResizeWindow = 2, ResizeStatusBar = 3, PanDesktop = 4 };

  // A short message shown over all windows for a while.
  struct Notification {
    uint64_t number = 0;
    int level = 0;  // NotificationLevel
    std::string title;
    std::string text;          // newlines separate its lines
    uint64_t created = 0;      // milliseconds on the manager's clock
    uint64_t duration = 5000;  // milliseconds
  };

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
  bool HasMemoryUsage() const { return memoryUsageValid; }
  float GetMemoryUsage() const;
  // The frame rate the panel shows, sampled at most every 200 ms.
  double SampleFps();

  // Keeps the newest four; a duration below 250 ms is raised to 250.
  void PushNotification(int level, const std::string& title, const std::string& text, uint64_t durationMs);
  // Drops the notifications whose duration has passed.
  void ExpireNotifications();
  // A toast as it is drawn: its box in window pixels (origin bottom-left, y
  // up), its opacity, and its title and body lines as shown.
  struct NotificationPlacement {
    const Notification* entry = nullptr;
    double left = 0.0;
    double bottom = 0.0;
    double right = 0.0;
    double top = 0.0;
    double alpha = 0.0;
    std::string title;
    std::vector<std::string> lines;
  };
  // Where the toasts shown at `nowMs` go, newest first: in the top-right
  // corner, right of notificationLeftLimitPx where that leaves room, the
  // body wrapped to the toast's width. Empty without a renderer and font.
  std::vector<NotificationPlacement> PlaceNotifications(uint64_t nowMs) const;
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
  // a false result is in lastWindowStateError.
  bool LoadWindowState(const std::string& path);
  // Applies a window-state document to the windows that exist; true when applied.
  bool ApplyWindowStateJson(const nlohmann::json& document);
  // Brings older layouts of the auto-laid-out panels up to date, in place.
  static void FixupWindowStateJson(nlohmann::json& value);
  // What the child-state functions hand to every widget's SaveState / ApplyState.
  static nlohmann::json SaveChildState(GLChildWindow* child);
  static void ApplyChildState(GLChildWindow* child, const nlohmann::json& state);

  // The compositing pass's view of the windows: the visible, not iconified
  // ones front to back with their screen rects. False when culling is off.
  bool CollectCompositeLayers(std::vector<CompositeLayer>& frontToBack) const;
  // The ids the pass culled this frame (front to back); logged when asked.
  void SetCulledIds(const std::vector<int>& ids);
  // Draws one window at the offset the pass gives it.
  void DrawWindowLayer(int id, double offsetX, double offsetY);
  // The snap target of a move drag, a dashed outline crawling along its border.
  void DrawSnapPreview();

  std::map<int, std::unique_ptr<GLWindow>> windows;
  // Draw order of window ids, front (topmost) first.
  std::vector<int> zOrder;
  bool occlusionCulling = true;
  bool cullingLog = false;
  std::vector<int> culledIds;
  std::vector<int> lastLoggedCulledIds;
  int currentWindowId = 0;
  bool pointerOverCurrentWindow = false;
  bool chromeHover[4] = {};
  bool chromePressed[4] = {};
  // The window a title-bar button press began in.
  int chromePressWindowId = 0;
  // Elapsed time since the previous click of any button in any window.
  std::unique_ptr<Timer> clickTimer;
  double lastClickSeconds = -1.0;  // negative: no click yet
  int dragMode = DragNone;
  int dragWindowId = 0;
  unsigned resizeEdges = 0;
  bool edgeResize = false;
  bool cornerResize = false;
  bool dragCursorSet = false;
  bool dragCursorSetLastFrame = false;
  double dragStartX = 0.0;
  double dragStartY = 0.0;
  double dragStartPxX = 0.0;
  double dragStartPxY = 0.0;
  double statusBarHeightAtDragStart = 0.0;
  double panAtDragStartX = 0.0;
  double panAtDragStartY = 0.0;
  bool transformEdit = false;
  bool topPanelShown = true;
  bool statusBarInputOn = true;
  bool topPanelInputOn = true;
  bool statusBarShown = true;
  double statusBarHeight = 69.0;
  double globalPanX = 0.0;
  double globalPanY = 0.0;
  bool snapPreviewOn = false;
  double snapX1 = 0.0;
  double snapY1 = 0.0;
  double snapX2 = 0.0;
  double snapY2 = 0.0;
  // Status-bar controls: 0 the transform switch, 1 UI zoom, 2 capture rate,
  // 3 frame rate; each a present flag and two rects in pixels (y up), each
  // rect two corners in any order. Nothing in this program fills them.
  struct StatusControl {
    bool present = false;
    double rects[2][4] = {};
  };
  StatusControl statusControls[4];
  bool statusFlagA = false;
  bool statusFlagB = false;
  int pressedStatusControl = 0;
  bool pressedStatusIncrease = false;
  uint64_t nextStatusRepeatMs = 0;
  int topPanelRows = 3;
  int cursorKind = 0;
  // Displacement of the window a title-bar drag moves, not yet applied to its rect.
  double moveOffsetX = 0.0;
  double moveOffsetY = 0.0;
  std::vector<Notification> notifications;  // oldest first
  // Toasts keep right of this x (window pixels from the left edge), so that
  // the application's tabs and toolbars stay in sight; 0: no limit.
  double notificationLeftLimitPx = 0.0;
  std::map<std::string, std::pair<std::string, std::string>> stringTable;
  bool pointerButtonHeld = false;
  bool dragAwaitingCommit = false;
  bool inputConsumed = false;
  bool cursorClaimed = false;
  bool resizeBandActive = false;
  bool startMenuOpen = false;
  uint64_t nextNotificationNumber = 1;
  // System meters (the files are settable for tests).
  std::string procStatPath = "/proc/stat";
  std::string procMemInfoPath = "/proc/meminfo";
  std::vector<CpuCoreSample> cpuSamples;
  uint64_t lastCpuSampleMs = 0;  // 0: never
  float memoryUsage = 0.0f;
  uint64_t lastMemorySampleMs = 0;
  bool memoryUsageValid = false;
  uint64_t fpsSampleMs = 0;
  bool fpsSampleValid = false;
  double fpsSample = 0.0;
  // Why the last LoadWindowState returned false ("" after a success).
  std::string lastWindowStateError;
  // Values of the wrong type that the last ApplyWindowStateJson read as defaults.
  std::vector<std::string> windowStateProblems;
  // Window-state files this run found but could not read: never saved over.
  std::vector<std::string> unreadableWindowStateFiles;

 private:
  // Drops every reference to a window that is about to be deleted.
  void ForgetWindow(int id);
  // The pieces of a pointer pass (MouseProcessing), in their order. The top
  // panel, a desktop pan and the status bar's controls may take the whole
  // pass (true), which then ends early.
  struct PointerPass;
  bool TopPanelTakesPass(const PointerPass& pass);
  bool DesktopPanTakesPass(const PointerPass& pass);
  // The status bar's top edge in transform mode: a grab starts a height
  // drag, which follows the pointer until released.
  void StatusBarEdgePass(const PointerPass& pass);
  bool StatusBarTakesPass(const PointerPass& pass);
  void EndPassEarly();
  // The current window and its title-bar buttons lose a hover the pointer
  // left (or whose window is gone).
  void DropStaleHover(const PointerPass& pass);
  // A press on a title strip starts a move; one on a resize band a resize.
  // The band under the pointer (after a resize started).
  void StartTitleBarMove(const PointerPass& pass);
  ResizeHit StartResizeGrab(const PointerPass& pass);
  // Every window's own pointer work, top first, until one consumes the input.
  void RunWindowsPointerWork(const ResizeHit& band);
  // The pointer, button and title-bar button events of the topmost window
  // under the pointer.
  void SendWindowEventsUnderPointer(const PointerPass& pass);
  // The window being resized keeps the focus and stays on top.
  void FollowResizedWindow();
  // The held button and title-bar presses for the next pass; the arrow
  // cursor back when nothing claimed it.
  void SettleButtons(const PointerPass& pass);
  // The status bar's part of a pass (its controls and their repeat).
  void StatusBarPass(double px, double py, bool leftPressed, bool leftDown, bool leftReleased);
  // The mouse's history for the next pass.
  void KeepMouseHistory();
  unsigned Modifiers() const;
  void EndDrag();
  GLWindow* ShowToolWindow(int id, bool show, double x1, double y1, double x2, double y2);
  bool ToggleToolWindow(int id);
  void DrawPanelMeters(const PanelPainter& paint, const TopPanelLayout& layout);

  OstrelServices services_;
};

template <class T, class Arg>
T* Ostrel::CreateWindow(int id, Arg&& argument) {
  auto window = std::make_unique<T>(std::forward<Arg>(argument));
  T* created = window.get();
  AdoptWindow(id, std::move(window));
  return created;
}
