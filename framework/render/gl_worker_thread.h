#pragma once
// A thread of its own with an OpenGL context sharing the window's objects,
// current on it for the thread's whole life: work that would hold the main
// thread (big uploads, drawing a heavy picture, the driver's first compile
// of what it draws) runs there, task after task, in the order posted. A task
// hands its results over with a fence; it learns whether the context is
// current, and runs either way, so that whoever waits for it is answered.
// Made and destroyed on the main thread, with the window's context current.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "framework/render/gl_shared_context.h"

class GLWorkerThread {
 public:
  using Task = std::function<void(bool current)>;

  // Shares with the context current here; null (with the reason in
  // `error`) when the driver gives no shared context.
  static std::unique_ptr<GLWorkerThread> Start(std::string* error = nullptr);
  // Runs what is still posted, then ends the thread and frees its context.
  ~GLWorkerThread();
  GLWorkerThread(const GLWorkerThread&) = delete;
  GLWorkerThread& operator=(const GLWorkerThread&) = delete;

  void Post(Task task);

 private:
  explicit GLWorkerThread(std::unique_ptr<GLSharedContext> context);
  void Run();

  std::unique_ptr<GLSharedContext> context_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};
