// The system meters read from fixture copies of the kernel's files.
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/framework/windows/desktop_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

namespace {

// Points the meters at stat and meminfo files in a temporary directory, which do not exist until a
// test writes them. A test writes a sample, moves the scripted clock on, calls an update and reads
// the smoothed value. Both halves matter: an update too soon after a good sample keeps the old
// value. The frame rate test uses no file and replaces the desktop's frame time service instead.
class SystemMetersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d.ostrel.SetSystemMeterFiles((dir.path() / "stat").string(), (dir.path() / "meminfo").string());
  }
  void Stat(const std::string& text) { test::WriteFile(dir.path() / "stat", text); }
  void MemInfo(const std::string& text) { test::WriteFile(dir.path() / "meminfo", text); }

  test::TempDir dir;
  test::TestDesktop d;
};

}  // namespace

TEST_F(SystemMetersTest, PerCoreUsageIsSmoothedAndSampledAtMostEvery180Ms) {
  // The summary line "cpu" and the intr line are not cores, so two remain. The counters only ever
  // grow, so a first sample has nothing to compare with and usage starts at 0.
  Stat("cpu  10 0 10 100 0\ncpu0 100 0 0 100 0\ncpu1 50 0 0 50 10\nintr 5 6 7\n");
  d.ostrel.UpdateCpuUsage();
  EXPECT_EQ(d.ostrel.GetCpuCount(), 2u);
  EXPECT_EQ(d.ostrel.GetCpuUsage(0), 0.0f);
  EXPECT_EQ(d.ostrel.GetCpuUsage(1), 0.0f);

  // cpu0: total +200, idle +50 -> busy 0.75 -> 0.3375 from 0.
  Stat("cpu0 250 0 0 150 0\ncpu1 50 0 0 50 10\n");
  d.Advance(0.179);
  d.ostrel.UpdateCpuUsage();
  EXPECT_EQ(d.ostrel.GetCpuUsage(0), 0.0f) << "179 ms after a sample nothing is read";
  // Brings the time since the last sample to exactly 180 ms, which is enough.
  d.Advance(0.001);
  d.ostrel.UpdateCpuUsage();
  EXPECT_NEAR(d.ostrel.GetCpuUsage(0), 0.3375, 1e-6);
  EXPECT_EQ(d.ostrel.GetCpuUsage(1), 0.0f) << "no time passed on cpu1: its usage stays";
  // A core index past the end reads as 0.
  EXPECT_EQ(d.ostrel.GetCpuUsage(7), 0.0f);

  // Three numbers: skipped; four: idle is the 4th alone.
  Stat("cpu0 1 2 3\ncpu1 10 0 0 10\ncpu2 10 0 0 30\n");
  d.Advance(0.2);
  d.ostrel.UpdateCpuUsage();
  ASSERT_EQ(d.ostrel.Meters().CpuSamples().size(), 2u) << "the line with three numbers is not a CPU";
  // Samples are packed in file order: with cpu0 skipped, index 0 holds the cpu1 line and index 1
  // the cpu2 line, whose total is 10 + 30 = 40.
  EXPECT_EQ(d.ostrel.Meters().CpuSamples()[0].idle, 10u);
  EXPECT_EQ(d.ostrel.Meters().CpuSamples()[1].total, 40u);
}

TEST_F(SystemMetersTest, MemoryUsesAvailableOrItsEstimateAndIsSmoothed) {
  MemInfo("MemTotal: 1000 kB\nMemFree: 10 kB\nMemAvailable: 250 kB\n");
  d.ostrel.UpdateMemoryUsage();
  ASSERT_TRUE(d.ostrel.HasMemoryUsage());
  // 1 - 250 / 1000. MemAvailable wins over MemFree, which would give 0.99, and the first sample is
  // taken without smoothing.
  EXPECT_NEAR(d.ostrel.GetMemoryUsage(), 0.75, 1e-6);
  MemInfo("MemTotal: 1000 kB\nMemAvailable: 500 kB\n");
  d.Advance(0.299);
  d.ostrel.UpdateMemoryUsage();
  EXPECT_NEAR(d.ostrel.GetMemoryUsage(), 0.75, 1e-6);
  d.Advance(0.001);
  d.ostrel.UpdateMemoryUsage();
  // The new sample is 0.5 and the value moves 0.3 of the way there: 0.75 - 0.3 * 0.25 = 0.675.
  EXPECT_NEAR(d.ostrel.GetMemoryUsage(), 0.675, 1e-6);

  // A new desktop has no earlier sample, so neither the waiting time nor the smoothing affects the
  // result.
  test::TestDesktop fresh;
  fresh.ostrel.SetSystemMeterFiles(fresh.ostrel.Meters().procStatPath, (dir.path() / "meminfo").string());
  MemInfo(
      "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 300 kB\nSReclaimable: 50 kB\nShmem: 100 kB\n"
      "junk line\n");
  fresh.ostrel.UpdateMemoryUsage();
  // Without MemAvailable it is estimated as free, buffers, cached and reclaimable less shared: 100
  // + 50 + 300 + 50 - 100 = 400, so 600 of 1000 are in use.
  EXPECT_NEAR(fresh.ostrel.GetMemoryUsage(), 0.6, 1e-6);
}

TEST_F(SystemMetersTest, WithoutTheFilesTheMetersFallBackAndRetryAtOnce) {
  d.ostrel.UpdateCpuUsage();
  d.ostrel.UpdateMemoryUsage();
  const unsigned threads = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown, so at least one core is reported,
  // and at most 256.
  EXPECT_EQ(d.ostrel.GetCpuCount(), threads == 0 ? 1u : std::min(threads, 256u));
  EXPECT_EQ(d.ostrel.GetCpuUsage(0), 0.0f);
  EXPECT_FALSE(d.ostrel.HasMemoryUsage());
  EXPECT_EQ(d.ostrel.GetMemoryUsage(), 0.0f);
  // A total of 0 cannot be divided by, so the sample counts as failed.
  MemInfo("MemTotal: 0 kB\n");
  d.ostrel.UpdateMemoryUsage();
  EXPECT_FALSE(d.ostrel.HasMemoryUsage());
  MemInfo("MemTotal: 100 kB\nMemAvailable: 100 kB\n");
  d.ostrel.UpdateMemoryUsage();
  // All memory is available, so the usage itself is 0; only this flag tells that apart from having
  // no reading.
  EXPECT_TRUE(d.ostrel.HasMemoryUsage()) << "a failed sample does not hold the next one back";
}

TEST_F(SystemMetersTest, TheFrameRateChangesAtMostEvery200Ms) {
  double frame = 0.016;
  OstrelServices services = d.ostrel.Services();
  // Captured by reference, so assigning to frame changes what the next sample reads. The rest of
  // the services are kept from the copy.
  services.frameSeconds = [&frame] { return frame; };
  d.ostrel.Attach(services);
  EXPECT_DOUBLE_EQ(d.ostrel.SampleFps(), 62.5);
  frame = 0.032;
  d.Advance(0.199);
  EXPECT_DOUBLE_EQ(d.ostrel.SampleFps(), 62.5);
  d.Advance(0.001);
  EXPECT_DOUBLE_EQ(d.ostrel.SampleFps(), 31.25);
  frame = 0.0;
  d.Advance(0.2);
  // A frame time of 0 gives 0 instead of a division by zero.
  EXPECT_DOUBLE_EQ(d.ostrel.SampleFps(), 0.0);
}
