#pragma once
// A second OpenGL context sharing its objects with the window's, for work
// that must not hold the main thread: another thread makes it current,
// creates or fills objects, and hands them over with a fence. Made and
// destroyed on the main thread; current on at most one thread at a time.
// It draws only into framebuffers of its own: on EGL it is current with no
// surface, since the window's surface may be current in one thread only.

#include <memory>
#include <string>

struct SDL_Window;

class GLSharedContext {
 public:
  // Shares with the context current on the calling thread, which stays
  // current; null (with the reason in `error`) when there is none or the
  // driver refuses.
  static std::unique_ptr<GLSharedContext> CreateForCurrent(std::string* error = nullptr);
  ~GLSharedContext();
  GLSharedContext(const GLSharedContext&) = delete;
  GLSharedContext& operator=(const GLSharedContext&) = delete;

  // On the thread that uses it: current there (false, with the reason in
  // `error`, when the driver refuses), then released.
  bool MakeCurrent(std::string* error = nullptr);
  void Release();

 private:
  GLSharedContext(SDL_Window* window, void* context, bool surfaceless)
      : window_(window), context_(context), surfaceless_(surfaceless) {}
  SDL_Window* window_;
  void* context_;
  // Made current with no surface (an EGL context).
  bool surfaceless_;
};
