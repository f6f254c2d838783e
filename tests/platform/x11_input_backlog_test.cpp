// Input held back on the X connection while another thread makes a GL
// context current on the same display, as the map preview does while it
// installs a map: that thread's Xlib calls read keys from the connection and
// convert them there. Under ThreadSanitizer (the "threaded" pass) any touch
// of the held keys outside the display lock is a reported race; here, too,
// every key still arrives, in order.
#include "platform/x11_input_backlog.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_time.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "tests/support/x_key_sender.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(X11InputBacklog, KeysArriveInOrderWhileAnotherThreadReadsTheConnection) {
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("backlog", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 200, 150,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  SDL_GLContext own = SDL_GL_CreateContext(window);
  ASSERT_NE(own, nullptr) << SDL_GetError();
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
  SDL_GLContext other = SDL_GL_CreateContext(window);
  ASSERT_NE(other, nullptr) << SDL_GetError();
  ASSERT_EQ(SDL_GL_MakeCurrent(window, own), 0) << SDL_GetError();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11);
  Display* display = info.info.x11.display;
  // The window's own events first.
  for (int i = 0; i < 5; ++i) SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

  constexpr size_t kSlice = 16;
  platform::X11InputBacklog backlog;
  ASSERT_TRUE(backlog.Attach(window, kSlice));

  // The other thread: a context current there, released, and a round trip
  // on the display, over and over.
  std::atomic<bool> stop{false};
  std::atomic<int> rounds{0};
  std::thread reader([&] {
    while (!stop) {
      if (SDL_GL_MakeCurrent(window, other) != 0) break;
      XSync(display, False);
      SDL_GL_MakeCurrent(window, nullptr);
      ++rounds;
    }
  });

  test::XKeySender sender(window);
  ASSERT_TRUE(sender.Ready());
  std::string letters;
  std::vector<SDL_Keycode> keys;  // presses and releases as SDL read them
  size_t mostHeld = 0;
  const auto guard = Clock::now() + test_time::Scaled(std::chrono::seconds(300));
  // Keys sent in bursts while frames run: the backlog fills and drains as
  // the other thread reads.
  while ((keys.size() < 2 * letters.size() || letters.size() < 3000 || rounds < 200) && Clock::now() < guard) {
    if (letters.size() < 3000) letters += sender.Type(100);
    backlog.HandBack();
    SDL_PumpEvents();
    SDL_Event events[256];
    const int count = SDL_PeepEvents(events, 256, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < count; ++i)
      if (events[i].type == SDL_KEYDOWN || events[i].type == SDL_KEYUP) keys.push_back(events[i].key.keysym.sym);
    mostHeld = std::max(mostHeld, backlog.Held());
  }
  stop = true;
  reader.join();

  EXPECT_GE(rounds, 200);
  EXPECT_GT(mostHeld, kSlice) << "the keys were held back";
  ASSERT_EQ(keys.size(), 2 * letters.size());
  for (size_t i = 0; i < letters.size(); ++i) {
    ASSERT_EQ(keys[2 * i], static_cast<SDL_Keycode>(letters[i])) << "key " << i;
    ASSERT_EQ(keys[2 * i + 1], static_cast<SDL_Keycode>(letters[i])) << "key " << i;
  }
  backlog.Detach();
  SDL_GL_DeleteContext(other);
  SDL_GL_DeleteContext(own);
  SDL_DestroyWindow(window);
  SDL_Quit();
}

}  // namespace
