#pragma once
// The system meters of the top panel: CPU load per core from the kernel's
// /proc/stat and memory use from /proc/meminfo, smoothed between samples;
// and the frame rate the panel shows.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One CPU: its counters at the last sample.
struct CpuCoreSample {
  uint64_t total = 0;
  uint64_t idle = 0;   // idle plus iowait
  float usage = 0.0f;  // smoothed busy fraction
};

class SystemMeters {
 public:
  // The kernel's files (settable for tests).
  std::string procStatPath = "/proc/stat";
  std::string procMemInfoPath = "/proc/meminfo";

  // Samples when due (CPU every 180 ms, memory every 300 ms).
  void UpdateCpu(uint64_t nowMs);
  void UpdateMemory(uint64_t nowMs);
  // The sampled CPUs, else the hardware's thread count (1..256).
  unsigned CpuCount() const;
  float CpuUsage(unsigned index) const;
  bool HasMemoryUsage() const { return memoryUsageValid_; }
  float MemoryUsage() const;
  const std::vector<CpuCoreSample>& CpuSamples() const { return cpuSamples_; }
  // 1 / the seconds of the last frame, sampled at most every 200 ms.
  double SampleFps(uint64_t nowMs, const std::function<double()>& frameSeconds);

 private:
  std::vector<CpuCoreSample> cpuSamples_;
  uint64_t lastCpuSampleMs_ = 0;  // 0: never
  float memoryUsage_ = 0.0f;
  uint64_t lastMemorySampleMs_ = 0;
  bool memoryUsageValid_ = false;
  uint64_t fpsSampleMs_ = 0;
  bool fpsSampleValid_ = false;
  double fpsSample_ = 0.0;
};
