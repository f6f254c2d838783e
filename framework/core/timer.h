#pragma once
// A stopwatch on the monotonic clock, in seconds.

#include <cstdint>
#include <functional>

class Timer {
 public:
  Timer() = default;
  explicit Timer(double elapsed) : elapsed_(elapsed) {}

  // Records the start; the elapsed value stays until the next Stop.
  void Start();
  // Records the stop and sets elapsed = stop - start. The start is kept, so a
  // second Stop reads a clock that is still running.
  void Stop();
  void CopyElapsed(const Timer& other) { elapsed_ = other.elapsed_; }
  void AddElapsed(const Timer& other) { elapsed_ += other.elapsed_; }
  // Times 10000 calls of `function` and prints the result to standard output.
  void Benchmark(const std::function<void()>& function);

  double Elapsed() const { return elapsed_; }
  void SetElapsed(double seconds) { elapsed_ = seconds; }

 private:
  struct Stamp {
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
  };
  static Stamp Now();

  double elapsed_ = 0.0;
  Stamp start_;
  Stamp stop_;
};
