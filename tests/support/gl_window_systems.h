#pragma once
// The kinds of OpenGL context SDL gives on the test display, for the tests
// that run on each: GLX, EGL on X11 (SDL_VIDEO_X11_FORCE_EGL) and SDL's
// offscreen driver (EGL). A case's variable is set for a test's life, before
// its window is made, and the other case's is unset.

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "platform/gl_present.h"
#include "tests/support/scoped_env.h"

namespace test {

struct GlWindowSystemCase {
  const char* name;
  const char* variable;  // set for the case, or null
  const char* value;
  platform::GlWindowSystem want;
  // A context sharing the window's can be current on another thread: not on
  // SDL's offscreen driver, which makes one current only with the window's
  // surface, itself current on the window's thread.
  bool threadContext;
};
inline void PrintTo(const GlWindowSystemCase& c, std::ostream* out) { *out << c.name; }

inline const GlWindowSystemCase kGlx{"Glx", nullptr, nullptr, platform::GlWindowSystem::Glx, true};
inline const GlWindowSystemCase kEglOnX11{"EglOnX11", "SDL_VIDEO_X11_FORCE_EGL", "1", platform::GlWindowSystem::Egl,
                                          true};
inline const GlWindowSystemCase kOffscreen{"Offscreen", "SDL_VIDEODRIVER", "offscreen", platform::GlWindowSystem::Egl,
                                           false};

// For INSTANTIATE_TEST_SUITE_P: every case, and those with a thread's
// context, named.
inline auto AllGlWindowSystems() { return ::testing::Values(kGlx, kEglOnX11, kOffscreen); }
inline auto GlWindowSystemsWithThreadContexts() { return ::testing::Values(kGlx, kEglOnX11); }
inline std::string GlWindowSystemName(const ::testing::TestParamInfo<GlWindowSystemCase>& info) {
  return info.param.name;
}

// The case's variable set (the other unset) while it lives.
class ScopedGlWindowSystem {
 public:
  explicit ScopedGlWindowSystem(const GlWindowSystemCase& c) {
    env_.Unset("SDL_VIDEO_X11_FORCE_EGL").Unset("SDL_VIDEODRIVER");
    if (c.variable) env_.Set(c.variable, c.value);
  }

 private:
  ScopedEnv env_;
};

}  // namespace test
