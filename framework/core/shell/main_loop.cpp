// The paced main loop.
#include <SDL2/SDL.h>

#include <algorithm>

#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/frame_pacing.h"
#include "framework/core/job_system.h"
#include "framework/core/joystick.h"
#include "framework/core/key_binding_registry.h"
#include "framework/core/log.h"
#include "framework/core/mouse.h"
#include "framework/core/timer.h"
#include "framework/render/rend.h"
#include "framework/windows/ostrel.h"
#include "platform/heap_release.h"

namespace {

constexpr uint64_t kCallbacksPerRun = 128;

void StartTimer(const std::unique_ptr<Timer>& timer) {
  if (timer) timer->Start();
}

void StopTimer(const std::unique_ptr<Timer>& timer) {
  if (timer) timer->Stop();
}

// After a frame that changed nothing on screen the loop waits for the
// deadline or the next event, whichever comes first: input is handled at
// once, and an idle window costs next to nothing.
class EventWakingClock : public SystemPacingClock {
 public:
  void SleepMs(int64_t ms) override { SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<int64_t>(ms, 1000))); }
};

// Waits up to `ns` (at most a second) for an event, a wake-up or the moment
// an animation asked for. The session log is written a block of lines at a
// time: what an idle program logged last reaches its file first.
void WaitIdle(int64_t ns) {
  Log::Flush();
  CoreSDL::WaitForEvent(static_cast<int>(std::min<int64_t>((ns + 999999) / 1000000, 1000)));
}

}  // namespace

void Core::MainLoop() {
  Print("Core.MainLoop()\n");
  MarkMainLoopStarted();
  SystemPacingClock systemClock;
  EventWakingClock eventClock;
  PacingClock& pace = pacingClock ? *pacingClock : systemClock;
  int64_t base = pace.NowNs();
  if (!running) return;
  for (uint64_t frame = 1;; ++frame) {
    Log::SetFrame(frame);
    const int64_t period = FramePeriodNs(Rate);
    StartTimer(frameTimer);
    StartTimer(updateTimer);
    const double seconds = Seconds();

    // What may change the picture asks for the next frame: a job's result,
    // an event; the application and the windows ask for themselves.
    uint64_t callbacks = 0;
    if (jobs) callbacks += jobs->RunMainThreadCallbacks(kCallbacksPerRun);
    if (app) app->Update(seconds);
    if (jobs) callbacks += jobs->RunMainThreadCallbacks(kCallbacksPerRun);
    const bool loading = IsLoading();
    if (!loading && ostrel) ostrel->BeginFrame();
    KeyBindings::EndFrame();
    const int events = sdl ? sdl->PumpEvents() : 0;
    if (rend && (callbacks > 0 || events > 0)) rend->RequestFrame();
    if (joystick) joystick->Update();
    if (!loading && ostrel) {
      const bool pointerBusy =
          (mouse && mouse->AnyButton()) || ostrel->Drag().mode != 0 || ostrel->Pointer().buttonHeld;
      if (pointerBusy) {
        ostrel->MouseProcessing();
        ostrel->UpdateWindowDrag();
        if (rend) rend->RequestFrame();
      } else {
        ostrel->ExpireNotifications();
      }
    }
    StopTimer(updateTimer);

    // Loading is read again: the frame's events may have ended it.
    bool unchanged = false;
    if (IsLoading()) {
      StartTimer(renderTimer);
      DrawLoadingFrame();
      StopTimer(renderTimer);
    } else if (rend && rend->ready && rend->FrameDue()) {
      // A frame may take memory the heap never handed out: a reserve's round
      // under way lends it what it has touched so far.
      if (heapReserve) heapReserve->Lend();
      StartTimer(renderTimer);
      rend->RenderFrame();
      StopTimer(renderTimer);
      unchanged = !rend->frameSubmitted;
    } else if (rend && rend->ready) {
      // Nothing may have changed: the last frame stands, nothing is collected.
      if (renderTimer) renderTimer->SetElapsed(0.0);
      rend->SkipFrame();
      unchanged = true;
    } else if (rend) {
      rend->uiSeconds = rend->submitSeconds = rend->swapSeconds = 0.0;
    }

    // A turn that drew nothing touches a slice of the heap's reserve; while
    // the reserve is not whole, the next turn comes without waiting for an event.
    const bool warming = unchanged && !IsLoading() && heapReserve && heapReserve->Warm();
    StopTimer(frameTimer);
    if (sleepTimer) sleepTimer->SetElapsed(0.0);
    const bool wait = unchanged && !pacingClock && sdl && sdl->window;
    base = PaceFrame(base, period, wait ? eventClock : pace, sleepTimer.get());
    if (totalTimer && frameTimer && sleepTimer) {
      totalTimer->CopyElapsed(*frameTimer);
      totalTimer->AddElapsed(*sleepTimer);
    }
    // Nothing due: wait on until an event, a wake-up (a job's callback, a
    // server line) or the next moment an animation asked for. Not counted as
    // the frame's sleep: the shown rate stays the loop's. A quit asked for
    // in this frame ends the loop at once.
    if (running && wait && !warming && rend && rend->ready && !IsLoading() && !rend->FrameDue()) {
      const int64_t now = rend->redraw.Now();
      const int64_t until = std::min(rend->redraw.Next(), rend->redraw.RecheckAt());
      if (until > now) WaitIdle(until - now);
      base = std::max(base, pace.NowNs());
    }
    if (!running) break;
  }
}
