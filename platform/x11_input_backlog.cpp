#include "platform/x11_input_backlog.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
// Xlib's converter hooks; it defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace platform {

namespace {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

// The events whose order the program sees: keys, pointer, focus, and the
// keyboard mapping that the keys after it are read with.
constexpr std::array kOrderedTypes = {KeyPress,    KeyRelease, ButtonPress, ButtonRelease, MotionNotify, EnterNotify,
                                      LeaveNotify, FocusIn,    FocusOut,    KeymapNotify,  MappingNotify};

bool IsOrderedInput(int type) {
  for (const int t : kOrderedTypes)
    if (t == type) return true;
  return false;
}

}  // namespace

struct X11InputBacklog::State {
  Display* display = nullptr;
  size_t slice = 0;
  std::array<WireToEvent, 128> originals{};
  // Xlib converts each event it reads with the converter for its type, on
  // whichever thread's call read the connection: the main thread's (SDL), and
  // the map preview's GL worker thread's (framework/render/gl_worker_thread.h),
  // which keeps a context sharing the window's current for its whole life.
  // Xlib holds its own lock then, but a thread woken by a reply takes
  // that lock whatever XLockDisplay another holds, so `held`, `passed` and
  // `allowance` have a lock of their own. It is taken inside Xlib's (in a
  // converter) and never held across an Xlib call. The converter takes no
  // user data: one watched display.
  std::mutex mutex;
  std::deque<XEvent> held;
  // Input events let into Xlib's queue since the turn began, and how many may be.
  size_t passed = 0;
  size_t allowance = 0;

  static State* watching;

  static Bool HoldOrPass(Display* dpy, XEvent* event, xEvent* wire) {
    State* self = watching;
    const int type = wire->u.u.type & 0x7f;
    if (!self->originals[static_cast<size_t>(type)](dpy, event, wire)) return False;
    const std::lock_guard lock(self->mutex);
    if (self->held.empty() && self->passed < self->allowance) {
      ++self->passed;
      return True;
    }
    self->held.push_back(*event);
    return False;
  }

  static Bool NoteInput(Display*, XEvent* event, XPointer found) {
    if (IsOrderedInput(event->type)) *reinterpret_cast<bool*>(found) = true;
    return False;
  }

  // Input in Xlib's queue came before anything held (it was let in first).
  bool QueueHasInput() {
    bool found = false;
    XEvent none;
    XCheckIfEvent(display, &none, &NoteInput, reinterpret_cast<XPointer>(&found));
    return found;
  }

  // SDL takes a release followed within a millisecond by a press of the same
  // key as auto-repeat, looking for the press in Xlib's queue only: a slice
  // does not end between the two. Under `mutex`.
  size_t SliceLength() const {
    size_t n = std::min(slice, held.size());
    if (n < held.size()) {
      const XEvent& last = held[n - 1];
      const XEvent& next = held[n];
      if (last.type == KeyRelease && next.type == KeyPress && next.xkey.keycode == last.xkey.keycode &&
          next.xkey.time - last.xkey.time < 2)
        ++n;
    }
    return n;
  }
};

X11InputBacklog::State* X11InputBacklog::State::watching = nullptr;

X11InputBacklog::X11InputBacklog() = default;

X11InputBacklog::~X11InputBacklog() { Detach(); }

bool X11InputBacklog::Attach(SDL_Window* window, size_t slice) {
  if (state || State::watching || !window || slice == 0) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return false;
  state = std::make_unique<State>();
  state->display = info.info.x11.display;
  state->slice = slice;
  state->allowance = slice;
  State::watching = state.get();
  for (const int type : kOrderedTypes) {
    // Known before the converter is in place: another thread may read an
    // event of this type at once.
    state->originals[static_cast<size_t>(type)] = state->display->event_vec[type];
    XESetWireToEvent(state->display, type, &State::HoldOrPass);
  }
  return true;
}

void X11InputBacklog::Detach() {
  if (!state) return;
  // After SDL_Quit the connection is closed, and its converters with it.
  if (SDL_WasInit(SDL_INIT_VIDEO))
    for (const int type : kOrderedTypes)
      XESetWireToEvent(state->display, type, state->originals[static_cast<size_t>(type)]);
  State::watching = nullptr;
  state.reset();
}

size_t X11InputBacklog::HandBack() {
  if (!state) return 0;
  State& s = *state;
  bool holding = false;
  {
    const std::lock_guard lock(s.mutex);
    holding = !s.held.empty();
  }
  // Only this thread takes from the held queue; converters add behind. While
  // the slice is put back it stays held, so what they read meanwhile is held
  // behind it rather than let in ahead of it.
  std::vector<XEvent> slice;
  if (holding && !s.QueueHasInput()) {
    const std::lock_guard lock(s.mutex);
    slice.assign(s.held.begin(), s.held.begin() + static_cast<std::ptrdiff_t>(s.SliceLength()));
  }
  // Each event goes to the head of the queue: the last one first.
  for (size_t i = slice.size(); i-- > 0;) XPutBackEvent(s.display, &slice[i]);
  const auto queued = static_cast<size_t>(XEventsQueued(s.display, QueuedAlready));
  const std::lock_guard lock(s.mutex);
  s.held.erase(s.held.begin(), s.held.begin() + static_cast<std::ptrdiff_t>(slice.size()));
  s.passed = 0;
  s.allowance = queued < s.slice ? s.slice - queued : 0;
  return slice.size();
}

size_t X11InputBacklog::Held() const {
  if (!state) return 0;
  const std::lock_guard lock(state->mutex);
  return state->held.size();
}

}  // namespace platform
