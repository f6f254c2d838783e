/*
 * Queues tasks under a mutex and runs them one by one on a thread with its own shared OpenGL
 * context; the destructor raises stopping_, lets the queue drain and joins.
 */
#include "framework/render/gl_worker_thread.h"

#include <utility>

std::unique_ptr<GLWorkerThread> GLWorkerThread::Start(std::string* error) {
  std::unique_ptr<GLSharedContext> context = GLSharedContext::CreateForCurrent(error);
  if (!context) return nullptr;
  return std::unique_ptr<GLWorkerThread>(new GLWorkerThread(std::move(context)));
}

GLWorkerThread::GLWorkerThread(std::unique_ptr<GLSharedContext> context) : context_(std::move(context)) {
  thread_ = std::thread([this] { Run(); });
}

GLWorkerThread::~GLWorkerThread() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  // Deleted here, where it was made, once no thread has it current.
  context_.reset();
}

void GLWorkerThread::Post(Task task) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void GLWorkerThread::Run() {
  const bool current = context_->MakeCurrent();
  for (;;) {
    Task task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      // Tests the queue and not stopping_: three tasks still waiting at shutdown all run before
      // the loop ends.
      if (tasks_.empty()) break;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs with the mutex free, so a task can itself Post more work without deadlock.
    task(current);
  }
  if (current) context_->Release();
}
