#pragma once
// xdotool run for a benchmark of the real program: on another thread, so
// its start and its wait cost the main thread nothing.

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace bench {

inline std::future<int> Xdo(std::vector<std::string> args) {
  args.insert(args.begin(), "/usr/bin/xdotool");
  return std::async(std::launch::async, [args] { return test::RunProgram(args); });
}

template <typename T>
bool Ready(std::future<T>& f) {
  return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace bench
