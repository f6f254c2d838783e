#pragma once
// A pointer drag of the desktop: a window moved by its title strip or resized
// by its edges, the desktop panned, or the status bar's height dragged; and
// the snap target a move shows.

struct WindowDrag {
  // What the drag does (the window manager's DragMode).
  enum Mode : int { DragNone = 0, MoveWindow = 1, ResizeWindow = 2, ResizeStatusBar = 3, PanDesktop = 4 };

  int mode = DragNone;
  int windowId = 0;
  unsigned resizeEdges = 0;  // ResizeEdge bits
  // The resize holds one edge / a corner.
  bool edgeResize = false;
  bool cornerResize = false;
  // The drag update set a resize cursor this frame / last frame.
  bool cursorSet = false;
  bool cursorSetLastFrame = false;
  // The pointer where the drag started, in window coordinates and in pixels.
  double startX = 0.0;
  double startY = 0.0;
  double startPxX = 0.0;
  double startPxY = 0.0;
  double statusBarHeightAtStart = 0.0;
  double panAtStartX = 0.0;
  double panAtStartY = 0.0;
  // Displacement of the window a title-bar drag moves, not yet applied to its rect.
  double moveOffsetX = 0.0;
  double moveOffsetY = 0.0;
  // Set with the held button by the title-bar and resize grabs; the drag
  // update commits a move or ends a resize after the release.
  bool awaitingCommit = false;
  // The snap target of a move, drawn while `snapOn`.
  bool snapOn = false;
  double snapX1 = 0.0;
  double snapY1 = 0.0;
  double snapX2 = 0.0;
  double snapY2 = 0.0;

  // A resize of window `id` by those ResizeEdge bits starts; `corner`: they
  // hold a corner.
  void StartResize(int id, unsigned edges, bool corner) {
    mode = ResizeWindow;
    windowId = id;
    resizeEdges = edges;
    cornerResize = corner;
    edgeResize = !corner;
  }
  // No window held any more.
  void End() {
    mode = DragNone;
    windowId = 0;
    resizeEdges = 0;
    edgeResize = cornerResize = false;
  }
  // A move or resize of `id` ends unapplied (its window is being replaced).
  void Forget(int id) {
    if (windowId == id && (mode == MoveWindow || mode == ResizeWindow)) {
      mode = DragNone;
      resizeEdges = 0;
      edgeResize = cornerResize = false;
      moveOffsetX = moveOffsetY = 0.0;
      snapOn = false;
      awaitingCommit = false;
    }
    if (windowId == id) windowId = 0;
  }
};
