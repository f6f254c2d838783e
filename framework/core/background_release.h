#pragma once
// Frees large containers on a thread of their own: giving back the memory of
// a session of hundreds of thousands of users takes seconds, which must not
// hold a frame. Each release waits for the one before it (normally long
// done); the destructor waits for the last. A copy has nothing pending.

#include <memory>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

class BackgroundRelease {
 public:
  BackgroundRelease() = default;
  BackgroundRelease(const BackgroundRelease&) {}
  BackgroundRelease& operator=(const BackgroundRelease&) { return *this; }
  ~BackgroundRelease() { Wait(); }

  template <class T>
  void Release(T&& value) {
    Wait();
    auto held = std::make_unique<std::decay_t<T>>(std::forward<T>(value));
    try {
      pending_ = std::thread([held = std::move(held)]() mutable { held.reset(); });
    } catch (const std::system_error&) {
      // No thread to be had: freed here instead.
    }
  }
  void Wait() {
    if (pending_.joinable()) pending_.join();
  }

 private:
  std::thread pending_;
};
