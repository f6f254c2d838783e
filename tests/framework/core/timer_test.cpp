/*
 * Checks a stopwatch against real sleeps using lower bounds only, since a sleep may overrun but
 * does not return early. Elapsed values are then added, copied and set without waiting, and the
 * benchmark is judged by its call count and the text it prints to stdout.
 */
#include "framework/core/timer.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

TEST(Timer, StopReadsAStillRunningClock) {
  Timer t;
  EXPECT_EQ(t.Elapsed(), 0.0);
  t.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  t.Stop();
  const double first = t.Elapsed();
  EXPECT_GE(first, 0.005);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  t.Stop();
  EXPECT_GE(t.Elapsed(), first + 0.005) << "the second Stop counts from the same start";
}

TEST(Timer, ElapsedArithmetic) {
  Timer a(1.5);
  Timer b(0.25);
  a.AddElapsed(b);
  EXPECT_DOUBLE_EQ(a.Elapsed(), 1.75);
  b.CopyElapsed(a);
  EXPECT_DOUBLE_EQ(b.Elapsed(), 1.75);
  b.Start();
  EXPECT_DOUBLE_EQ(b.Elapsed(), 1.75) << "Start leaves the elapsed value";
  b.SetElapsed(0.0);
  EXPECT_EQ(b.Elapsed(), 0.0);
}

TEST(Timer, BenchmarkCallsTenThousandTimesAndPrints) {
  Timer t;
  int calls = 0;
  testing::internal::CaptureStdout();
  t.Benchmark([&] { ++calls; });
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(calls, 10000);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(out.rfind("iterations: 10000\t seconds: ", 0), 0u) << out;
  EXPECT_NE(out.find("  seconds/function call: "), std::string::npos) << out;
  EXPECT_GE(t.Elapsed(), 0.0);
}
