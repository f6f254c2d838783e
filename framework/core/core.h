#pragma once
// The one core object of the framework: it owns every service (SDL host,
// renderer, input objects, timers, job system, window manager, application),
// opens the logs, reports through Print and holds the loading-screen state.
//
// The services are created by Core::Init (in the shell library, which knows
// their types); this library only holds them, so their types are merely
// declared here and each one is deleted through the deleter it was created
// with (see MakeOwned).

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "framework/core/app_base.h"

// The service types are declared with AppContext.
class PacingClock;
class Timer;
namespace platform {
class HeapReserve;
}

// Deletes a T whose type may be incomplete where the owner is destroyed: the
// creator (which sees the whole type) supplies the function.
template <class T>
struct OwnedDeleter {
  void (*destroy)(T*) = nullptr;
  void operator()(T* object) const {
    if (destroy) destroy(object);
  }
};

template <class T>
using Owned = std::unique_ptr<T, OwnedDeleter<T>>;

// Creates a T owned through Owned<T>; call where T is a complete type.
template <class T, class... Args>
Owned<T> MakeOwned(Args&&... args) {
  return Owned<T>(new T(std::forward<Args>(args)...), OwnedDeleter<T>{[](T* object) { delete object; }});
}

// Takes over an object created elsewhere (for example by a factory).
template <class T>
Owned<T> AdoptOwned(T* object) {
  return Owned<T>(object, OwnedDeleter<T>{[](T* object_) { delete object_; }});
}

class Core {
 public:
  // Needs Paths initialised: opens the log in the logs folder and the info log.
  Core();
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // Start-up, frames and shutdown (defined with the services they drive).
  bool Init();
  void MainLoop();
  void Destroy();

  // printf-style report: to the log (level and category guessed from the text)
  // and, while it is open, to the info log with the seconds since construction.
  // Main thread only; other threads report through their own queues or Log.
  void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void PrintV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
  // An empty name gives "Ostrel"; the window title follows when a window exists.
  void SetName(const std::string& name);
  // The OS window's title shows this text until the next name or loading
  // title; the name stays.
  void SetWindowTitle(const std::string& title) {
    if (windowTitleHook) windowTitleHook(title);
  }
  const std::string& Name() const { return name_; }
  // Keeps Rate and CaptureRate within [1, 1000].
  void ClampRates();

  // Loading screen.
  void SetLoadingStatus(const std::string& text, double fraction);
  // Moves the shown progress one step toward the target and draws one loading
  // frame; nothing unless loading and a window exists (loadingFrameHook set).
  void DrawLoadingFrame();
  void EndLoading();
  bool IsLoadingDone() const;
  bool IsLoading() const { return loading_; }
  const std::string& LoadingStatus() const { return loadingStatus_; }
  double LoadingShown() const { return loadingShown_; }
  double LoadingTarget() const { return loadingTarget_; }
  // The shown progress as a whole percentage, 0..100.
  int LoadingPercent() const;
  // "Ostrel - <status or Loading> <percent>%", as the window shows while loading.
  std::string LoadingTitle() const;
  // Set by MainLoop on entry: from then on a status report no longer draws.
  void MarkMainLoopStarted() { mainLoopStarted_ = true; }
  bool MainLoopStarted() const { return mainLoopStarted_; }

  // Seconds since construction (stops the clock, which keeps running).
  double Seconds();
  bool InfoLogOpen() const { return infoLog_ != nullptr; }

  // The window side plugs in here once the SDL host has a window, and unplugs
  // before the window goes: the core's state stays free of SDL and OpenGL and
  // works headless. loadingFrameHook drains the SDL events and draws and
  // presents one loading frame; windowTitleHook sets the window's title.
  std::function<void()> loadingFrameHook;
  std::function<void(const std::string& title)> windowTitleHook;

  // Creates the application during Init; the program sets it to its CreateApp.
  AppFactory createApp = nullptr;
  // The main loop's clock and sleep; the system's when null (tests put a fake here).
  PacingClock* pacingClock = nullptr;
  // The heap's reserve the main loop touches a slice of in turns that draw
  // nothing; none when null (the program sets one).
  Owned<platform::HeapReserve> heapReserve;

  // Fields, in the order the core owns and releases them.
  bool running = false;
  bool infoLogOn = false;
  Owned<CoreSDL> sdl;
  std::unique_ptr<Timer> clock;
  float Rate = 75.0f;
  float CaptureRate = 75.0f;

 private:
  std::FILE* infoLog_ = nullptr;
  // Guards the info log's rotation (Print may come from any thread).
  std::mutex infoLogLock_;
  std::string infoLogPath_;
  uint64_t infoLogBytes_ = 0;

 public:
  Owned<Rend> rend;
  Owned<Keyboard> keyboard;
  Owned<Mouse> mouse;
  Owned<Joystick> joystick;
  // Frame statistics: drawing, the frame before its sleep, frame plus sleep,
  // the sleep, and the frame's start up to the end of the pointer work.
  std::unique_ptr<Timer> renderTimer;
  std::unique_ptr<Timer> frameTimer;
  std::unique_ptr<Timer> totalTimer;
  std::unique_ptr<Timer> sleepTimer;
  std::unique_ptr<Timer> updateTimer;
  Owned<JobSystem> jobs;
  Owned<Ostrel> ostrel;
  Owned<AppBase> app;

 private:
  bool loading_ = false;
  std::string name_ = "Ostrel";
  std::string loadingStatus_;
  double loadingShown_ = 0.0;
  double loadingTarget_ = 0.0;
  bool mainLoopStarted_ = false;
};

// The one core; set by main right after construction, null again at the very end.
extern Core* g_core;

// Reports through g_core->Print, or straight to the log when there is no core
// (tools and tests). Same thread rule as Core::Print.
void CorePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
