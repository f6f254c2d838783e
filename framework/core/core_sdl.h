#pragma once
// The program's one connection to SDL: the resizable window with its OpenGL
// context, the swap interval, the system cursors, the event pump and shutdown.
//
// The host knows nothing above the core: what happens with a resize, a key,
// typed text or a mouse event is decided by whoever fills `hooks` (the core's
// start-up wires the renderer and the input objects there). An empty hook
// drops its events.

#include <SDL2/SDL.h>

#include <array>
#include <functional>
#include <optional>

#include "platform/gl_present.h"
#include "platform/x11_input_backlog.h"

// Index of the cursor cache; the window manager asks for these by number.
enum CursorKind : int {
  CursorArrow = 0,
  CursorTopLeft = 1,
  CursorTopRight = 2,
  CursorBottomLeft = 3,
  CursorBottomRight = 4,
  CursorLeft = 5,
  CursorRight = 6,
  CursorTop = 7,
  CursorBottom = 8,
  CursorMove = 9,
  CursorHand = 10,
  CursorKindCount = 11,
};

class CoreSDL {
 public:
  struct EventHooks {
    // Window size changed (also after a fullscreen switch): the renderer follows.
    std::function<void(int width, int height)> resize;
    // The window's picture was lost (exposed, shown, restored, resized):
    // whatever the next frame draws, it must be drawn.
    std::function<void()> exposed;
    // Key down and key up.
    std::function<void(const SDL_KeyboardEvent& event)> key;
    // Typed text, UTF-8.
    std::function<void(const char* text)> text;
    // Motion, button down and up, wheel.
    std::function<void(const SDL_Event& event)> mouse;
  };

  // Sizes from the configured window size (2560x1440 when none is valid).
  CoreSDL();
  ~CoreSDL();
  CoreSDL(const CoreSDL&) = delete;
  CoreSDL& operator=(const CoreSDL&) = delete;

  // SDL, window, context (4.6, falling back once to 3.0 compatibility), swap
  // interval, text input, arrow cursor; optionally desktop fullscreen. False
  // (with the reason reported) when SDL, the window or the context fails.
  bool Init(bool fullscreen = false);
  void SetVSync(bool on);
  void SetCursor(int kind);
  // Handles the events waiting, at most kMaxEventsPerFrame of them; returns
  // how many were handled. The quit event clears the core's running flag.
  int PumpEvents();
  static constexpr int kMaxEventsPerFrame = 256;
  // The input events (keys, pointer, focus) SDL reads from the window system
  // in one PumpEvents at most; a backlog waits its turn in inputBacklog.
  static constexpr size_t kInputSlice = 128;
  // From any thread: ends the main loop's wait for events (work arrived for
  // the main thread). At most one such wake-up waits in the queue.
  static void Wake();
  // A wake-up was taken from the queue (by whoever reads the queue): the
  // next one is pushed again.
  static void WakeTaken();
  // Waits at most `ms` for an event or a wake-up; the event stays queued.
  static void WaitForEvent(int ms);
  void SwapWindow();
  // Shows a box of the back buffer (window pixels from the bottom-left
  // corner) without a swap, leaving the back buffer as it is; false when the
  // window system cannot or vsync is on (then swap). CanPresentBox asks
  // without showing.
  bool CanPresentBox() const;
  bool PresentBox(int x, int y, int boxWidth, int boxHeight);
  void ToggleFullScreen();
  void PrintModes();
  void Destroy();
  // profile: SDL_GL_CONTEXT_PROFILE_CORE or SDL_GL_CONTEXT_PROFILE_COMPATIBILITY.
  void SetGLAttributes(int major, int minor, int profile);
  // The window's depth and stencil bits: none. The interface clips with the
  // scissor and needs no depth; a 3D view keeps its depth in a framebuffer
  // of its own. A software rasteriser fills a window that has either buffer
  // at about half the speed, used or not.
  static constexpr int kDepthBits = 0;
  static constexpr int kStencilBits = 0;

  // Fields.
  bool doubleBuffer = true;
  int width = 0;
  int height = 0;
  bool fullscreen = false;
  bool vsync = false;
  int windowedWidth = 0;
  int windowedHeight = 0;
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  SDL_Cursor* cursor = nullptr;
  int cursorKind = -1;
  std::array<SDL_Cursor*, CursorKindCount> cursors{};
  platform::X11InputBacklog inputBacklog;

  EventHooks hooks;
  // Creates the GL context for Init; SDL_GL_CreateContext when empty. Tests
  // put a failing one here to walk the fallback path on drivers that never fail.
  std::function<SDL_GLContext(SDL_Window* window)> contextFactory;

 private:
  // The window system of the current context: a box is presented on GLX
  // only. Asked once per context (at its first present when a test hands
  // in a window).
  platform::GlWindowSystem WindowSystem() const;
  mutable std::optional<platform::GlWindowSystem> windowSystem_;

  SDL_GLContext CreateContext();
  // The renderer follows the window: called after size changes and fullscreen switches.
  void NotifyResize();
};
