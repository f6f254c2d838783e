// The top panel's meters on the manager's clock and frame timer.
#include "framework/core/core.h"
#include "framework/core/timer.h"
#include "framework/windows/ostrel.h"

void Ostrel::UpdateCpuUsage() { meters.UpdateCpu(NowMs()); }

void Ostrel::UpdateMemoryUsage() { meters.UpdateMemory(NowMs()); }

unsigned Ostrel::GetCpuCount() const { return meters.CpuCount(); }

float Ostrel::GetCpuUsage(unsigned index) const { return meters.CpuUsage(index); }

float Ostrel::GetMemoryUsage() const { return meters.MemoryUsage(); }

double Ostrel::SampleFps() {
  return meters.SampleFps(NowMs(), [this] {
    if (services_.frameSeconds) return services_.frameSeconds();
    const Core* core = services_.core;
    return core && core->totalTimer ? core->totalTimer->Elapsed() : 0.0;
  });
}
