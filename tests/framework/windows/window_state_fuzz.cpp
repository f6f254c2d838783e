// Arbitrary bytes as window-state.json over three open windows: loading must
// apply it or refuse it with a reason, and every window it applies keeps a
// finite place on the screen.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/core/paths.h"
#include "framework/windows/ostrel.h"
#include "tests/framework/windows/desktop_fixture.h"
#include "tests/support/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = [] {
    const std::string root = test::FuzzScratch().string();
    Paths::SetBaseDirs(root, root + "/assets", root + "/local");
    const char* argv[] = {"marvolund"};
    Paths::Init(1, argv);
    return root + "/window-state.json";
  }();
  test::WriteFuzzInput(file, data, size);

  test::TestDesktop desktop;
  desktop.AddWindow(1, -0.8, 0.7, -0.1, 0.1);
  desktop.AddWindow(5, 0.1, 0.5, 0.6, -0.3);
  desktop.AddWindow(7, -0.3, 0.0, 0.3, -0.6);
  if (!desktop.ostrel.LoadWindowState(file) && desktop.ostrel.WindowState().LastError().empty()) std::abort();
  for (const int id : {1, 5, 7}) {
    const GLWindow* w = desktop.ostrel.FindWindow(id);
    if (!w) std::abort();
    for (const double v : {w->x1, w->y1, w->x2, w->y2})
      if (!std::isfinite(v)) std::abort();
  }
  return 0;
}
