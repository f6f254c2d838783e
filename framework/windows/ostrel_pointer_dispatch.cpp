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

}  // namespace

// The steps of the pointer pass (MouseProcessing), with the manager's parts at
// hand.
struct Ostrel::PointerSteps {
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

  static unsigned Modifiers(const Ostrel& o);
  static void KeepMouseHistory(Ostrel& o);
  static void EndPassEarly(Ostrel& o);
  static bool TopPanelTakesPass(Ostrel& o, const PointerPass& p);
  static bool DesktopPanTakesPass(Ostrel& o, const PointerPass& p);
  static void StatusBarEdgePass(Ostrel& o, const PointerPass& p);
  static void StatusBarPass(Ostrel& o, double px, double py, bool leftPressed, bool leftDown, bool leftReleased);
  static bool StatusBarTakesPass(Ostrel& o, const PointerPass& p);
  static void DropStaleHover(Ostrel& o, const PointerPass& p);
  static void StartTitleBarMove(Ostrel& o, const PointerPass& p);
  static ResizeHit StartResizeGrab(Ostrel& o, const PointerPass& p);
  static void RunWindowsPointerWork(Ostrel& o, const ResizeHit& band);
  static void SendWindowEventsUnderPointer(Ostrel& o, const PointerPass& p);
  static void FollowResizedWindow(Ostrel& o);
  static void SettleButtons(Ostrel& o, const PointerPass& p);
};

unsigned Ostrel::PointerSteps::Modifiers(const Ostrel& o) {
  return o.Services().modifiers ? o.Services().modifiers() : static_cast<unsigned>(SDL_GetModState());
}

// The mouse's history for the next pass.
void Ostrel::PointerSteps::KeepMouseHistory(Ostrel& o) {
  Mouse& m = *o.Services().mouse;
  std::copy(std::begin(m.buttons), std::end(m.buttons), std::begin(m.prevButtons));
  m.prevPosX = m.posX;
  m.prevPosY = m.posY;
  m.prevX = m.x;
  m.prevY = m.y;
  if (o.pointer_.buttonHeld) {
    m.dragX = m.posX;
    m.dragY = m.posY;
  }
}

void Ostrel::PointerSteps::EndPassEarly(Ostrel& o) {
  o.pointer_.inputConsumed = o.pointer_.cursorClaimed = false;
  KeepMouseHistory(o);
}

// The pieces of a pass (MouseProcessing), in their order. The top panel, a
// desktop pan and the status bar's controls may take the whole pass (true),
// which then ends early.
bool Ostrel::PointerSteps::TopPanelTakesPass(Ostrel& o, const PointerPass& p) {
  // Not while a drag or a title-bar press is under way; an open start menu
  // takes every pass.
  const bool busy = !o.topPanel_.startMenuOpen &&
                    (o.drag_.mode != Ostrel::DragNone || o.pointer_.buttonHeld || o.pointer_.AnyChromePressed());
  if (!o.topPanel_.inputOn || !o.topPanel_.shown || busy || !o.HandleTopPanelMouse(p.px, p.py, p.Pressed(0)))
    return false;
  if (o.pointer_.overCurrentWindow) {
    if (o.FindWindow(o.pointer_.currentWindowId)) o.EventMouseOut(o.pointer_.currentWindowId);
    o.pointer_.overCurrentWindow = false;
  }
  for (int b = 0; b < 4; ++b) {
    if (!o.pointer_.chromeHover[b]) continue;
    o.EventChromeOut(b, o.pointer_.currentWindowId);
    o.pointer_.chromeHover[b] = false;
  }
  o.drag_.moveOffsetX = o.drag_.moveOffsetY = 0.0;
  o.pointer_.buttonHeld = o.drag_.awaitingCommit = false;
  return true;
}

bool Ostrel::PointerSteps::DesktopPanTakesPass(Ostrel& o, const PointerPass& p) {
  if (o.drag_.mode == Ostrel::PanDesktop) {
    if (p.m.buttons[1]) {
      o.SetCursorKind(CursorMove, false);
      o.view_.panX = o.drag_.panAtStartX + (p.px - o.drag_.startPxX) * 2.0 / p.width;
      o.view_.panY = o.drag_.panAtStartY + (p.py - o.drag_.startPxY) * 2.0 / p.height;
      return true;
    }
    if (!p.Released(1)) return false;
    o.drag_.mode = Ostrel::DragNone;
    o.SetCursorKind(CursorArrow, false);
    return true;
  }
  // Ctrl or Alt with the middle button starts a pan.
  if ((Modifiers(o) & 0xC0u) == 0 || !p.Pressed(1)) return false;
  o.drag_.mode = Ostrel::PanDesktop;
  o.drag_.startPxX = p.px;
  o.drag_.startPxY = p.py;
  o.drag_.panAtStartX = o.view_.panX;
  o.drag_.panAtStartY = o.view_.panY;
  o.SetCursorKind(CursorMove, false);
  return true;
}

// The status bar's top edge in transform mode: a grab starts a height drag,
// which follows the pointer until released.
void Ostrel::PointerSteps::StatusBarEdgePass(Ostrel& o, const PointerPass& p) {
  if (o.drag_.mode == Ostrel::ResizeStatusBar) {
    // Leaving transform mode ends the drag.
    if (!o.view_.transformEdit) {
      o.drag_.mode = Ostrel::DragNone;
      o.drag_.statusBarHeightAtStart = 0.0;
    } else if (p.m.buttons[0]) {
      o.SetCursorKind(CursorTop, true);
      const double v = p.py - o.drag_.startPxY + o.drag_.statusBarHeightAtStart;
      o.statusBar_.height = v < 44.0 ? 44.0 : std::min(std::max(0.45 * p.height, 44.0), v);
      o.pointer_.inputConsumed = true;
    } else if (p.Released(0)) {
      o.drag_.mode = Ostrel::DragNone;
      o.drag_.statusBarHeightAtStart = 0.0;
      AppBase* app = o.Services().core ? o.Services().core->app.get() : nullptr;
      std::string error;
      if (app && !app->Autosave(&error) && !error.empty())
        CorePrint("(WW) Global status panel autosave failed: %s\n", error.c_str());
      o.pointer_.inputConsumed = true;
    }
    return;
  }
  if (!o.view_.transformEdit || !p.onStatusBarEdge) return;
  o.SetCursorKind(CursorTop, true);
  if (!p.Pressed(0)) return;
  o.drag_.mode = Ostrel::ResizeStatusBar;
  o.drag_.startPxX = p.px;
  o.drag_.startPxY = p.py;
  o.drag_.statusBarHeightAtStart = o.statusBar_.height;
  o.pointer_.inputConsumed = true;
}

// The status bar's controls and their repeat.
void Ostrel::PointerSteps::StatusBarPass(Ostrel& o, double px, double py, bool leftPressed, bool leftDown,
                                         bool leftReleased) {
  if (leftPressed) {
    const StatusBarState::Control& t = o.statusBar_.controls[0];
    if (t.present) {
      if (InPixelRect(t.rects[0], px, py))
        o.SetTransformEditMode(false, true);
      else if (InPixelRect(t.rects[1], px, py))
        o.SetTransformEditMode(true, true);
    }
    for (int c = 1; c <= 3; ++c) {
      const StatusBarState::Control& s = o.statusBar_.controls[c];
      if (!s.present) continue;
      int hit = -1;
      if (InPixelRect(s.rects[0], px, py))
        hit = 0;
      else if (InPixelRect(s.rects[1], px, py))
        hit = 1;
      if (hit < 0) continue;
      if (o.StepStatusControl(c, hit == 1)) {
        o.statusBar_.pressedControl = c;
        o.statusBar_.pressedIncrease = hit == 1;
        o.statusBar_.nextRepeatMs = o.NowMs() + 100;
      }
      break;
    }
  } else if (leftDown && !leftReleased && o.statusBar_.pressedControl != 0) {
    const StatusBarState::Control& s = o.statusBar_.controls[o.statusBar_.pressedControl];
    if (s.present && InPixelRect(s.rects[o.statusBar_.pressedIncrease ? 1 : 0], px, py)) {
      const uint64_t now = o.NowMs();
      for (int steps = 0; o.statusBar_.nextRepeatMs <= now && steps < 4; ++steps) {
        if (!o.StepStatusControl(o.statusBar_.pressedControl, o.statusBar_.pressedIncrease)) break;
        o.statusBar_.nextRepeatMs += 100;
      }
    } else {
      o.statusBar_.pressedControl = 0;
      o.statusBar_.nextRepeatMs = 0;
    }
  }
  if (!leftDown || leftReleased) {
    o.statusBar_.pressedControl = 0;
    o.statusBar_.nextRepeatMs = 0;
  }
}

bool Ostrel::PointerSteps::StatusBarTakesPass(Ostrel& o, const PointerPass& p) {
  // A held control repeats wherever the pointer went.
  const bool edge = p.Pressed(1) || p.Released(1) || p.Pressed(0) || p.Released(0);
  if (o.statusBar_.pressedControl == 0 && !(p.overStatusBar && edge)) return false;
  StatusBarPass(o, p.px, p.py, p.Pressed(0), p.m.buttons[0], p.Released(0));
  return true;
}

// The current window and its title-bar buttons lose a hover the pointer left
// (or whose window is gone).
void Ostrel::PointerSteps::DropStaleHover(Ostrel& o, const PointerPass& p) {
  if ((o.pointer_.overCurrentWindow || o.pointer_.AnyChromeHover()) && !o.FindWindow(o.pointer_.currentWindowId)) {
    o.pointer_.overCurrentWindow = false;
    std::fill(std::begin(o.pointer_.chromeHover), std::end(o.pointer_.chromeHover), false);
  }
  if (o.pointer_.buttonHeld) return;
  if (o.pointer_.overCurrentWindow) {
    GLWindow* current = o.FindWindow(o.pointer_.currentWindowId);
    if (!current || !o.IsPointInWindow(current, p.x - o.drag_.moveOffsetX, p.y - o.drag_.moveOffsetY)) {
      if (current) o.EventMouseOut(o.pointer_.currentWindowId);
      o.pointer_.overCurrentWindow = false;
    }
  }
  for (int b = ChromeClose; b <= ChromeMaximize; ++b) {
    if (!o.pointer_.chromeHover[b]) continue;
    const GLWindow* current = o.FindWindow(o.pointer_.currentWindowId);
    double bx1, by1, bx2, by2;
    if (!current) {
      o.pointer_.chromeHover[b] = false;
    } else if (!current->GetChromeButtonRect(b, bx1, by1, bx2, by2) ||
               !(bx1 + o.drag_.moveOffsetX <= p.x && p.x <= bx2 + o.drag_.moveOffsetX &&
                 by2 + o.drag_.moveOffsetY <= p.y && p.y <= by1 + o.drag_.moveOffsetY)) {
      o.EventChromeOut(b, o.pointer_.currentWindowId);
      o.pointer_.chromeHover[b] = false;
    }
  }
}

// A press on a title strip starts a move.
void Ostrel::PointerSteps::StartTitleBarMove(Ostrel& o, const PointerPass& p) {
  if (o.drag_.mode != Ostrel::DragNone || !p.Pressed(0) || o.pointer_.buttonHeld) return;
  const std::vector<int> order = o.zOrder;
  for (const int id : order) {
    const GLWindow* win = o.FindWindow(id);
    if (!win || !win->movable || !win->titleBar || !win->active || !win->visible || win->iconified || win->maximized ||
        o.IsPointerOverWindowAbove(id))
      continue;
    if (win->transformable && win->IsOnResizeBand(p.x, p.y)) continue;
    if (!win->IsInTitleStrip(p.x, p.y, win->GetBorderInsetY() / 2)) continue;
    if (win->IsOnChromeButton(p.x, p.y)) return;
    o.drag_.mode = Ostrel::MoveWindow;
    o.drag_.windowId = id;
    o.drag_.resizeEdges = 0;
    o.pointer_.buttonHeld = o.drag_.awaitingCommit = true;
    p.m.pressX = p.x;
    p.m.pressY = p.y;
    o.ActivateWindow(id, false, false, false);
    return;
  }
}

// A press on a resize band starts a resize; the band under the pointer
// (after a resize started).
ResizeHit Ostrel::PointerSteps::StartResizeGrab(Ostrel& o, const PointerPass& p) {
  const ResizeHit band = o.HitTestResizeEdge();
  if (o.drag_.mode != Ostrel::DragNone || !p.Pressed(0) || !band.hit || band.edges == 0) return band;
  o.drag_.StartResize(band.id, band.edges, IsCornerResize(band.edges));
  o.ActivateWindow(band.id, false, false, false);
  o.SetCursorKind(ResizeCursorKind(band.edges), false);
  o.pointer_.buttonHeld = o.drag_.awaitingCommit = true;
  p.m.pressX = o.drag_.startX = p.x;
  p.m.pressY = o.drag_.startY = p.y;
  o.drag_.startPxX = p.px;
  o.drag_.startPxY = p.py;
  // Activating may have raised another window over the band.
  return o.HitTestResizeEdge();
}

// Every window's own pointer work, top first, until one consumes the input.
void Ostrel::PointerSteps::RunWindowsPointerWork(Ostrel& o, const ResizeHit& band) {
  // Only the resized or banded window while a resize runs or a band is
  // under the pointer.
  o.pointer_.resizeBandActive = o.drag_.mode == Ostrel::ResizeWindow || band.hit;
  const bool limited = o.pointer_.resizeBandActive;
  const int target = o.drag_.mode == Ostrel::ResizeWindow ? o.drag_.windowId : band.id;
  const std::vector<int> order = o.zOrder;
  for (const int id : order) {
    if (limited && id != target) continue;
    if (GLWindow* win = o.FindWindow(id)) win->MouseProcessing();
    if (o.pointer_.inputConsumed) break;
  }
}

// The pointer, button and title-bar button events of the topmost window under
// the pointer.
void Ostrel::PointerSteps::SendWindowEventsUnderPointer(Ostrel& o, const PointerPass& p) {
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
    if (moved && !o.pointer_.buttonHeld) o.EventMouseOver(id, x, y);
    for (int b = 0; b < 7 && o.FindWindow(id); ++b)
      if (p.Pressed(b)) o.EventMouseClick(b, id, x, y);
    for (int b = 0; b < 7 && o.FindWindow(id); ++b)
      if (p.Released(b)) o.EventMouseRelease(b, id, x, y);
    for (int c = ChromeClose; c <= ChromeMaximize; ++c) {
      win = o.FindWindow(id);
      double bx1, by1, bx2, by2;
      if (!win || !win->GetChromeButtonRect(c, bx1, by1, bx2, by2)) continue;
      if (!(bx1 <= x && x <= bx2 && by2 <= y && y <= by1)) continue;
      if (moved && !o.pointer_.buttonHeld) o.EventChromeOver(c, id);
      for (int b = 0; b < 7; ++b)
        if (p.Pressed(b)) o.EventChromeClick(c, b, id);
      for (int b = 0; b < 7; ++b)
        if (p.Released(b)) o.EventChromeRelease(c, b, id);
    }
    return;
  }
}

// The window being resized keeps the focus and stays on top.
void Ostrel::PointerSteps::FollowResizedWindow(Ostrel& o) {
  GLWindow* win = o.FindWindow(o.drag_.windowId);
  if (!win) return;
  if (!win->focused) {
    o.ClearFocus();
    win->focused = true;
  }
  o.pointer_.currentWindowId = o.drag_.windowId;
  o.RaiseWindow(o.drag_.windowId);
}

// The held button and title-bar presses for the next pass; the arrow cursor
// back when nothing claimed it.
void Ostrel::PointerSteps::SettleButtons(Ostrel& o, const PointerPass& p) {
  Mouse& m = p.m;
  // A press on a title-bar button that was released elsewhere acts on
  // nothing; once every button is up it no longer holds the desktop busy.
  if (!m.AnyButton()) {
    std::fill(std::begin(o.pointer_.chromePressed), std::end(o.pointer_.chromePressed), false);
    o.pointer_.chromePressWindowId = 0;
  }
  if (m.buttons[0]) {
    if (!o.pointer_.AnyChromePressed() && !o.pointer_.inputConsumed) {
      o.pointer_.buttonHeld = o.drag_.awaitingCommit = true;
      if (p.Pressed(0)) {
        m.pressX = o.drag_.startX = p.x;
        m.pressY = o.drag_.startY = p.y;
        o.drag_.startPxX = p.px;
        o.drag_.startPxY = p.py;
      }
    }
  } else {
    o.pointer_.buttonHeld = false;
  }
  // Nothing claimed the cursor this pass: back to the arrow.
  if (!o.pointer_.inputConsumed && !o.pointer_.buttonHeld && o.drag_.mode != Ostrel::ResizeWindow &&
      !o.pointer_.AnyChromeHover() && !o.drag_.cursorSetLastFrame && !o.pointer_.cursorClaimed &&
      o.pointer_.cursorKind != CursorArrow) {
    if (o.Services().sdl) o.Services().sdl->SetCursor(CursorArrow);
    o.pointer_.cursorKind = CursorArrow;
    o.drag_.cursorSetLastFrame = false;
  }
  o.pointer_.inputConsumed = o.pointer_.cursorClaimed = false;
}

void Ostrel::MouseProcessing() {
  if (!services_.mouse) return;
  Mouse& m = *services_.mouse;
  using S = PointerSteps;
  S::PointerPass pass{m};
  pass.x = m.posX;
  pass.y = m.posY;
  pass.width = ScreenWidth();
  pass.height = ScreenHeight();
  pass.px = m.x;
  pass.py = std::max(pass.height - m.y, 0.0);
  const double barHeight = UIScale::Clamp(std::max(statusBar_.height, 44.0), 44.0, 256.0);
  pass.overStatusBar = statusBar_.shown && statusBar_.inputOn && pass.px <= pass.width && pass.py <= barHeight;
  pass.onStatusBarEdge = pass.overStatusBar && std::fabs(pass.py - barHeight) <= UIScale::Clamp(8, 2, 128);
  pointer_.cursorClaimed = false;

  // The top panel, a desktop pan and the status bar's controls may each take
  // the whole pass.
  if (S::TopPanelTakesPass(*this, pass) || S::DesktopPanTakesPass(*this, pass)) return S::EndPassEarly(*this);
  S::StatusBarEdgePass(*this, pass);
  if (S::StatusBarTakesPass(*this, pass)) return S::EndPassEarly(*this);

  S::DropStaleHover(*this, pass);
  S::StartTitleBarMove(*this, pass);
  const ResizeHit band = S::StartResizeGrab(*this, pass);
  S::RunWindowsPointerWork(*this, band);
  const bool resizing = drag_.mode == ResizeWindow;
  if (!resizing && !pointer_.inputConsumed && !band.hit) S::SendWindowEventsUnderPointer(*this, pass);
  if (resizing) S::FollowResizedWindow(*this);
  pointer_.resizeBandActive = false;
  S::SettleButtons(*this, pass);
  S::KeepMouseHistory(*this);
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
  if (view_.transformEdit && window->transformable && !window->maximized) {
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
