#pragma once
// The real program's start-up, main loop and shutdown with an application of
// the benchmark's own (usually a MarvolundApp that measures from its Update).

#include <benchmark/benchmark.h>

#include <functional>

#include "app/startup.h"
#include "bench/support/home.h"
#include "framework/core/core.h"
#include "platform/heap_release.h"

namespace bench {

// Runs the program until the application clears the running flag, with
// `afterInit` after start-up and `afterLoop` before shutdown (the application
// still exists). False (and the benchmark skipped) when start-up fails.
inline bool RunProgram(benchmark::State& state, AppFactory createApp, const std::function<void()>& afterInit = {},
                       const std::function<void()>& afterLoop = {}) {
  // The heap as the program sets it at start.
  platform::SetHeapReturnPolicy();
  PrepareHome();
  const char* argv[] = {"marvolund", nullptr};
  SetUpFolders(1, argv);
  g_core = new Core();
  g_core->createApp = createApp;
  g_core->heapReserve = MakeOwned<platform::HeapReserve>();
  if (!g_core->Init()) {
    state.SkipWithError("start-up failed (is there a display?)");
    delete g_core;
    g_core = nullptr;
    return false;
  }
  if (afterInit) afterInit();
  g_core->MainLoop();
  if (afterLoop) afterLoop();
  g_core->Destroy();
  delete g_core;
  g_core = nullptr;
  return true;
}

}  // namespace bench
