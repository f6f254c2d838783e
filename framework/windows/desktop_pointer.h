#pragma once
// What the window manager's pointer passes keep between them and share with
// the windows and widgets: the window under the pointer and its title-bar
// buttons, the held button, the pass's consumed input and claimed cursor,
// and the clock of double clicks.

#include <algorithm>
#include <memory>

class Timer;

struct DesktopPointer {
  // The window the pointer last entered or that was last activated.
  int currentWindowId = 0;
  bool overCurrentWindow = false;
  // The title-bar buttons (ChromeButton order) of the current window under
  // the pointer, and those a press began on.
  bool chromeHover[4] = {};
  bool chromePressed[4] = {};
  // The window a title-bar button press began in.
  int chromePressWindowId = 0;
  // The left button is down and no title-bar button or widget took it.
  bool buttonHeld = false;
  // A window consumed this pass's pointer event.
  bool inputConsumed = false;
  // Something set a non-arrow cursor this pass.
  bool cursorClaimed = false;
  // The pointer is on a resize band or a resize runs: clicks are not passed on.
  bool resizeBandActive = false;
  // The system cursor last set (CursorKind).
  int cursorKind = 0;
  // Elapsed time since the previous click of any button in any window.
  std::unique_ptr<Timer> clickTimer;
  double lastClickSeconds = -1.0;  // negative: no click yet

  bool AnyChromeHover() const { return std::any_of(std::begin(chromeHover), std::end(chromeHover), Set); }
  bool AnyChromePressed() const { return std::any_of(std::begin(chromePressed), std::end(chromePressed), Set); }
  // The current window keeps no hover or press (it left or is being replaced).
  void DropCurrentWindow() {
    overCurrentWindow = false;
    std::fill(std::begin(chromeHover), std::end(chromeHover), false);
    std::fill(std::begin(chromePressed), std::end(chromePressed), false);
  }

 private:
  static bool Set(bool flag) { return flag; }
};
