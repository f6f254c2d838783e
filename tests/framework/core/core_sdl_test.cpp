// The SDL host against a real X server (Xvfb) and Mesa: context requests and
// their fallback, swap interval, cursors, the event pump (and a backlog of
// input queued on the X connection) and SDL failures.

#include "framework/core/core_sdl.h"

#include <gtest/gtest.h>

#include <SDL2/SDL_opengl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/core.h"
#include "framework/core/log.h"
#include "framework/core/paths.h"
#include "tests/support/log_lines.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "tests/support/x_key_sender.h"

namespace {

using Clock = std::chrono::steady_clock;

// Paths first: the host takes its size from them when it is constructed.
struct ConfiguredPaths {
  ConfiguredPaths(test::ScopedEnv& env, const test::TempDir& dir) {
    for (const char* name : {"OSTREL_GL_CORE46", "OSTREL_VSYNC", "OSTREL_WINDOW_SIZE", "OSTREL_GFX_PRESET"})
      env.Unset(name);
    Paths::SetCreateDirectories(false);
    Paths::SetBaseDirs(dir.path().string(), (dir.path() / "assets").string(), (dir.path() / "local").string());
    const char* argv[] = {"marvolund", "--window-size", "400x300"};
    Paths::Init(3, argv);
  }
};

class CoreSDLTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (sdl.window) sdl.Destroy();
  }

  // The GL version the driver really gave, as major * 10 + minor.
  static int ContextVersion() {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    return major * 10 + minor;
  }

  test::TempDir dir;
  test::ScopedEnv env;
  ConfiguredPaths paths{env, dir};
  CoreSDL sdl;
};

TEST_F(CoreSDLTest, ConstructionTakesTheConfiguredSize) {
  EXPECT_EQ(sdl.width, 400);
  EXPECT_EQ(sdl.height, 300);
  EXPECT_EQ(sdl.windowedWidth, 400);
  EXPECT_TRUE(sdl.doubleBuffer);
  EXPECT_EQ(sdl.window, nullptr);
  EXPECT_EQ(sdl.cursorKind, -1);
}

TEST_F(CoreSDLTest, DefaultRequestGivesACompatibilityContextAndReportsIt) {
  test::LogLines log;
  ASSERT_TRUE(sdl.Init());
  ASSERT_NE(sdl.window, nullptr);
  ASSERT_NE(sdl.context, nullptr);
  EXPECT_EQ(sdl.width, 400);
  EXPECT_EQ(sdl.height, 300);
  EXPECT_EQ(sdl.cursorKind, CursorArrow);
  EXPECT_TRUE(SDL_IsTextInputActive());
  // Mesa's llvmpipe has no 4.6: the request fails and the fallback gets its best (4.5).
  const bool fellBack = ContextVersion() < 46;
  EXPECT_EQ(log.Has("(WW) SDL_GL_CreateContext failed for OpenGL 4.6 compatibility profile: "), fellBack);
  EXPECT_EQ(log.Has("(WW) Falling back to OpenGL 3.0 compatibility profile for legacy renderer support."), fellBack);
  const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // Xvfb's contexts are GLX unless SDL is told otherwise.
  EXPECT_TRUE(log.Has("OpenGL context: version=" + version + " renderer=" + renderer +
                      " profile=compatibility window-system=GLX"))
      << version;
  EXPECT_FALSE(log.Has("OSTREL_GL_CORE46 requested"));
  // No OSTREL_VSYNC: interval 0.
  EXPECT_TRUE(log.Has("CoreSDL.SetVSync(0)"));
  EXPECT_TRUE(log.Has("CoreSDL swap interval = 0"));
  EXPECT_FALSE(sdl.vsync);
  sdl.Destroy();
  EXPECT_EQ(sdl.window, nullptr);
  EXPECT_EQ(sdl.context, nullptr);
  EXPECT_EQ(sdl.cursorKind, -1);
  EXPECT_TRUE(log.Has("CoreSDL.Destroy()"));
}

TEST_F(CoreSDLTest, Core46RequestIsNamedInTheReport) {
  env.Set("OSTREL_GL_CORE46", "1");
  test::LogLines log;
  ASSERT_TRUE(sdl.Init());
  const bool fellBack = ContextVersion() < 46;
  EXPECT_EQ(log.Has("(WW) SDL_GL_CreateContext failed for OpenGL 4.6 core profile: "), fellBack);
  EXPECT_TRUE(log.Has(" (OSTREL_GL_CORE46 requested)"));
  // After a fallback the context is the 3.0 compatibility request's.
  EXPECT_TRUE(log.Has(fellBack ? "profile=compatibility (OSTREL_GL_CORE46 requested)"
                               : "profile=core (OSTREL_GL_CORE46 requested)"));
}

TEST_F(CoreSDLTest, OnlyExactSpellingsRequestTheCoreProfile) {
  struct Row {
    const char* value;
    bool core;
  } rows[] = {{"1", true},     {"true", true}, {"TRUE", true}, {"yes", true}, {"YES", false},
              {"True", false}, {"on", false},  {"0", false},   {"", false}};
  for (const Row& row : rows) {
    env.Set("OSTREL_GL_CORE46", row.value);
    CoreSDL host;
    int requested = -1;
    host.contextFactory = [&requested](SDL_Window* w) {
      if (requested < 0) SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &requested);
      return SDL_GL_CreateContext(w);
    };
    ASSERT_TRUE(host.Init()) << row.value;
    EXPECT_EQ(requested, row.core ? SDL_GL_CONTEXT_PROFILE_CORE : SDL_GL_CONTEXT_PROFILE_COMPATIBILITY) << row.value;
    host.Destroy();
  }
}

// No Mesa build refuses a 3.0 context, so the driver is stood in for: both
// requests fail, with the attributes of each attempt recorded.
TEST_F(CoreSDLTest, BothContextRequestsFailingStopsWithTheirMessages) {
  struct Attempt {
    int major, minor, profile;
  };
  std::vector<Attempt> attempts;
  sdl.contextFactory = [&attempts](SDL_Window*) -> SDL_GLContext {
    Attempt a{};
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &a.major);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &a.minor);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &a.profile);
    attempts.push_back(a);
    SDL_SetError("driver said no");
    return nullptr;
  };
  test::LogLines log;
  EXPECT_FALSE(sdl.Init());
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_EQ(attempts[0].major, 4);
  EXPECT_EQ(attempts[0].minor, 6);
  EXPECT_EQ(attempts[0].profile, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  EXPECT_EQ(attempts[1].major, 3);
  EXPECT_EQ(attempts[1].minor, 0);
  EXPECT_EQ(attempts[1].profile, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  const int first =
      log.IndexOf("(WW) SDL_GL_CreateContext failed for OpenGL 4.6 compatibility profile: driver said no");
  const int second = log.IndexOf("(WW) Falling back to OpenGL 3.0 compatibility profile for legacy renderer support.");
  const int last = log.IndexOf("<Error> SDL_GL_CreateContext failed: driver said no");
  EXPECT_GE(first, 0);
  EXPECT_GT(second, first);
  EXPECT_GT(last, second);
  EXPECT_EQ(sdl.context, nullptr);
  sdl.contextFactory = nullptr;
}

TEST_F(CoreSDLTest, SdlFailuresAreReported) {
  struct Row {
    const char* driver;
    const char* message;
  } rows[] = {{"no-such-driver", "<Error> SDL_Init failed: "}, {"dummy", "<Error> SDL_CreateWindow failed: "}};
  for (const Row& row : rows) {
    test::ScopedEnv driver;
    driver.Set("SDL_VIDEODRIVER", row.driver);
    test::LogLines log;
    CoreSDL host;
    EXPECT_FALSE(host.Init()) << row.driver;
    EXPECT_TRUE(log.Has(row.message)) << row.driver;
    EXPECT_EQ(host.window, nullptr);
    SDL_Quit();
  }
}

TEST_F(CoreSDLTest, VsyncFlagMatchesTheIntervalReadBack) {
  env.Set("OSTREL_VSYNC", "yes");
  test::LogLines log;
  ASSERT_TRUE(sdl.Init());
  EXPECT_TRUE(log.Has("CoreSDL.SetVSync(1)"));
  const int interval = SDL_GL_GetSwapInterval();
  EXPECT_EQ(sdl.vsync, interval > 0);
  if (interval > 0)
    EXPECT_TRUE(log.Has("CoreSDL swap interval = " + std::to_string(interval)));
  else
    EXPECT_TRUE(log.Has("(WW) VSync requested but swap interval is " + std::to_string(interval) +
                        "; using software frame pacing only."));
  sdl.SetVSync(false);
  EXPECT_FALSE(sdl.vsync);
  EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
}

TEST_F(CoreSDLTest, CursorsAreCachedAndOutOfRangeMeansArrow) {
  ASSERT_TRUE(sdl.Init());
  SDL_Cursor* arrow = sdl.cursors[CursorArrow];
  ASSERT_NE(arrow, nullptr);
  sdl.SetCursor(CursorHand);
  EXPECT_EQ(sdl.cursorKind, CursorHand);
  SDL_Cursor* hand = sdl.cursors[CursorHand];
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(SDL_GetCursor(), hand);
  sdl.SetCursor(CursorHand);
  EXPECT_EQ(sdl.cursors[CursorHand], hand) << "created once";
  for (int kind : {11, -1}) {
    sdl.SetCursor(CursorHand);
    sdl.SetCursor(kind);
    EXPECT_EQ(sdl.cursorKind, CursorArrow) << kind;
    EXPECT_EQ(sdl.cursor, arrow) << kind;
  }
  for (int kind = 1; kind < CursorKindCount; ++kind) {
    sdl.SetCursor(kind);
    EXPECT_NE(sdl.cursors[static_cast<size_t>(kind)], nullptr) << kind;
  }
}

TEST_F(CoreSDLTest, EventPumpRoutesToHooksAndQuitKeepsTheRest) {
  Core core;
  g_core = &core;
  ASSERT_TRUE(sdl.Init());
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

  std::vector<std::pair<int, int>> resizes;
  std::vector<SDL_Keycode> keys;
  std::vector<std::string> texts;
  int mice = 0;
  sdl.hooks.resize = [&](int w, int h) { resizes.emplace_back(w, h); };
  sdl.hooks.key = [&](const SDL_KeyboardEvent& e) { keys.push_back(e.keysym.sym); };
  sdl.hooks.text = [&](const char* t) { texts.emplace_back(t); };
  sdl.hooks.mouse = [&](const SDL_Event&) { ++mice; };

  auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); };
  auto sized = [](int w, int h) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.data1 = w;
    e.window.data2 = h;
    return e;
  };
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_F10;
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::strcpy(text.text.text, "\xC3\xA9");
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  SDL_Event joystick{};
  joystick.type = SDL_JOYAXISMOTION;

  push(sized(400, 300));  // the size it already has: no resize
  push(quit);
  push(key);
  push(text);
  push(motion);
  push(wheel);
  push(joystick);
  push(sized(500, 320));
  core.running = true;
  sdl.PumpEvents();

  EXPECT_FALSE(core.running);
  EXPECT_EQ(keys, std::vector<SDL_Keycode>{SDLK_F10});
  EXPECT_EQ(texts, std::vector<std::string>{"\xC3\xA9"});
  EXPECT_EQ(mice, 2);
  ASSERT_EQ(resizes.size(), 1u);
  EXPECT_EQ(resizes[0], std::make_pair(500, 320));
  EXPECT_EQ(sdl.width, 500);
  EXPECT_EQ(sdl.windowedWidth, 500);

  // In fullscreen a size change moves the current size only.
  sdl.fullscreen = true;
  push(sized(640, 480));
  sdl.PumpEvents();
  EXPECT_EQ(sdl.width, 640);
  EXPECT_EQ(sdl.height, 480);
  EXPECT_EQ(sdl.windowedWidth, 500);
  EXPECT_EQ(sdl.windowedHeight, 320);
  sdl.fullscreen = false;
  g_core = nullptr;
}

// Whatever makes the window's picture lost tells the renderer; focus and
// pointer crossings do not.
TEST_F(CoreSDLTest, ALostPictureIsReported) {
  ASSERT_TRUE(sdl.Init());
  // The new window's own map and expose events come first.
  SDL_Delay(100);
  struct Row {
    Uint8 event;
    bool lost;
  } rows[] = {{SDL_WINDOWEVENT_EXPOSED, true},      {SDL_WINDOWEVENT_SHOWN, true},
              {SDL_WINDOWEVENT_RESTORED, true},     {SDL_WINDOWEVENT_MAXIMIZED, true},
              {SDL_WINDOWEVENT_SIZE_CHANGED, true}, {SDL_WINDOWEVENT_FOCUS_GAINED, false},
              {SDL_WINDOWEVENT_ENTER, false},       {SDL_WINDOWEVENT_MOVED, false}};
  for (const Row& row : rows) {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    int exposed = 0;
    sdl.hooks.exposed = [&] { ++exposed; };
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = row.event;
    e.window.data1 = sdl.width;
    e.window.data2 = sdl.height;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    sdl.PumpEvents();
    EXPECT_EQ(exposed > 0, row.lost) << "window event " << static_cast<int>(row.event);
  }
}

TEST_F(CoreSDLTest, FullscreenToggleRestoresTheWindowedSize) {
  ASSERT_TRUE(sdl.Init());
  std::vector<std::pair<int, int>> resizes;
  sdl.hooks.resize = [&](int w, int h) { resizes.emplace_back(w, h); };
  test::LogLines log;
  sdl.ToggleFullScreen();
  if (sdl.fullscreen) {
    EXPECT_TRUE(
        log.Has("CoreSDL fullscreen: ON (" + std::to_string(sdl.width) + "x" + std::to_string(sdl.height) + ")"));
    EXPECT_EQ(sdl.windowedWidth, 400);
    sdl.ToggleFullScreen();
    EXPECT_FALSE(sdl.fullscreen);
    EXPECT_TRUE(log.Has("CoreSDL fullscreen: OFF (400x300)"));
    EXPECT_EQ(sdl.width, 400);
    EXPECT_EQ(resizes.size(), 2u);
  } else {
    EXPECT_TRUE(log.Has("(WW) ToggleFullScreen(enable) failed: "));
  }
  sdl.PrintModes();
  EXPECT_TRUE(log.Has("CoreSDL.PrintModes()"));
  EXPECT_TRUE(log.Has("Display 0 Mode 0: "));
}

// Input that piled up during a long frame is taken a bounded number of
// events a frame, in order, and the rest drains over the next frames.
TEST_F(CoreSDLTest, ABacklogOfInputDrainsOverFrames) {
  Core core;
  g_core = &core;
  ASSERT_TRUE(sdl.Init());
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  std::vector<SDL_Keycode> keys;
  sdl.hooks.key = [&](const SDL_KeyboardEvent& e) { keys.push_back(e.keysym.sym); };
  constexpr int kBacklog = 1000;
  for (int i = 0; i < kBacklog; ++i) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = static_cast<SDL_Keycode>(i);
    ASSERT_EQ(SDL_PushEvent(&key), 1);
  }
  sdl.PumpEvents();
  EXPECT_EQ(keys.size(), static_cast<size_t>(CoreSDL::kMaxEventsPerFrame));
  int frames = 1;
  while (keys.size() < static_cast<size_t>(kBacklog) && frames < 100) {
    sdl.PumpEvents();
    ++frames;
  }
  ASSERT_EQ(keys.size(), static_cast<size_t>(kBacklog));
  EXPECT_EQ(frames, (kBacklog + CoreSDL::kMaxEventsPerFrame - 1) / CoreSDL::kMaxEventsPerFrame);
  for (int i = 0; i < kBacklog; ++i) EXPECT_EQ(keys[static_cast<size_t>(i)], i);
  g_core = nullptr;
}

// Key events SDL made in the current turn: one per X key event it read.
int CountKeyEvents(void* turn, SDL_Event* event) {
  if (event->type == SDL_KEYDOWN || event->type == SDL_KEYUP) ++*static_cast<size_t*>(turn);
  return 1;
}

// Keys another client queued for the window while its loop was held (a real
// backlog on the X connection) reach SDL a bounded slice per turn, all of
// them and in order, and the window still answers selection requests,
// resizes and its close button while the backlog drains.
class InputBacklogTest : public CoreSDLTest {
 protected:
  void SetUp() override {
    g_core = &core;
    ASSERT_TRUE(sdl.Init());
    // The new window's own events first.
    for (int i = 0; i < 5; ++i) sdl.PumpEvents();
    sdl.hooks.key = [this](const SDL_KeyboardEvent& e) { keys.emplace_back(e.type, e.keysym.sym); };
    sdl.hooks.text = [this](const char* t) { text += t; };
    SDL_AddEventWatch(&CountKeyEvents, &turnKeys);
  }
  void TearDown() override {
    SDL_DelEventWatch(&CountKeyEvents, &turnKeys);
    CoreSDLTest::TearDown();
    g_core = nullptr;
  }

  // One frame's turn; notes how many key events SDL read in it.
  void Turn() {
    turnKeys = 0;
    sdl.PumpEvents();
    mostInATurn = std::max(mostInATurn, turnKeys);
    ++turns;
  }

  // Turns until the presses and releases of `letters` arrived or a hang guard ends it.
  void TurnUntilTyped(const std::string& letters) {
    const auto guard = Clock::now() + test_time::Scaled(std::chrono::seconds(300));
    while (keys.size() < 2 * letters.size() && Clock::now() < guard) Turn();
  }

  // The first letter of the typed text out of order or missing, or -1.
  long FirstWrongLetter(const std::string& letters) const {
    const auto wrong = std::mismatch(letters.begin(), letters.end(), text.begin(), text.end());
    if (wrong.first == letters.end() && wrong.second == text.end()) return -1;
    return wrong.first - letters.begin();
  }

  // The first key out of order or missing, or -1.
  long FirstWrongKey(const std::string& letters) const {
    for (size_t i = 0; i < letters.size(); ++i) {
      const auto sym = static_cast<SDL_Keycode>(letters[i]);
      if (2 * i + 1 >= keys.size()) return static_cast<long>(i);
      if (keys[2 * i] != std::make_pair(Uint32{SDL_KEYDOWN}, sym) ||
          keys[2 * i + 1] != std::make_pair(Uint32{SDL_KEYUP}, sym))
        return static_cast<long>(i);
    }
    return keys.size() == 2 * letters.size() ? -1 : static_cast<long>(letters.size());
  }

  Core core;
  std::vector<std::pair<Uint32, SDL_Keycode>> keys;
  std::string text;
  size_t turnKeys = 0;
  size_t mostInATurn = 0;
  int turns = 0;
};

TEST_F(InputBacklogTest, FortyThousandQueuedKeysReachSDLASliceATurnAllInOrder) {
  test::XKeySender sender(sdl.window);
  ASSERT_TRUE(sender.Ready());
  const std::string letters = sender.Type(40000);
  // The most input held back at once.
  size_t mostHeld = 0;
  const auto guard = Clock::now() + test_time::Scaled(std::chrono::seconds(300));
  while (keys.size() < 2 * letters.size() && Clock::now() < guard) {
    Turn();
    mostHeld = std::max(mostHeld, sdl.inputBacklog.Held());
  }
  EXPECT_EQ(FirstWrongLetter(letters), -1) << text.size() << " letters of " << letters.size();
  EXPECT_EQ(FirstWrongKey(letters), -1) << keys.size() << " key events";
  EXPECT_LE(mostInATurn, CoreSDL::kInputSlice);
  EXPECT_GE(static_cast<size_t>(turns), 2 * letters.size() / CoreSDL::kInputSlice);
  EXPECT_GT(mostHeld, CoreSDL::kInputSlice) << "the backlog was held back, not read in one turn";
}

// Keys typed while a backlog drains wait behind it.
TEST_F(InputBacklogTest, KeysTypedWhileABacklogDrainsComeAfterIt) {
  test::XKeySender sender(sdl.window);
  ASSERT_TRUE(sender.Ready());
  std::string letters = sender.Type(5000);
  for (int i = 0; i < 3; ++i) Turn();
  ASSERT_GT(sdl.inputBacklog.Held(), 0u);
  letters += sender.Type(7);
  Turn();
  letters += sender.Type(3000);
  TurnUntilTyped(letters);
  EXPECT_EQ(FirstWrongLetter(letters), -1) << text.size() << " letters of " << letters.size();
  EXPECT_EQ(FirstWrongKey(letters), -1) << keys.size() << " key events";
  EXPECT_LE(mostInATurn, CoreSDL::kInputSlice);
}

TEST_F(InputBacklogTest, ClipboardResizeAndCloseWorkWhileABacklogDrains) {
  SDL_SetClipboardText("held keys wait");
  test::XKeySender sender(sdl.window);
  ASSERT_TRUE(sender.Ready());
  const std::string letters = sender.Type(20000);
  for (int i = 0; i < 3; ++i) Turn();
  ASSERT_GT(sdl.inputBacklog.Held(), 0u);

  sender.AskClipboard();
  sender.Resize(320, 240);
  sender.Close();
  // How many keys were still held when each was seen.
  std::optional<std::string> pasted;
  std::optional<size_t> heldAtPaste, heldAtResize, heldAtClose;
  const auto guard = Clock::now() + test_time::Scaled(std::chrono::seconds(300));
  while ((!heldAtPaste || !heldAtResize || !heldAtClose) && Clock::now() < guard) {
    Turn();
    const size_t held = sdl.inputBacklog.Held();
    if (!heldAtPaste && (pasted = sender.ClipboardAnswer())) heldAtPaste = held;
    if (!heldAtResize && sdl.width == 320) heldAtResize = held;
    if (!heldAtClose && !core.running) heldAtClose = held;
  }
  EXPECT_EQ(pasted.value_or("(no answer)"), "held keys wait");
  EXPECT_GT(heldAtPaste.value_or(0), 0u) << "answered while keys were still held";
  EXPECT_EQ(sdl.height, 240);
  EXPECT_GT(heldAtResize.value_or(0), 0u) << "resized while keys were still held";
  EXPECT_FALSE(core.running);
  EXPECT_GT(heldAtClose.value_or(0), 0u) << "closed while keys were still held";

  // Nothing typed was lost to them.
  TurnUntilTyped(letters);
  EXPECT_EQ(FirstWrongLetter(letters), -1) << text.size() << " letters of " << letters.size();
  EXPECT_EQ(FirstWrongKey(letters), -1) << keys.size() << " key events";
}

}  // namespace

// A wake-up from another thread ends the loop's wait for events at once, and
// however many threads wake it, one wake-up waits in the queue.
TEST_F(CoreSDLTest, AWakeUpEndsTheWaitForEventsAndIsQueuedOnce) {
  Core core;
  g_core = &core;
  ASSERT_TRUE(sdl.Init());
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  std::thread waker([] {
    for (int i = 0; i < 50; ++i) CoreSDL::Wake();
  });
  waker.join();
  const uint64_t start = SDL_GetTicks64();
  CoreSDL::WaitForEvent(20000);
  EXPECT_LT(SDL_GetTicks64() - start, 10000u) << "the wait ended at the wake-up, not at its timeout";
  auto wakeUps = [] { return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_USEREVENT, SDL_USEREVENT); };
  EXPECT_EQ(wakeUps(), 1);
  EXPECT_GE(sdl.PumpEvents(), 1) << "the wake-up is handled as an event";
  EXPECT_EQ(wakeUps(), 0);
  // Taken: the next wake-up is queued again.
  CoreSDL::Wake();
  CoreSDL::Wake();
  EXPECT_EQ(wakeUps(), 1);
  sdl.PumpEvents();
  EXPECT_EQ(wakeUps(), 0);
  g_core = nullptr;
}
