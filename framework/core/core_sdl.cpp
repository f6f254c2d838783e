/*
 * Opens SDL, the window and its OpenGL context, then turns SDL's event queue into calls on the
 * hooks. Init has to succeed before the window can be drawn to or presented; Destroy takes
 * everything down again in dependency order. PumpEvents keeps width and height in step with the
 * window, while windowedWidth and windowedHeight keep the size to return to from fullscreen. Wake
 * shares one atomic flag with the pump, so that other threads can end WaitForEvent without filling
 * the queue. The vsync state and the cached window system together decide whether part of a frame
 * may be shown without a swap.
 */
#include "framework/core/core_sdl.h"
#include "framework/core/environment.h"

#include <SDL2/SDL_opengl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/core/core.h"
#include "framework/core/paths.h"
#include "platform/gl_present.h"

namespace {

// The environment switches accept exactly these spellings.
bool EnvSwitchOn(const char* name) {
  // An unset variable becomes an empty string and counts as off, as does a spelling outside the
  // list, such as "on" or "True".
  const std::string value = EnvironmentValue(name).value_or("");
  return value == "1" || value == "true" || value == "TRUE" || value == "yes";
}

// A variable set to an empty string counts as absent, so an empty DISPLAY does not pass for a
// display.
bool EnvNonEmpty(const char* name) { return EnvironmentHasValue(name); }

// Without a display SDL would fall back to its offscreen driver and the
// program would run unseen. A driver the user chose is taken as it stands.
bool DisplayReachable() {
  return EnvNonEmpty("SDL_VIDEODRIVER") || EnvNonEmpty("DISPLAY") || EnvNonEmpty("WAYLAND_DISPLAY");
}

// A display that is named but cannot be reached (its server gone, or
// restarting) leaves SDL on the same offscreen fallback.
bool OnAWindowingSystem() {
  if (EnvNonEmpty("SDL_VIDEODRIVER")) return true;
  // SDL names a driver only after SDL_Init has started its video part; before that the pointer is
  // null and the answer is false.
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
}

// Opposite corners, and opposite edges, share one double-headed system shape. A kind outside the
// list gets the arrow.
SDL_SystemCursor SystemCursorFor(int kind) {
  switch (kind) {
    case CursorTopLeft: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case CursorTopRight: return SDL_SYSTEM_CURSOR_SIZENESW;
    case CursorBottomLeft: return SDL_SYSTEM_CURSOR_SIZENESW;
    case CursorBottomRight: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case CursorLeft: return SDL_SYSTEM_CURSOR_SIZEWE;
    case CursorRight: return SDL_SYSTEM_CURSOR_SIZEWE;
    case CursorTop: return SDL_SYSTEM_CURSOR_SIZENS;
    case CursorBottom: return SDL_SYSTEM_CURSOR_SIZENS;
    case CursorMove: return SDL_SYSTEM_CURSOR_SIZEALL;
    case CursorHand: return SDL_SYSTEM_CURSOR_HAND;
    default: return SDL_SYSTEM_CURSOR_ARROW;
  }
}

// A wake-up is in the event queue (or being pushed).
std::atomic<bool> g_wakePending{false};

const char* GLText(GLenum name) {
  // glGetString returns null when it fails, for example without a current context; the "?" keeps a
  // null pointer out of the log's %s.
  const auto* text = reinterpret_cast<const char*>(glGetString(name));
  return text ? text : "?";
}

// What the context really is; the requested attribute only when the driver
// cannot say (contexts older than 3.2 have no profile mask).
const char* ProfileName() {
  GLint mask = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
  // A context that does not know the query raises a GL error and leaves the mask at 0. The error
  // is drained here so that a later glGetError does not blame another call.
  while (glGetError() != GL_NO_ERROR) {
  }
  // SDL's values for core and compatibility equal the GL bits (1 and 2), so the two tests below
  // work for either source.
  if (mask == 0) SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &mask);
  if (mask & GL_CONTEXT_CORE_PROFILE_BIT) return "core";
  if (mask & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) return "compatibility";
  return "unknown";
}

}  // namespace

CoreSDL::CoreSDL() {
  int w = 0;
  int h = 0;
  if (!Paths::GetWindowSize(w, h)) {
    w = 2560;
    h = 1440;
  }
  width = windowedWidth = w;
  height = windowedHeight = h;
}

CoreSDL::~CoreSDL() = default;

// These are requests that SDL reads at the next creation: the buffer sizes with the window, the
// version and profile with the context. Init therefore calls this before SDL_CreateWindow and
// again before the fallback context; changing doubleBuffer after the window exists does nothing to
// it.
void CoreSDL::SetGLAttributes(int major, int minor, int profile) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, doubleBuffer ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, kDepthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, kStencilBits);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
}

SDL_GLContext CoreSDL::CreateContext() {
  return contextFactory ? contextFactory(window) : SDL_GL_CreateContext(window);
}

void CoreSDL::NotifyResize() {
  if (hooks.resize) hooks.resize(width, height);
}

bool CoreSDL::Init(bool wantFullscreen) {
  CorePrint("CoreSDL.Init()\n");
  fullscreen = false;

  if (!DisplayReachable()) {
    // Also on the terminal: with no window this is the only place a user looks.
    std::fputs("no display found\n", stderr);
    CorePrint(
        "<Error> no display found (neither DISPLAY nor WAYLAND_DISPLAY is set; SDL_VIDEODRIVER chooses a "
        "driver explicitly)\n");
    return false;
  }
  if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
    CorePrint("<Error> SDL_Init failed: %s\n", SDL_GetError());
    return false;
  }
  if (!OnAWindowingSystem()) {
    const std::string display = EnvironmentValueOr("DISPLAY", EnvironmentValueOr("WAYLAND_DISPLAY", ""));
    std::fprintf(stderr, "cannot open the display %s\n", display.c_str());
    CorePrint("<Error> cannot open the display %s (SDL fell back to its %s driver, which shows no window)\n",
              display.c_str(), SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "(none)");
    // SDL_Init did succeed, so it is undone here. The driver is logged first because SDL names
    // none after it has quit.
    SDL_Quit();
    return false;
  }

  const bool coreRequested = EnvSwitchOn("OSTREL_GL_CORE46");
  const int profile = coreRequested ? SDL_GL_CONTEXT_PROFILE_CORE : SDL_GL_CONTEXT_PROFILE_COMPATIBILITY;
  SetGLAttributes(4, 6, profile);

  // width and height may still hold a fullscreen size from an earlier run, so a new window starts
  // from the windowed size.
  width = windowedWidth;
  height = windowedHeight;
  const std::string title = g_core ? g_core->Name() : std::string("Ostrel");
  window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowedWidth,
                            windowedHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
  if (!window) {
    CorePrint("<Error> SDL_CreateWindow failed: %s\n", SDL_GetError());
    return false;
  }

  // Not on X (Wayland) nothing is held back: SDL's read is bounded there.
  inputBacklog.Attach(window, kInputSlice);

  // Version and profile belong to the context, not the window, so a refused 4.6 request can be
  // followed by a 3.0 one on the same window.
  context = CreateContext();
  if (!context) {
    CorePrint("(WW) SDL_GL_CreateContext failed for OpenGL 4.6 %s profile: %s\n",
              coreRequested ? "core" : "compatibility", SDL_GetError());
    CorePrint("(WW) Falling back to OpenGL 3.0 compatibility profile for legacy renderer support.\n");
    SetGLAttributes(3, 0, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    context = CreateContext();
    if (!context) {
      CorePrint("<Error> SDL_GL_CreateContext failed: %s\n", SDL_GetError());
      return false;
    }
  }
  // A context from contextFactory need not be current yet, and the GL queries and the swap
  // interval below act on the current context.
  SDL_GL_MakeCurrent(window, context);

  windowSystem_ = platform::CurrentGlWindowSystem();
  CorePrint("OpenGL context: version=%s renderer=%s profile=%s%s window-system=%s\n", GLText(GL_VERSION),
            GLText(GL_RENDERER), ProfileName(), coreRequested ? " (OSTREL_GL_CORE46 requested)" : "",
            platform::GlWindowSystemName(*windowSystem_));

  SetVSync(EnvSwitchOn("OSTREL_VSYNC"));
  SDL_StartTextInput();

  // True on the first Init and again after Destroy, which clears the cursor. The fields change
  // only once a cursor exists, so after a failure the next SetCursor tries again.
  if (cursorKind != CursorArrow || !cursor) {
    if (!cursors[CursorArrow]) cursors[CursorArrow] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (cursors[CursorArrow]) {
      SDL_SetCursor(cursors[CursorArrow]);
      cursor = cursors[CursorArrow];
      cursorKind = CursorArrow;
    } else {
      CorePrint("(WW) SDL_CreateSystemCursor(%d) failed: %s\n", CursorArrow, SDL_GetError());
    }
  }

  // The window manager may grant another size than the one requested, so the real one is read
  // back. This has to precede the fullscreen switch, or the desktop's size would be remembered as
  // the windowed one.
  SDL_GetWindowSize(window, &width, &height);
  windowedWidth = width;
  windowedHeight = height;

  if (wantFullscreen) {
    // A refused fullscreen is only logged and Init still succeeds with the plain window. Init
    // calls the resize hook on the successful fullscreen path alone.
    if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
      CorePrint("(WW) Initial fullscreen request failed: %s\n", SDL_GetError());
    } else {
      fullscreen = true;
      SDL_GetWindowSize(window, &width, &height);
      NotifyResize();
    }
  }
  return true;
}

void CoreSDL::SetVSync(bool on) {
  CorePrint("CoreSDL.SetVSync(%d)\n", on ? 1 : 0);
  if (SDL_GL_SetSwapInterval(on ? 1 : 0) != 0) CorePrint("(WW) SDL_GL_SetSwapInterval failed: %s\n", SDL_GetError());
  // The driver may refuse or override the request, so vsync follows what SDL reports. If vsync is
  // requested but the interval reads 0, vsync stays false and box presents remain allowed.
  const int interval = SDL_GL_GetSwapInterval();
  vsync = interval > 0;
  if (on && interval <= 0)
    CorePrint("(WW) VSync requested but swap interval is %d; using software frame pacing only.\n", interval);
  else
    CorePrint("CoreSDL swap interval = %d\n", interval);
}

void CoreSDL::SetCursor(int kind) {
  // The kind indexes the cursor array below, so a number out of range is turned into the arrow
  // first.
  if (kind < 0 || kind >= CursorKindCount) kind = CursorArrow;
  if (kind == cursorKind && cursor) return;
  // A reference to the cache slot, so that a cursor made here stays there for later calls. The
  // array owns the cursors until Destroy; `cursor` only points at one of them. If creation fails,
  // the slot stays null and the previous cursor stays on screen.
  SDL_Cursor*& cached = cursors[static_cast<size_t>(kind)];
  if (!cached) cached = SDL_CreateSystemCursor(SystemCursorFor(kind));
  if (!cached) {
    CorePrint("(WW) SDL_CreateSystemCursor(%d) failed: %s\n", kind, SDL_GetError());
    return;
  }
  SDL_SetCursor(cached);
  cursor = cached;
  cursorKind = kind;
}

int CoreSDL::PumpEvents() {
  // The system's queue is read once, then at most kMaxEventsPerFrame events
  // are handled: a backlog (input piled up during a long frame) drains over
  // the next frames instead of holding this one, and SDL_PollEvent would
  // read the system's queue again for every event. What SDL reads is bounded
  // too: at most kInputSlice input events, the rest held back in order.
  inputBacklog.HandBack();
  SDL_PumpEvents();
  SDL_Event events[kMaxEventsPerFrame];
  // Takes the events out of the queue in one call. With 300 waiting, 256 are handled now and 44
  // stay for the next call. An error gives a negative count, which skips the loop and is returned
  // as 0.
  const int count = SDL_PeepEvents(events, kMaxEventsPerFrame, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
  for (int i = 0; i < count; ++i) {
    const SDL_Event& event = events[i];
    switch (event.type) {
      case SDL_QUIT:
        // Only the flag is cleared: the rest of the batch is still delivered, and SDL stays up
        // until Destroy.
        if (g_core) g_core->running = false;
        break;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_MAXIMIZED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            // On a size change this runs before the resize hook, and also when the size turns out
            // to be the same.
            if (hooks.exposed) hooks.exposed();
            break;
          default: break;
        }
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          const int w = event.window.data1;
          const int h = event.window.data2;
          // Init and ToggleFullScreen store the new size themselves, so the event that follows
          // their switch brings equal numbers and the resize hook is not called a second time.
          if (w != width || h != height) {
            width = w;
            height = h;
            // In fullscreen the size is the desktop's; storing it would lose the size to go back
            // to.
            if (!fullscreen) {
              windowedWidth = w;
              windowedHeight = h;
            }
            NotifyResize();
          }
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (hooks.key) hooks.key(event.key);
        break;
      case SDL_TEXTINPUT:
        // The text lies in the local event array, so a hook that wants to keep it must copy it.
        if (hooks.text) hooks.text(event.text.text);
        break;
      case SDL_MOUSEMOTION:
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
      case SDL_MOUSEWHEEL:
        if (hooks.mouse) hooks.mouse(event);
        break;
      // Any SDL_USEREVENT is taken for the wake-up, so another use of that type would need a code
      // to tell them apart.
      case SDL_USEREVENT: WakeTaken(); break;
      default: break;  // text editing, joysticks, controllers, audio devices: not used
    }
  }
  // Held input is due next frame: the loop must not wait for new events.
  if (inputBacklog.Held() > 0) Wake();
  return count > 0 ? count : 0;
}

void CoreSDL::Wake() {
  // The exchange lets one caller push and sends the others home: ten calls between two pumps put
  // one event in the queue. After a failed push the flag is cleared again, or every later call
  // would return here.
  if (g_wakePending.exchange(true)) return;
  SDL_Event event{};
  event.type = SDL_USEREVENT;
  // Without an event queue (before SDL starts, after it stops) nothing waits.
  if (SDL_PushEvent(&event) <= 0) g_wakePending = false;
}

void CoreSDL::WakeTaken() { g_wakePending = false; }

void CoreSDL::WaitForEvent(int ms) {
  // SDL takes a timeout of -1 as waiting without end, so values of 0 and below return at once
  // instead.
  if (ms > 0) SDL_WaitEventTimeout(nullptr, ms);
}

void CoreSDL::SwapWindow() {
  if (window) SDL_GL_SwapWindow(window);
}

platform::GlWindowSystem CoreSDL::WindowSystem() const {
  // The first question needs a current context. Destroy empties the cache, as the next context may
  // belong to another window system.
  if (!windowSystem_) windowSystem_ = platform::CurrentGlWindowSystem();
  return *windowSystem_;
}

// A copied box ignores the swap interval: with vsync every frame is swapped.
bool CoreSDL::CanPresentBox() const {
  // The window is tested first, so without one the window system is neither asked nor cached.
  return window && !vsync && WindowSystem() == platform::GlWindowSystem::Glx && platform::CanPresentBackBufferBox();
}

bool CoreSDL::PresentBox(int x, int y, int boxWidth, int boxHeight) {
  return window && !vsync && WindowSystem() == platform::GlWindowSystem::Glx &&
         platform::PresentBackBufferBox(x, y, boxWidth, boxHeight);
}

void CoreSDL::ToggleFullScreen() {
  if (!window) return;
  if (fullscreen) {
    if (SDL_SetWindowFullscreen(window, 0) != 0) {
      CorePrint("(WW) ToggleFullScreen(disable) failed: %s\n", SDL_GetError());
      return;
    }
    // The flag and sizes change only after SDL has accepted the switch; a refusal leaves the old
    // state in force.
    fullscreen = false;
    // The remembered size is requested, then the granted one is read back, since a window manager
    // may choose differently.
    if (windowedWidth > 0 && windowedHeight > 0) SDL_SetWindowSize(window, windowedWidth, windowedHeight);
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    SDL_GetWindowSize(window, &width, &height);
    windowedWidth = width;
    windowedHeight = height;
    NotifyResize();
    CorePrint("CoreSDL fullscreen: OFF (%dx%d)\n", width, height);
  } else {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window, &w, &h);
    // Read before the switch, while the window still has its own size. A zero size is ignored and
    // the last good one kept.
    if (w > 0 && h > 0) {
      windowedWidth = w;
      windowedHeight = h;
    }
    if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
      CorePrint("(WW) ToggleFullScreen(enable) failed: %s\n", SDL_GetError());
      return;
    }
    fullscreen = true;
    SDL_GetWindowSize(window, &width, &height);
    NotifyResize();
    CorePrint("CoreSDL fullscreen: ON (%dx%d)\n", width, height);
  }
}

void CoreSDL::PrintModes() {
  CorePrint("CoreSDL.PrintModes()\n");
  const int displays = SDL_GetNumVideoDisplays();
  // SDL reports failure as a negative count, which simply skips the loops.
  for (int d = 0; d < displays; ++d) {
    const int modes = SDL_GetNumDisplayModes(d);
    for (int m = 0; m < modes; ++m) {
      SDL_DisplayMode mode;
      if (SDL_GetDisplayMode(d, m, &mode) != 0) continue;
      CorePrint("Display %d Mode %d: %dx%d @ %dhz\n", d, m, mode.w, mode.h, mode.refresh_rate);
    }
  }
}

// The order matters: cursors, context and window all need SDL running, and the context goes before
// its window. Pointers are nulled on the way, so a second call releases nothing twice.
void CoreSDL::Destroy() {
  CorePrint("CoreSDL.Destroy()\n");
  for (SDL_Cursor*& c : cursors) {
    if (c) SDL_FreeCursor(c);
    c = nullptr;
  }
  cursor = nullptr;
  // -1 matches no kind, so the next SetCursor or Init cannot mistake a freed cursor for the
  // current one.
  cursorKind = -1;
  // The backlog is attached to this window and has to let go before the window is destroyed.
  inputBacklog.Detach();
  if (context) SDL_GL_DeleteContext(context);
  context = nullptr;
  windowSystem_.reset();
  if (window) SDL_DestroyWindow(window);
  window = nullptr;
  SDL_StopTextInput();
  SDL_Quit();
}
