// Key, text and pointer routing through fake windows and widgets, headless.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/core_sdl.h"
#include "framework/core/input_devices.h"
#include "tests/support/headless_core.h"
#include "tests/support/log_lines.h"
#include "tests/support/sdl_events.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_app.h"

namespace {

// Feeds hand-built SDL events to the keyboard and mouse handlers and checks who receives them, in
// which order and with which values. Fake windows and widgets write each call to one shared trace,
// which the fixture owns and this pointer reaches, while the test application records the keys
// that get as far as it. The fakes' flags decide who takes an event, so a test sets them, sends an
// event and compares the trace.
std::vector<std::string>* g_trace = nullptr;

void Note(const std::string& what) {
  if (g_trace) g_trace->push_back(what);
}

class FakeWidget : public GLChildWindow {
 public:
  // Asked in a first pass, before the windows see the key. Answering true only brings the key to
  // this widget early; takesKey still decides whether the routing ends there.
  bool WantsKeyFirst(int, bool, bool, bool) override {
    Note("wants " + label);
    return wantsFirst;
  }
  bool EventKeyPressedIfEnabled(int key, bool, bool, bool) override {
    Note("key " + label);
    // Holds the latest code only: a widget that asks for the key first and then refuses it is
    // offered the key again, and the second call overwrites the first.
    lastKey = key;
    return takesKey;
  }
  bool EventTextInputIfEnabled(char c) override {
    // Where char is signed, byte 0xC3 would be noted as -61; the cast makes it 195 on every
    // platform.
    Note("text " + label + " " + std::to_string(static_cast<unsigned char>(c)));
    return takesText;
  }
  std::string label;
  bool wantsFirst = false;
  bool takesKey = false;
  bool takesText = false;
  int lastKey = 0;
};

class FakeWindow : public GLWindow {
 public:
  explicit FakeWindow(int windowId) : GLWindow(windowId) {}
  bool EventKeyPressed(int key, bool, bool, bool) override {
    Note("window " + std::to_string(id));
    lastKey = key;
    return takesKey;
  }
  FakeWidget* Add(int childId, const std::string& label) {
    FakeWidget* widget = AddChild<FakeWidget>(childId);
    widget->label = label;
    return widget;
  }
  bool takesKey = false;
  int lastKey = 0;
};

SDL_Event KeyDown(SDL_Keycode sym, Uint16 mod = KMOD_NONE, bool repeat = false,
                  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
  SDL_Event event{};
  event.key = test::KeyEvent(SDL_KEYDOWN, sym, mod, repeat);
  // Set after the key event is assigned, since that assignment replaces the whole struct, scan
  // code included.
  event.key.keysym.scancode = scancode;
  return event;
}

class RoutingTest : public ::testing::Test {
 protected:
  // Builds three windows in z-order 1, 2, 3: the first focused, the second merely active, the
  // third inactive. Widget 3a is there to show up in a trace if an inactive window is ever offered
  // input. The core adopts the application, so app_ is only a way to look at it.
  RoutingTest() : headless_(dir_.path()) {
    g_trace = &trace_;
    app_ = new test::TestApp();
    core().app = AdoptOwned<AppBase>(app_);
    core().keyboard = MakeOwned<Keyboard>();
    core().mouse = MakeOwned<Mouse>();
    headless_.AttachServices();
    Ostrel& ostrel = headless_.ostrel();
    focused_ = ostrel.CreateWindow<FakeWindow>(1, 1);
    other_ = ostrel.CreateWindow<FakeWindow>(2, 2);
    inactive_ = ostrel.CreateWindow<FakeWindow>(3, 3);
    focused_->focused = true;
    inactive_->active = false;
    ostrel.zOrder = {1, 2, 3};
    focusedA_ = focused_->Add(1, "1a");
    focusedB_ = focused_->Add(2, "1b");
    otherA_ = other_->Add(1, "2a");
    inactive_->Add(1, "3a");
  }
  // Members are destroyed in reverse order, so trace_ goes before headless_; clearing the pointer
  // first keeps a late note from writing to a dead vector.
  ~RoutingTest() override { g_trace = nullptr; }
  Core& core() { return headless_.core(); }
  void Press(const SDL_Event& event) { core().keyboard->HandleKeyEvent(event); }

  // Must stay above headless_, which is constructed from this folder's path.
  test::TempDir dir_;
  test::HeadlessCore headless_;
  std::vector<std::string> trace_;
  test::TestApp* app_ = nullptr;
  FakeWindow* focused_ = nullptr;
  FakeWindow* other_ = nullptr;
  FakeWindow* inactive_ = nullptr;
  FakeWidget* focusedA_ = nullptr;
  FakeWidget* focusedB_ = nullptr;
  FakeWidget* otherA_ = nullptr;
};

}  // namespace

TEST_F(RoutingTest, AKeyNobodyTakesVisitsEveryReceiverInOrderAndIsReported) {
  test::LogLines log;
  Press(KeyDown(SDLK_q));
  // Only the focused window's widgets are asked in the first pass. After that each active window
  // gets the key before its own widgets do, and window 3 does not appear.
  const std::vector<std::string> expected = {"wants 1a", "wants 1b", "window 1", "key 1a",
                                             "key 1b",   "window 2", "key 2a"};
  EXPECT_EQ(trace_, expected);
  ASSERT_EQ(app_->keys.size(), 1u);
  EXPECT_EQ(app_->keys[0].key, SDLK_q);
  EXPECT_TRUE(log.Has("Key Input: KeySym = '113'"));
}

TEST_F(RoutingTest, TheFirstReceiverThatTakesTheKeyEndsTheRouting) {
  const struct {
    const char* taker;
    std::vector<std::string> trace;
    bool appAsked;
  } cases[] = {
      {"first pass 1b", {"wants 1a", "wants 1b", "key 1b"}, false},
      {"window 1", {"wants 1a", "wants 1b", "window 1"}, false},
      {"widget 1a", {"wants 1a", "wants 1b", "window 1", "key 1a"}, false},
      {"widget 2a", {"wants 1a", "wants 1b", "window 1", "key 1a", "key 1b", "window 2", "key 2a"}, false},
      {"application", {"wants 1a", "wants 1b", "window 1", "key 1a", "key 1b", "window 2", "key 2a"}, true},
  };
  // All cases share one fixture, so every flag is assigned anew and both records are cleared on
  // each turn; otherwise an earlier taker would still end the routing.
  for (const auto& c : cases) {
    const std::string taker = c.taker;
    focusedB_->wantsFirst = taker == "first pass 1b";
    focusedB_->takesKey = taker == "first pass 1b";
    focused_->takesKey = taker == "window 1";
    focusedA_->takesKey = taker == "widget 1a";
    otherA_->takesKey = taker == "widget 2a";
    app_->onKeyResult = taker == "application";
    trace_.clear();
    app_->keys.clear();
    test::LogLines log;
    Press(KeyDown(SDLK_w));
    EXPECT_EQ(trace_, c.trace) << c.taker;
    EXPECT_EQ(app_->keys.size(), c.appAsked ? 1u : 0u) << c.taker;
    EXPECT_FALSE(log.Has("Key Input: KeySym")) << c.taker;
  }
}

TEST_F(RoutingTest, HeldCtrlClipboardKeysActOnceOtherRepeatsArrive) {
  // Either Ctrl key counts: a repeated paste or cut is dropped before any receiver is asked, so
  // even the trace stays empty.
  Press(KeyDown(SDLK_v, KMOD_LCTRL, true));
  Press(KeyDown(SDLK_x, KMOD_RCTRL, true));
  EXPECT_TRUE(trace_.empty());
  EXPECT_TRUE(app_->keys.empty());
  Press(KeyDown(SDLK_v, KMOD_LCTRL, false));
  Press(KeyDown(SDLK_z, KMOD_LCTRL, true));
  Press(KeyDown(SDLK_e, KMOD_NONE, true));
  // The three are the first press of Ctrl+V, the repeated Ctrl+Z and the repeated plain E.
  ASSERT_EQ(app_->keys.size(), 3u);
  EXPECT_FALSE(app_->keys[0].repeat);
  EXPECT_TRUE(app_->keys[1].repeat);
  EXPECT_TRUE(app_->keys[1].ctrl);
  EXPECT_TRUE(app_->keys[2].repeat) << "a held letter reaches the application with repeat set";
}

TEST_F(RoutingTest, MediaKeysReachWidgetsAndApplicationByTheirScanCode) {
  focusedA_->wantsFirst = true;
  Press(KeyDown(SDLK_F13, KMOD_LSHIFT | KMOD_LALT, false, SDL_SCANCODE_VOLUMEUP));
  // SDL builds this code by setting bit 30 on the scan code: 128 for volume up becomes 1073741952,
  // which differs from SDLK_F13.
  const int routed = SDL_SCANCODE_TO_KEYCODE(SDL_SCANCODE_VOLUMEUP);
  EXPECT_EQ(focusedA_->lastKey, SDLK_F13) << "the window pass gets the layout's code";
  EXPECT_EQ(focused_->lastKey, SDLK_F13);
  ASSERT_EQ(app_->keys.size(), 1u);
  EXPECT_EQ(app_->keys[0].key, routed);
  EXPECT_TRUE(app_->keys[0].shift);
  EXPECT_TRUE(app_->keys[0].alt);
  EXPECT_FALSE(app_->keys[0].ctrl);
  // The first pass asked with the routed code; the widget refused and the windows followed.
  EXPECT_EQ(trace_.front(), "wants 1a");
}

TEST_F(RoutingTest, KeyUpsAndOtherEventsReachNoReceiver) {
  SDL_Event up{};
  up.key = test::KeyEvent(SDL_KEYUP, SDLK_q);
  Press(up);
  EXPECT_TRUE(trace_.empty());
  EXPECT_TRUE(app_->keys.empty());
}

TEST_F(RoutingTest, TextIsOfferedByteByByteFocusedWindowFirst) {
  otherA_->takesText = true;
  test::LogLines log;
  core().keyboard->HandleTextInput("\xC3\xA9");  // é: two bytes
  // The first byte passes through all the receivers before the second starts. Window 2's widget
  // takes both, yet the focused widgets are still asked first each time.
  const std::vector<std::string> expected = {"text 1a 195", "text 1b 195", "text 2a 195",
                                             "text 1a 169", "text 1b 169", "text 2a 169"};
  EXPECT_EQ(trace_, expected);
  // A character is logged only when nobody takes it, as the refused 'k' below shows.
  EXPECT_FALSE(log.Has("Key Input: '"));
  otherA_->takesText = false;
  core().keyboard->HandleTextInput("k");
  EXPECT_TRUE(log.Has("Key Input: 'k'"));
}

TEST_F(RoutingTest, PointerPositionsAndTheWheelPulse) {
  // The host is never initialised: the test needs only its size, to turn pixels into desktop
  // coordinates. The services are attached again now that it exists.
  core().sdl = MakeOwned<CoreSDL>();
  core().sdl->width = 1600;
  core().sdl->height = 900;
  headless_.AttachServices();
  // The press lands on the bare desktop: a press that a widget takes arms no drag.
  for (GLWindow* w :
       {static_cast<GLWindow*>(focused_), static_cast<GLWindow*>(other_), static_cast<GLWindow*>(inactive_)}) {
    w->x1 = 0.6;
    w->x2 = 0.9;
  }
  Mouse& mouse = *core().mouse;
  // Pixel (800, 450) is the middle of 1600x900, hence position (0, 0), left of the windows that
  // now start at x = 0.6.
  mouse.HandleEvent(test::ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 800, 450));
  EXPECT_DOUBLE_EQ(mouse.posX, 0.0);
  EXPECT_DOUBLE_EQ(mouse.posY, 0.0);
  EXPECT_TRUE(mouse.buttons[0]);
  EXPECT_TRUE(mouse.prevButtons[0]) << "the dispatch keeps the history";
  EXPECT_TRUE(headless_.ostrel().Pointer().buttonHeld);

  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.x = 0;
  move.motion.y = 0;
  headless_.ostrel().SetPan(0.25, headless_.ostrel().View().panY);
  mouse.HandleEvent(move);
  // The left edge is -1, and -1 - 0.25 = -1.25. Pixel row 0 is the top edge, +1.
  EXPECT_DOUBLE_EQ(mouse.posX, -1.25) << "the pan is subtracted";
  EXPECT_DOUBLE_EQ(mouse.posY, 1.0);
  EXPECT_DOUBLE_EQ(mouse.dragX, -1.25) << "a held press follows the pointer";
  // The press point stays where the button went down; only the drag point moves.
  EXPECT_DOUBLE_EQ(mouse.pressX, 0.0);

  mouse.debug = true;
  test::LogLines log;
  // One wheel event acts as a press and a release of button 3, so nothing is left held afterwards.
  mouse.HandleEvent(test::WheelEvent(1));
  EXPECT_FALSE(mouse.buttons[3]);
  EXPECT_FALSE(mouse.prevButtons[3]) << "the second pass saw the button released";
  int stateLines = 0;
  // Searching backwards from position 0 can match only at the start, so this counts the messages
  // with that prefix. The pulse's two passes log a single state line.
  for (const std::string& m : log.Messages()) stateLines += m.rfind("<Mouse> X:", 0) == 0;
  EXPECT_EQ(stateLines, 1);
}
