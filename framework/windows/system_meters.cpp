// The system meters: the kernel's CPU and memory counters, and the frame rate.
#include "framework/windows/system_meters.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

// Busy shares come from the difference between two readings of the counters, so cores show 0 until
// a second sample. A failed or unusable read returns before the time is stored, which makes the
// next call try again instead of waiting 180 ms. If now is behind the last sample, the unsigned
// difference normally wraps to a huge value and a sample is taken.
void SystemMeters::UpdateCpu(uint64_t now) {
  if (lastCpuSampleMs_ != 0 && now - lastCpuSampleMs_ < 180) return;
  std::ifstream in(procStatPath);
  if (!in) return;
  std::vector<CpuCoreSample> fresh;
  for (std::string line; std::getline(in, line);) {
    // The total line has a space after "cpu" and fails the digit test; "cpu0", "cpu1" and so on
    // pass.
    if (line.size() < 4 || line.compare(0, 3, "cpu") != 0 || !std::isdigit(static_cast<unsigned char>(line[3])))
      continue;
    std::istringstream fields(line);
    std::string label;
    if (!(fields >> label) || label.size() <= 3) continue;
    std::vector<uint64_t> numbers;
    for (uint64_t n = 0; fields >> n;) numbers.push_back(n);
    if (numbers.size() < 4) continue;
    CpuCoreSample sample;
    for (const uint64_t n : numbers) sample.total += n;
    // The fourth number is the idle time and the fifth, where present, iowait; both count as not
    // busy.
    sample.idle = numbers[3] + (numbers.size() > 4 ? numbers[4] : 0);
    fresh.push_back(sample);
  }
  if (fresh.empty()) return;
  // Old and new counters are paired by position. When the number of cores changes the pairs no
  // longer match, so the list is replaced and usage starts again from 0.
  if (fresh.size() == cpuSamples_.size()) {
    for (size_t i = 0; i < fresh.size(); ++i) {
      CpuCoreSample& stored = cpuSamples_[i];
      const uint64_t t0 = stored.total, i0 = stored.idle;
      stored.total = fresh[i].total;
      stored.idle = fresh[i].idle;
      if (stored.total > t0) {
        // The idle sum can step backwards, and an unsigned difference would then wrap; such a step
        // counts as no idle time.
        const uint64_t idle = stored.idle < i0 ? 0 : stored.idle - i0;
        const double busy =
            std::clamp(1.0 - static_cast<double>(idle) / static_cast<double>(stored.total - t0), 0.0, 1.0);
        // With usage 0.4, a total up by 100 and idle up by 20, busy is 0.8 and the new usage 0.4 *
        // 0.55 + 0.8 * 0.45 = 0.58.
        stored.usage = static_cast<float>(stored.usage * 0.55 + busy * 0.45);
      }
    }
  } else {
    cpuSamples_ = fresh;
  }
  lastCpuSampleMs_ = now;
}

void SystemMeters::UpdateMemory(uint64_t now) {
  if (lastMemorySampleMs_ != 0 && now - lastMemorySampleMs_ < 300) return;
  std::ifstream in(procMemInfoPath);
  if (!in) return;
  std::map<std::string, uint64_t> values;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string key;
    uint64_t number = 0;
    // The key keeps its colon, as in "MemTotal:", so the lookups below need it too. A unit after
    // the number is ignored.
    if (!(fields >> key >> number)) continue;
    values[key] = number;
  }
  auto value = [&values](const char* key) {
    const auto it = values.find(key);
    return it == values.end() ? uint64_t{0} : it->second;
  };
  const uint64_t total = value("MemTotal:");
  if (total == 0) return;
  uint64_t available = 0;
  // Tests for the key and not for a value above 0, so a reported 0 is used as it stands.
  if (values.count("MemAvailable:")) {
    available = value("MemAvailable:");
  } else {
    // An estimate for kernels without MemAvailable: free 200, buffers 50, cached 300 and
    // reclaimable 50 give 600, less 100 of shared memory is 500. The comparison with s keeps the
    // subtraction from wrapping.
    uint64_t s = value("MemFree:") + value("Buffers:") + value("Cached:") + value("SReclaimable:");
    const uint64_t shmem = value("Shmem:");
    if (shmem < s) s -= shmem;
    available = std::min(total, s);
  }
  const double used = std::clamp(1.0 - static_cast<double>(available) / static_cast<double>(total), 0.0, 1.0);
  // The first reading is taken whole, so the meter does not climb from 0. Later ones are blended:
  // 0.50 followed by 0.60 gives 0.53.
  if (memoryUsageValid_) {
    memoryUsage_ = static_cast<float>(memoryUsage_ * 0.7 + used * 0.3);
  } else {
    memoryUsage_ = static_cast<float>(used);
    memoryUsageValid_ = true;
  }
  lastMemorySampleMs_ = now;
}

unsigned SystemMeters::CpuCount() const {
  if (!cpuSamples_.empty()) return static_cast<unsigned>(cpuSamples_.size());
  // Used before the first good sample; the library may return 0 when it does not know.
  const unsigned threads = std::thread::hardware_concurrency();
  return threads == 0 ? 1 : std::min(threads, 256u);
}

// CpuCount can report cores before any sample exists, so an index past the list reads as 0.
float SystemMeters::CpuUsage(unsigned index) const {
  return index < cpuSamples_.size() ? std::clamp(cpuSamples_[index].usage, 0.0f, 1.0f) : 0.0f;
}

float SystemMeters::MemoryUsage() const { return memoryUsageValid_ ? std::clamp(memoryUsage_, 0.0f, 1.0f) : 0.0f; }

double SystemMeters::SampleFps(uint64_t now, const std::function<double()>& frameSeconds) {
  // frameSeconds is called only when a sample is due; between samples the stored rate is returned.
  // A clock that went backwards forces a new sample.
  if (!fpsSampleValid_ || now - fpsSampleMs_ >= 200 || now < fpsSampleMs_) {
    const double seconds = frameSeconds ? frameSeconds() : 0.0;
    // A missing callback or a time near zero gives 0 instead of a division by zero; 0.016 s gives
    // 62.5.
    fpsSample_ = seconds > 1e-9 ? 1.0 / seconds : 0.0;
    fpsSampleMs_ = now;
    fpsSampleValid_ = true;
  }
  return fpsSample_;
}
