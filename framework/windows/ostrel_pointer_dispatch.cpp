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

unsigned Modifiers(const Ostrel& o) {
  return o.Services().modifiers ? o.Services().modifiers() : static_cast<unsigned>(SDL_GetModState());
}

// The mouse's history for the next pass.
void KeepMouseHistory(Ostrel& o) {
  Mouse& m = *o.Services().mouse;
  std::copy(std::begin(m.buttons), std::end(m.buttons), std::begin(m.prevButtons));
  m.prevPosX = m.posX;
  m.prevPosY = m.posY;
  m.prevX = m.x;
  m.prevY = m.y;
  if (o.pointer.buttonHeld) {
    m.dragX = m.posX;
    m.dragY = m.posY;
  }
}

// One pass's view of the mouse: where it is and which buttons went down or up
// since the last pass, with the status bar's place under it as the pass
// began.
struct PointerPass {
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

void EndPassEarly(Ostrel& o) {
  o.pointer.inputConsumed = o.pointer.cursorClaimed = false;
  KeepMouseHistory(o);
}

// The pieces of a pass (MouseProcessing), in their order. The top panel, a
// desktop pan and the status bar's controls may take the whole pass (true),
// which then ends early.
bool TopPanelTakesPass(Ostrel& o, const PointerPass& p) {
  // Not while a drag or a title-bar press is under way; an open start menu
  // takes every pass.
  const bool busy = !o.topPanel.startMenuOpen &&
                    (o.drag.mode != Ostrel::DragNone || o.pointer.buttonHeld || o.pointer.AnyChromePressed());
  if (!o.topPanel.inputOn || !o.topPanel.shown || busy || !o.HandleTopPanelMouse(p.px, p.py, p.Pressed(0)))
    return false;
  if (o.pointer.overCurrentWindow) {
    if (o.FindWindow(o.pointer.currentWindowId)) o.EventMouseOut(o.pointer.currentWindowId);
    o.pointer.overCurrentWindow = false;
  }
  for (int b = 0; b < 4; ++b) {
    if (!o.pointer.chromeHover[b]) continue;
    o.EventChromeOut(b, o.pointer.currentWindowId);
    o.pointer.chromeHover[b] = false;
  }
  o.drag.moveOffsetX = o.drag.moveOffsetY = 0.0;
  o.pointer.buttonHeld = o.drag.awaitingCommit = false;
  return true;
}

bool DesktopPanTakesPass(Ostrel& o, const PointerPass& p) {
  if (o.drag.mode == Ostrel::PanDesktop) {
    if (p.m.buttons[1]) {
      o.SetCursorKind(CursorMove, false);
      o.view.panX = o.drag.panAtStartX + (p.px - o.drag.startPxX) * 2.0 / p.width;
      o.view.panY = o.drag.panAtStartY + (p.py - o.drag.startPxY) * 2.0 / p.height;
      return true;
    }
    if (!p.Released(1)) return false;
    o.drag.mode = Ostrel::DragNone;
    o.SetCursorKind(CursorArrow, false);
    return true;
  }
  // Ctrl or Alt with the middle button starts a pan.
  if ((Modifiers(o) & 0xC0u) == 0 || !p.Pressed(1)) return false;
  o.drag.mode = Ostrel::PanDesktop;
  o.drag.startPxX = p.px;
  o.drag.startPxY = p.py;
  o.drag.panAtStartX = o.view.panX;
  o.drag.panAtStartY = o.view.panY;
  o.SetCursorKind(CursorMove, false);
  return true;
}

// The status bar's top edge in transform mode: a grab starts a height drag,
// which follows the pointer until released.
void StatusBarEdgePass(Ostrel& o, const PointerPass& p) {
  if (o.drag.mode == Ostrel::ResizeStatusBar) {
    // Leaving transform mode ends the drag.
    if (!o.view.transformEdit) {
      o.drag.mode = Ostrel::DragNone;
      o.drag.statusBarHeightAtStart = 0.0;
    } else if (p.m.buttons[0]) {
      o.SetCursorKind(CursorTop, true);
      const double v = p.py - o.drag.startPxY + o.drag.statusBarHeightAtStart;
      o.statusBar.height = v < 44.0 ? 44.0 : std::min(std::max(0.45 * p.height, 44.0), v);
      o.pointer.inputConsumed = true;
    } else if (p.Released(0)) {
      o.drag.mode = Ostrel::DragNone;
      o.drag.statusBarHeightAtStart = 0.0;
      AppBase* app = o.Services().core ? o.Services().core->app.get() : nullptr;
      std::string error;
      if (app && !app->Autosave(&error) && !error.empty())
        CorePrint("(WW) Global status panel autosave failed: %s\n", error.c_str());
      o.pointer.inputConsumed = true;
    }
    return;
  }
  if (!o.view.transformEdit || !p.onStatusBarEdge) return;
  o.SetCursorKind(CursorTop, true);
  if (!p.Pressed(0)) return;
  o.drag.mode = Ostrel::ResizeStatusBar;
  o.drag.startPxX = p.px;
  o.drag.startPxY = p.py;
  o.drag.statusBarHeightAtStart = o.statusBar.height;
  o.pointer.inputConsumed = true;
}

// The status bar's controls and their repeat.
void StatusBarPass(Ostrel& o, double px, double py, bool leftPressed, bool leftDown, bool leftReleased) {
  if (leftPressed) {
    const StatusBarState::Control& t = o.statusBar.controls[0];
    if (t.present) {
      if (InPixelRect(t.rects[0], px, py))
        o.SetTransformEditMode(false, true);
      else if (InPixelRect(t.rects[1], px, py))
        o.SetTransformEditMode(true, true);
    }
    for (int c = 1; c <= 3; ++c) {
      const StatusBarState::Control& s = o.statusBar.controls[c];
      if (!s.present) continue;
      int hit = -1;
      if (InPixelRect(s.rects[0], px, py))
        hit = 0;
      else if (InPixelRect(s.rects[1], px, py))
        hit = 1;
      if (hit < 0) continue;
      if (o.StepStatusControl(c, hit == 1)) {
        o.statusBar.pressedControl = c;
        o.statusBar.pressedIncrease = hit == 1;
        o.statusBar.nextRepeatMs = o.NowMs() + 100;
      }
      break;
    }
  } else if (leftDown && !leftReleased && o.statusBar.pressedControl != 0) {
    const StatusBarState::Control& s = o.statusBar.controls[o.statusBar.pressedControl];
    if (s.present && InPixelRect(s.rects[o.statusBar.pressedIncrease ? 1 : 0], px, py)) {
      const uint64_t now = o.NowMs();
      for (int steps = 0; o.statusBar.nextRepeatMs <= now && steps < 4; ++steps) {
        if (!o.StepStatusControl(o.statusBar.pressedControl, o.statusBar.pressedIncrease)) break;
        o.statusBar.nextRepeatMs += 100;
      }
    } else {
      o.statusBar.pressedControl = 0;
      o.statusBar.nextRepeatMs = 0;
    }
  }
  if (!leftDown || leftReleased) {
    o.statusBar.pressedControl = 0;
    o.statusBar.nextRepeatMs = 0;
  }
}

bool StatusBarTakesPass(Ostrel& o, const PointerPass& p) {
  // A held control repeats wherever the pointer went.
  const bool edge = p.Pressed(1) || p.Released(1) || p.Pressed(0) || p.Released(0);
  if (o.statusBar.pressedControl == 0 && !(p.overStatusBar && edge)) return false;
  StatusBarPass(o, p.px, p.py, p.Pressed(0), p.m.buttons[0], p.Released(0));
  return true;
}

// The current window and its title-bar buttons lose a hover the pointer left
// (or whose window is gone).
void DropStaleHover(Ostrel& o, const PointerPass& p) {
  if ((o.pointer.overCurrentWindow || o.pointer.AnyChromeHover()) && !o.FindWindow(o.pointer.currentWindowId)) {
    o.pointer.overCurrentWindow = false;
    std::fill(std::begin(o.pointer.chromeHover), std::end(o.pointer.chromeHover), false);
  }
  if (o.pointer.buttonHeld) return;
  if (o.pointer.overCurrentWindow) {
    GLWindow* current = o.FindWindow(o.pointer.currentWindowId);
    if (!current || !o.IsPointInWindow(current, p.x - o.drag.moveOffsetX, p.y - o.drag.moveOffsetY)) {
      if (current) o.EventMouseOut(o.pointer.currentWindowId);
      o.pointer.overCurrentWindow = false;
    }
  }
  for (int b = ChromeClose; b <= ChromeMaximize; ++b) {
    if (!o.pointer.chromeHover[b]) continue;
    const GLWindow* current = o.FindWindow(o.pointer.currentWindowId);
    double bx1, by1, bx2, by2;
    if (!current) {
      o.pointer.chromeHover[b] = false;
    } else if (!current->GetChromeButtonRect(b, bx1, by1, bx2, by2) ||
               !(bx1 + o.drag.moveOffsetX <= p.x && p.x <= bx2 + o.drag.moveOffsetX &&
                 by2 + o.drag.moveOffsetY <= p.y && p.y <= by1 + o.drag.moveOffsetY)) {
      o.EventChromeOut(b, o.pointer.currentWindowId);
      o.pointer.chromeHover[b] = false;
    }
  }
}

// A press on a title strip starts a move.
void StartTitleBarMove(Ostrel& o, const PointerPass& p) {
  if (o.drag.mode != Ostrel::DragNone || !p.Pressed(0) || o.pointer.buttonHeld) return;
  const std::vector<int> order = o.zOrder;
  for (const int id : order) {
    const GLWindow* win = o.FindWindow(id);
    if (!win || !win->movable || !win->titleBar || !win->active || !win->visible || win->iconified || win->maximized ||
        o.IsPointerOverWindowAbove(id))
      continue;
    if (win->transformable && win->IsOnResizeBand(p.x, p.y)) continue;
    if (!win->IsInTitleStrip(p.x, p.y, win->GetBorderInsetY() / 2)) continue;
    if (win->IsOnChromeButton(p.x, p.y)) return;
    o.drag.mode = Ostrel::MoveWindow;
    o.drag.windowId = id;
    o.drag.resizeEdges = 0;
    o.pointer.buttonHeld = o.drag.awaitingCommit = true;
    p.m.pressX = p.x;
    p.m.pressY = p.y;
    o.ActivateWindow(id, false, false, false);
    return;
  }
}

// A press on a resize band starts a resize; the band under the pointer
// (after a resize started).
ResizeHit StartResizeGrab(Ostrel& o, const PointerPass& p) {
  const ResizeHit band = o.HitTestResizeEdge();
  if (o.drag.mode != Ostrel::DragNone || !p.Pressed(0) || !band.hit || band.edges == 0) return band;
  o.drag.mode = Ostrel::ResizeWindow;
  o.drag.windowId = band.id;
  o.drag.resizeEdges = band.edges;
  o.drag.cornerResize = IsCornerResize(band.edges);
  o.drag.edgeResize = !o.drag.cornerResize;
  o.ActivateWindow(band.id, false, false, false);
  o.SetCursorKind(ResizeCursorKind(band.edges), false);
  o.pointer.buttonHeld = o.drag.awaitingCommit = true;
  p.m.pressX = o.drag.startX = p.x;
  p.m.pressY = o.drag.startY = p.y;
  o.drag.startPxX = p.px;
  o.drag.startPxY = p.py;
  // Activating may have raised another window over the band.
  return o.HitTestResizeEdge();
}

// Every window's own pointer work, top first, until one consumes the input.
void RunWindowsPointerWork(Ostrel& o, const ResizeHit& band) {
  // Only the resized or banded window while a resize runs or a band is
  // under the pointer.
  o.pointer.resizeBandActive = o.drag.mode == Ostrel::ResizeWindow || band.hit;
  const bool limited = o.pointer.resizeBandActive;
  const int target = o.drag.mode == Ostrel::ResizeWindow ? o.drag.windowId : band.id;
  const std::vector<int> order = o.zOrder;
  for (const int id : order) {
    if (limited && id != target) continue;
    if (GLWindow* win = o.FindWindow(id)) win->MouseProcessing();
    if (o.pointer.inputConsumed) break;
  }
}

// The pointer, button and title-bar button events of the topmost window under
// the pointer.
void SendWindowEventsUnderPointer(Ostrel& o, const PointerPass& p) {
  // Handlers may reorder, replace or close windows: the walk uses a copy of
  // the order and looks the window up again before each event.
  const std::vector<int> order = o.zOrder;
  const double x = p.x;
  const double y = p.y;
  const bool moved = p.m.x != p.m.prevX || p.m.y != p.m.prevY;
  for (const int id : order) {
    const GLWindow* win = o.FindWindow(id);
    if (!win || !win->visible || !win->active || win->iconified || o.IsPointerOverWindowAbove(id) ||
        !o.IsPointInWindow(win, x, y))
      continue;
    if (moved && !o.pointer.buttonHeld) o.EventMouseOver(id, x, y);
    for (int b = 0; b < 7 && o.FindWindow(id); ++b)
      if (p.Pressed(b)) o.EventMouseClick(b, id, x, y);
    for (int b = 0; b < 7 && o.FindWindow(id); ++b)
      if (p.Released(b)) o.EventMouseRelease(b, id, x, y);
    for (int c = ChromeClose; c <= ChromeMaximize; ++c) {
      win = o.FindWindow(id);
      double bx1, by1, bx2, by2;
      if (!win || !win->GetChromeButtonRect(c, bx1, by1, bx2, by2)) continue;
      if (!(bx1 <= x && x <= bx2 && by2 <= y && y <= by1)) continue;
      if (moved && !o.pointer.buttonHeld) o.EventChromeOver(c, id);
      for (int b = 0; b < 7; ++b)
        if (p.Pressed(b)) o.EventChromeClick(c, b, id);
      for (int b = 0; b < 7; ++b)
        if (p.Released(b)) o.EventChromeRelease(c, b, id);
    }
    return;
  }
}

// The window being resized keeps the focus and stays on top.
void FollowResizedWindow(Ostrel& o) {
  GLWindow* win = o.FindWindow(o.drag.windowId);
  if (!win) return;
  if (!win->focused) {
    o.ClearFocus();
    win->focused = true;
  }
  o.pointer.currentWindowId = o.drag.windowId;
  o.RaiseWindow(o.drag.windowId);
}

// The held button and title-bar presses for the next pass; the arrow cursor
// back when nothing claimed it.
void SettleButtons(Ostrel& o, const PointerPass& p) {
  Mouse& m = p.m;
  // A press on a title-bar button that was released elsewhere acts on
  // nothing; once every button is up it no longer holds the desktop busy.
  if (!m.AnyButton()) {
    std::fill(std::begin(o.pointer.chromePressed), std::end(o.pointer.chromePressed), false);
    o.pointer.chromePressWindowId = 0;
  }
  if (m.buttons[0]) {
    if (!o.pointer.AnyChromePressed() && !o.pointer.inputConsumed) {
      o.pointer.buttonHeld = o.drag.awaitingCommit = true;
      if (p.Pressed(0)) {
        m.pressX = o.drag.startX = p.x;
        m.pressY = o.drag.startY = p.y;
        o.drag.startPxX = p.px;
        o.drag.startPxY = p.py;
      }
    }
  } else {
    o.pointer.buttonHeld = false;
  }
  // Nothing claimed the cursor this pass: back to the arrow.
  if (!o.pointer.inputConsumed && !o.pointer.buttonHeld && o.drag.mode != Ostrel::ResizeWindow &&
      !o.pointer.AnyChromeHover() && !o.drag.cursorSetLastFrame && !o.pointer.cursorClaimed &&
      o.pointer.cursorKind != CursorArrow) {
    if (o.Services().sdl) o.Services().sdl->SetCursor(CursorArrow);
    o.pointer.cursorKind = CursorArrow;
    o.drag.cursorSetLastFrame = false;
  }
  o.pointer.inputConsumed = o.pointer.cursorClaimed = false;
}

}  // namespace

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
  const double barHeight = UIScale::Clamp(std::max(statusBar.height, 44.0), 44.0, 256.0);
  pass.overStatusBar = statusBar.shown && statusBar.inputOn && pass.px <= pass.width && pass.py <= barHeight;
  pass.onStatusBarEdge = pass.overStatusBar && std::fabs(pass.py - barHeight) <= UIScale::Clamp(8, 2, 128);
  pointer.cursorClaimed = false;

  // The top panel, a desktop pan and the status bar's controls may each take
  // the whole pass.
  if (TopPanelTakesPass(*this, pass) || DesktopPanTakesPass(*this, pass)) return EndPassEarly(*this);
  StatusBarEdgePass(*this, pass);
  if (StatusBarTakesPass(*this, pass)) return EndPassEarly(*this);

  DropStaleHover(*this, pass);
  StartTitleBarMove(*this, pass);
  const ResizeHit band = StartResizeGrab(*this, pass);
  RunWindowsPointerWork(*this, band);
  const bool resizing = drag.mode == ResizeWindow;
  if (!resizing && !pointer.inputConsumed && !band.hit) SendWindowEventsUnderPointer(*this, pass);
  if (resizing) FollowResizedWindow(*this);
  pointer.resizeBandActive = false;
  SettleButtons(*this, pass);
  KeepMouseHistory(*this);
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
  if (view.transformEdit && window->transformable && !window->maximized) {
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
