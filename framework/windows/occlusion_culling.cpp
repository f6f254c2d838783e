// The culled ids of the compositing pass, logged when they change.
#include "framework/windows/occlusion_culling.h"

#include <string>

#include "framework/core/core.h"

void OcclusionCulling::Report(const std::vector<int>& ids) {
  culled_ = ids;
  if (!log || culled_ == lastLogged_) return;
  std::string line = "Ostrel occlusion culling:";
  if (culled_.empty()) line += " none";
  for (const int id : culled_) line += " " + std::to_string(id);
  CorePrint("%s\n", line.c_str());
  lastLogged_ = culled_;
}
