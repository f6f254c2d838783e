// The window manager's pointer pass and the hit tests it shares with the drag
// update.
#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_timer.h>

#include <algorithm>
#include <cmath>

#include "framework/core/app_base.h"
#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/input_devices.h"
#include "framework/render/ui_scale.h"
#include "framework/windows/ostrel.h"

namespace {

bool InPixelRect(const double r[4], double x, double y) {
  return std::min(r[0], r[2]) <= x && x <= std::max(r[0], r[2]) && std::min(r[1], r[3]) <= y &&
         y <= std::max(r[1], r[3]);
}

bool AnyOf(const bool (&flags)[4]) {
  return std::any_of(std::begin(flags), std::end(flags), [](bool f) { return f; });
}

}  // namespace

unsigned Ostrel::Modifiers() const {
  return services_.modifiers ? services_.modifiers() : static_cast<unsigned>(SDL_GetModState());
}

void Ostrel::KeepMouseHistory() {
  Mouse& m = *services_.mouse;
  std::copy(std::begin(m.buttons), std::end(m.buttons), std::begin(m.prevButtons));
  m.prevPosX = m.posX;
  m.prevPosY = m.posY;
  m.prevX = m.x;
  m.prevY = m.y;
  if (pointerButtonHeld) {
    m.dragX = m.posX;
    m.dragY = m.posY;
  }
}

// One pass's view of the mouse: where it is and which buttons went down or up
// since the last pass, with the status bar's place under it as the pass
// began.
struct Ostrel::PointerPass {
  Mouse& m;
  // Window coordinates, and pixels from the bottom-left corner.
  double x = 0.0;
  double y = 0.0;
  double px = 0.0;
  double py = 0.0;
  double width = 0.0;
  double height = 0.0;
  bool overStatusBar = false;
  // On the status bar's top edge, which drags its height in transform mode.
  bool onStatusBarEdge = false;

  bool Pressed(int b) const { return m.buttons[b] && !m.prevButtons[b]; }
  bool Released(int b) const { return !m.buttons[b] && m.prevButtons[b]; }
};

void Ostrel::MouseProcessing() {
  if (!services_.mouse) return;
  Mouse& m = *services_.mouse;
  PointerPass pass{m};
  pass.x = m.posX;
  pass.y = m.posY;
  pass.width = ScreenWidth();
  pass.height = ScreenHeight();
  pass.px = m.x;
  pass.py = std::max(pass.height - m.y, 0.0);
  const double barHeight = UIScale::Clamp(std::max(statusBarHeight, 44.0), 44.0, 256.0);
  pass.overStatusBar = statusBarShown && statusBarInputOn && pass.px <= pass.width && pass.py <= barHeight;
  pass.onStatusBarEdge = pass.overStatusBar && std::fabs(pass.py - barHeight) <= UIScale::Clamp(8, 2, 128);
  cursorClaimed = false;

  // The top panel, a desktop pan and the status bar's controls may each take
  // the whole pass.
  if (TopPanelTakesPass(pass) || DesktopPanTakesPass(pass)) return EndPassEarly();
  StatusBarEdgePass(pass);
  if (StatusBarTakesPass(pass)) return EndPassEarly();

  DropStaleHover(pass);
  StartTitleBarMove(pass);
  const ResizeHit band = StartResizeGrab(pass);
  RunWindowsPointerWork(band);
  const bool resizing = dragMode == ResizeWindow;
  if (!resizing && !inputConsumed && !band.hit) SendWindowEventsUnderPointer(pass);
  if (resizing) FollowResizedWindow();
  resizeBandActive = false;
  SettleButtons(pass);
  KeepMouseHistory();
}

void Ostrel::EndPassEarly() {
  inputConsumed = cursorClaimed = false;
  KeepMouseHistory();
}

bool Ostrel::TopPanelTakesPass(const PointerPass& p) {
  // Not while a drag or a title-bar press is under way; an open start menu
  // takes every pass.
  const bool busy = !startMenuOpen && (dragMode != DragNone || pointerButtonHeld || AnyOf(chromePressed));
  if (!topPanelInputOn || !topPanelShown || busy || !HandleTopPanelMouse(p.px, p.py, p.Pressed(0))) return false;
  if (pointerOverCurrentWindow) {
    if (FindWindow(currentWindowId)) EventMouseOut(currentWindowId);
    pointerOverCurrentWindow = false;
  }
  for (int b = 0; b < 4; ++b) {
    if (!chromeHover[b]) continue;
    EventChromeOut(b, currentWindowId);
    chromeHover[b] = false;
  }
  moveOffsetX = moveOffsetY = 0.0;
  pointerButtonHeld = dragAwaitingCommit = false;
  return true;
}

bool Ostrel::DesktopPanTakesPass(const PointerPass& p) {
  if (dragMode == PanDesktop) {
    if (p.m.buttons[1]) {
      SetCursorKind(CursorMove, false);
      globalPanX = panAtDragStartX + (p.px - dragStartPxX) * 2.0 / p.width;
      globalPanY = panAtDragStartY + (p.py - dragStartPxY) * 2.0 / p.height;
      return true;
    }
    if (!p.Released(1)) return false;
    dragMode = DragNone;
    SetCursorKind(CursorArrow, false);
    return true;
  }
  // Ctrl or Alt with the middle button starts a pan.
  if ((Modifiers() & 0xC0u) == 0 || !p.Pressed(1)) return false;
  dragMode = PanDesktop;
  dragStartPxX = p.px;
  dragStartPxY = p.py;
  panAtDragStartX = globalPanX;
  panAtDragStartY = globalPanY;
  SetCursorKind(CursorMove, false);
  return true;
}

void Ostrel::StatusBarEdgePass(const PointerPass& p) {
  if (dragMode == ResizeStatusBar) {
    // Leaving transform mode ends the drag.
    if (!transformEdit) {
      dragMode = DragNone;
      statusBarHeightAtDragStart = 0.0;
    } else if (p.m.buttons[0]) {
      SetCursorKind(CursorTop, true);
      const double v = p.py - dragStartPxY + statusBarHeightAtDragStart;
      statusBarHeight = v < 44.0 ? 44.0 : std::min(std::max(0.45 * p.height, 44.0), v);
      inputConsumed = true;
    } else if (p.Released(0)) {
      dragMode = DragNone;
      statusBarHeightAtDragStart = 0.0;
      AppBase* app = services_.core ? services_.core->app.get() : nullptr;
      std::string error;
      if (app && !app->Autosave(&error) && !error.empty())
        CorePrint("(WW) Global status panel autosave failed: %s\n", error.c_str());
      inputConsumed = true;
    }
    return;
  }
  if (!transformEdit || !p.onStatusBarEdge) return;
  SetCursorKind(CursorTop, true);
  if (!p.Pressed(0)) return;
  dragMode = ResizeStatusBar;
  dragStartPxX = p.px;
  dragStartPxY = p.py;
  statusBarHeightAtDragStart = statusBarHeight;
  inputConsumed = true;
}

bool Ostrel::StatusBarTakesPass(const PointerPass& p) {
  // A held control repeats wherever the pointer went.
  const bool edge = p.Pressed(1) || p.Released(1) || p.Pressed(0) || p.Released(0);
  if (pressedStatusControl == 0 && !(p.overStatusBar && edge)) return false;
  StatusBarPass(p.px, p.py, p.Pressed(0), p.m.buttons[0], p.Released(0));
  return true;
}

void Ostrel::DropStaleHover(const PointerPass& p) {
  if ((pointerOverCurrentWindow || AnyOf(chromeHover)) && !FindWindow(currentWindowId)) {
    pointerOverCurrentWindow = false;
    std::fill(std::begin(chromeHover), std::end(chromeHover), false);
  }
  if (pointerButtonHeld) return;
  if (pointerOverCurrentWindow) {
    GLWindow* current = FindWindow(currentWindowId);
    if (!current || !IsPointInWindow(current, p.x - moveOffsetX, p.y - moveOffsetY)) {
      if (current) EventMouseOut(currentWindowId);
      pointerOverCurrentWindow = false;
    }
  }
  for (int b = ChromeClose; b <= ChromeMaximize; ++b) {
    if (!chromeHover[b]) continue;
    const GLWindow* current = FindWindow(currentWindowId);
    double bx1, by1, bx2, by2;
    if (!current) {
      chromeHover[b] = false;
    } else if (!current->GetChromeButtonRect(b, bx1, by1, bx2, by2) ||
               !(bx1 + moveOffsetX <= p.x && p.x <= bx2 + moveOffsetX && by2 + moveOffsetY <= p.y &&
                 p.y <= by1 + moveOffsetY)) {
      EventChromeOut(b, currentWindowId);
      chromeHover[b] = false;
    }
  }
}

void Ostrel::StartTitleBarMove(const PointerPass& p) {
  if (dragMode != DragNone || !p.Pressed(0) || pointerButtonHeld) return;
  const std::vector<int> order = zOrder;
  for (const int id : order) {
    const GLWindow* win = FindWindow(id);
    if (!win || !win->movable || !win->titleBar || !win->active || !win->visible || win->iconified || win->maximized ||
        IsPointerOverWindowAbove(id))
      continue;
    if (win->transformable && win->IsOnResizeBand(p.x, p.y)) continue;
    if (!win->IsInTitleStrip(p.x, p.y, win->GetBorderInsetY() / 2)) continue;
    if (win->IsOnChromeButton(p.x, p.y)) return;
    dragMode = MoveWindow;
    dragWindowId = id;
    resizeEdges = 0;
    pointerButtonHeld = dragAwaitingCommit = true;
    p.m.pressX = p.x;
    p.m.pressY = p.y;
    ActivateWindow(id, false, false, false);
    return;
  }
}

ResizeHit Ostrel::StartResizeGrab(const PointerPass& p) {
  const ResizeHit band = HitTestResizeEdge();
  if (dragMode != DragNone || !p.Pressed(0) || !band.hit || band.edges == 0) return band;
  dragMode = ResizeWindow;
  dragWindowId = band.id;
  resizeEdges = band.edges;
  cornerResize = IsCornerResize(band.edges);
  edgeResize = !cornerResize;
  ActivateWindow(band.id, false, false, false);
  SetCursorKind(ResizeCursorKind(band.edges), false);
  pointerButtonHeld = dragAwaitingCommit = true;
  p.m.pressX = dragStartX = p.x;
  p.m.pressY = dragStartY = p.y;
  dragStartPxX = p.px;
  dragStartPxY = p.py;
  // Activating may have raised another window over the band.
  return HitTestResizeEdge();
}

void Ostrel::RunWindowsPointerWork(const ResizeHit& band) {
  // Only the resized or banded window while a resize runs or a band is
  // under the pointer.
  resizeBandActive = dragMode == ResizeWindow || band.hit;
  const bool limited = resizeBandActive;
  const int target = dragMode == ResizeWindow ? dragWindowId : band.id;
  const std::vector<int> order = zOrder;
  for (const int id : order) {
    if (limited && id != target) continue;
    if (GLWindow* win = FindWindow(id)) win->MouseProcessing();
    if (inputConsumed) break;
  }
}

void Ostrel::SendWindowEventsUnderPointer(const PointerPass& p) {
  // Handlers may reorder, replace or close windows: the walk uses a copy of
  // the order and looks the window up again before each event.
  const std::vector<int> order = zOrder;
  const double x = p.x;
  const double y = p.y;
  const bool moved = p.m.x != p.m.prevX || p.m.y != p.m.prevY;
  for (const int id : order) {
    const GLWindow* win = FindWindow(id);
    if (!win || !win->visible || !win->active || win->iconified || IsPointerOverWindowAbove(id) ||
        !IsPointInWindow(win, x, y))
      continue;
    if (moved && !pointerButtonHeld) EventMouseOver(id, x, y);
    for (int b = 0; b < 7 && FindWindow(id); ++b)
      if (p.Pressed(b)) EventMouseClick(b, id, x, y);
    for (int b = 0; b < 7 && FindWindow(id); ++b)
      if (p.Released(b)) EventMouseRelease(b, id, x, y);
    for (int c = ChromeClose; c <= ChromeMaximize; ++c) {
      win = FindWindow(id);
      double bx1, by1, bx2, by2;
      if (!win || !win->GetChromeButtonRect(c, bx1, by1, bx2, by2)) continue;
      if (!(bx1 <= x && x <= bx2 && by2 <= y && y <= by1)) continue;
      if (moved && !pointerButtonHeld) EventChromeOver(c, id);
      for (int b = 0; b < 7; ++b)
        if (p.Pressed(b)) EventChromeClick(c, b, id);
      for (int b = 0; b < 7; ++b)
        if (p.Released(b)) EventChromeRelease(c, b, id);
    }
    return;
  }
}

void Ostrel::FollowResizedWindow() {
  GLWindow* win = FindWindow(dragWindowId);
  if (!win) return;
  if (!win->focused) {
    ClearFocus();
    win->focused = true;
  }
  currentWindowId = dragWindowId;
  RaiseWindow(dragWindowId);
}

void Ostrel::SettleButtons(const PointerPass& p) {
  Mouse& m = p.m;
  // A press on a title-bar button that was released elsewhere acts on
  // nothing; once every button is up it no longer holds the desktop busy.
  if (!m.AnyButton()) {
    std::fill(std::begin(chromePressed), std::end(chromePressed), false);
    chromePressWindowId = 0;
  }
  if (m.buttons[0]) {
    if (!AnyOf(chromePressed) && !inputConsumed) {
      pointerButtonHeld = dragAwaitingCommit = true;
      if (p.Pressed(0)) {
        m.pressX = dragStartX = p.x;
        m.pressY = dragStartY = p.y;
        dragStartPxX = p.px;
        dragStartPxY = p.py;
      }
    }
  } else {
    pointerButtonHeld = false;
  }
  // Nothing claimed the cursor this pass: back to the arrow.
  if (!inputConsumed && !pointerButtonHeld && dragMode != ResizeWindow && !AnyOf(chromeHover) &&
      !dragCursorSetLastFrame && !cursorClaimed && cursorKind != CursorArrow) {
    if (services_.sdl) services_.sdl->SetCursor(CursorArrow);
    cursorKind = CursorArrow;
    dragCursorSetLastFrame = false;
  }
  inputConsumed = cursorClaimed = false;
}

void Ostrel::StatusBarPass(double px, double py, bool leftPressed, bool leftDown, bool leftReleased) {
  if (leftPressed) {
    const StatusControl& t = statusControls[0];
    if (t.present) {
      if (InPixelRect(t.rects[0], px, py))
        SetTransformEditMode(false, true);
      else if (InPixelRect(t.rects[1], px, py))
        SetTransformEditMode(true, true);
    }
    for (int c = 1; c <= 3; ++c) {
      const StatusControl& s = statusControls[c];
      if (!s.present) continue;
      int hit = -1;
      if (InPixelRect(s.rects[0], px, py))
        hit = 0;
      else if (InPixelRect(s.rects[1], px, py))
        hit = 1;
      if (hit < 0) continue;
      if (StepStatusControl(c, hit == 1)) {
        pressedStatusControl = c;
        pressedStatusIncrease = hit == 1;
        nextStatusRepeatMs = NowMs() + 100;
      }
      break;
    }
  } else if (leftDown && !leftReleased && pressedStatusControl != 0) {
    const StatusControl& s = statusControls[pressedStatusControl];
    if (s.present && InPixelRect(s.rects[pressedStatusIncrease ? 1 : 0], px, py)) {
      const uint64_t now = NowMs();
      for (int steps = 0; nextStatusRepeatMs <= now && steps < 4; ++steps) {
        if (!StepStatusControl(pressedStatusControl, pressedStatusIncrease)) break;
        nextStatusRepeatMs += 100;
      }
    } else {
      pressedStatusControl = 0;
      nextStatusRepeatMs = 0;
    }
  }
  if (!leftDown || leftReleased) {
    pressedStatusControl = 0;
    nextStatusRepeatMs = 0;
  }
}

bool Ostrel::StepStatusControl(int control, bool increase) {
  Core* core = services_.core;
  switch (control) {
    case 1: StepUiZoom(increase ? 3 : 4); return true;
    case 2:
      if (!core) return true;
      core->CaptureRate = std::clamp(core->CaptureRate + (increase ? 1.0f : -1.0f), 1.0f, 1000.0f);
      CorePrint("p->CaptureRate = %f\n", static_cast<double>(core->CaptureRate));
      PushNotification(NotifyInfo, "Capture FPS", "CAP " + std::to_string(std::lround(core->CaptureRate)), 1800);
      return true;
    case 3:
      if (!core) return true;
      core->Rate += increase ? 1.0f : -1.0f;
      core->ClampRates();
      CorePrint("p->Rate = %f\n", static_cast<double>(core->Rate));
      PushNotification(NotifyInfo, "Frame Rate", "Rate " + std::to_string(std::lround(core->Rate)), 1800);
      return true;
    default: return false;
  }
}

bool Ostrel::IsPointInWindow(const GLWindow* window, double x, double y) const {
  if (!window || !window->visible || !window->active || window->iconified) return false;
  double left = window->x1, top = window->y1, right = window->x2, bottom = window->y2;
  if (transformEdit && window->transformable && !window->maximized) {
    double gx, gy;
    window->GripNdc(gx, gy);
    left -= gx;
    top += gy;
    right += gx;
    bottom -= gy;
  }
  return left <= x && x <= right && bottom <= y && y <= top;
}

bool Ostrel::IsPointerOverWindowAbove(int id) const {
  if (!services_.mouse) return false;
  const double x = services_.mouse->posX;
  const double y = services_.mouse->posY;
  bool passed = false;
  for (auto it = zOrder.rbegin(); it != zOrder.rend(); ++it) {
    if (passed) {
      const GLWindow* w = FindWindow(*it);
      if (w && IsPointInWindow(w, x, y)) return true;
    } else if (*it == id) {
      passed = true;
    }
  }
  return false;
}

ResizeHit Ostrel::HitTestResizeEdge() const {
  if (!services_.mouse) return {};
  const double x = services_.mouse->posX;
  const double y = services_.mouse->posY;
  for (const int id : zOrder) {
    const GLWindow* w = FindWindow(id);
    if (!w || !w->transformable || !w->active || !w->visible || w->iconified || w->maximized ||
        IsPointerOverWindowAbove(id))
      continue;
    const unsigned edges = w->ResizeEdgesAt(x, y);
    if (edges != 0) return {true, id, edges};
  }
  return {};
}

bool IsOnMoveCorner(const GLWindow* w, double x, double y, int screenWidth, int screenHeight) {
  if (!w || !w->movable || w->titleBar || w->iconified || w->maximized) return false;
  const double grip = w->GetResizeGripPx();
  const double gx = grip * 2.0 / std::max(screenWidth, 1);
  const double gy = grip * 2.0 / std::max(screenHeight, 1);
  return std::fabs(x - w->x1) <= gx && std::fabs(y - w->y1) <= gy && w->y2 - gy <= y && y <= w->y1 + gy &&
         w->x1 - gx <= x && x <= w->x2 + gx;
}

int ResizeCursorKind(unsigned edges) {
  const bool l = edges & EdgeLeft, r = edges & EdgeRight, t = edges & EdgeTop, b = edges & EdgeBottom;
  if (l && t) return CursorTopLeft;
  if (r && t) return CursorTopRight;
  if (l && b) return CursorBottomLeft;
  if (l || r) return r && b ? CursorBottomRight : l ? CursorLeft : CursorRight;
  if (t) return CursorTop;
  if (b) return CursorBottom;
  return CursorArrow;
}

bool IsCornerResize(unsigned edges) {
  return (edges & (EdgeLeft | EdgeRight)) != 0 && (edges & (EdgeTop | EdgeBottom)) != 0;
}
