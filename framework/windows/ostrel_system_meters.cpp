// The top panel's meters on the manager's clock and frame timer.
#include <utility>

#include "framework/core/core.h"
#include "framework/core/timer.h"
#include "framework/windows/ostrel.h"

// Hands the manager's clock to meters_, which keeps the file paths and the readings; the getters
// ask it for a value without passing a time.
void Ostrel::SetSystemMeterFiles(std::string procStat, std::string procMemInfo) {
  meters_.procStatPath = std::move(procStat);
  meters_.procMemInfoPath = std::move(procMemInfo);
}

void Ostrel::UpdateCpuUsage() { meters_.UpdateCpu(NowMs()); }

void Ostrel::UpdateMemoryUsage() { meters_.UpdateMemory(NowMs()); }

unsigned Ostrel::GetCpuCount() const { return meters_.CpuCount(); }

float Ostrel::GetCpuUsage(unsigned index) const { return meters_.CpuUsage(index); }

float Ostrel::GetMemoryUsage() const { return meters_.MemoryUsage(); }

double Ostrel::SampleFps() {
  return meters_.SampleFps(NowMs(), [this] {
    // The frameSeconds service wins over the core's timer, and 0.0 stands in when neither is
    // there.
    if (services_.frameSeconds) return services_.frameSeconds();
    const Core* core = services_.core;
    return core && core->totalTimer ? core->totalTimer->Elapsed() : 0.0;
  });
}
