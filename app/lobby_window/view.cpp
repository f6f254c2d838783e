// The window's only child: the lobby view, under child key 0, covering the
// client area with its transform handles off; and what it draws with each
// frame.
#include <algorithm>

#include "app/lobby_window/palvestrine_window.h"
#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/mouse.h"
#include "framework/core/timer.h"
#include "framework/render/rend.h"
#include "framework/windows/ostrel.h"

void PalvestrineWindow::AddView() {
  // Without a maker, or when it returns null, the window has no view and the layout below is
  // skipped.
  view = viewMaker ? viewMaker(*this) : nullptr;
  if (!view) return;
  view->sx1 = 0.0;
  view->sy1 = 0.0;
  view->sx2 = 1.0;
  view->sy2 = 1.0;
  view->transformMovable = false;
  view->transformResizable = false;
}

// Collects the frame's values afresh on each call. Without a manager or core only the clock and
// the manager pointer are filled in, and the rest keep the defaults of LobbyFrame.
palvestrine::LobbyFrame PalvestrineWindow::FrameContext() const {
  palvestrine::LobbyFrame frame;
  frame.now = Now();
  frame.manager = manager;
  Core* core = manager ? manager->Services().core : nullptr;
  if (!core) return frame;
  frame.renderer = core->rend.get();
  if (core->sdl) {
    frame.screenWidth = core->sdl->width;
    frame.screenHeight = core->sdl->height;
  }
  if (const Mouse* mouse = core->mouse.get()) {
    frame.hasPointer = true;
    frame.pointerX = mouse->posX;
    frame.pointerY = mouse->posY;
    // Five is the size of both button arrays in LobbyFrame.
    std::copy(mouse->buttons, mouse->buttons + 5, frame.buttons);
    std::copy(mouse->prevButtons, mouse->prevButtons + 5, frame.prevButtons);
  }
  // The manager cannot be null here, because the core was reached through it.
  frame.transformEdit = manager->View().transformEdit;
  frame.jobs = core->jobs.get();
  frame.frameTimed = core->totalTimer != nullptr;
  // Zero also means unmeasured, which is why frameTimed is set beside it.
  frame.frameSeconds = core->totalTimer ? core->totalTimer->Elapsed() : 0.0;
  frame.rate = core->Rate;
  if (core->rend) frame.framesDrawn = core->rend->framesDrawn;
  return frame;
}
