#pragma once
// The compositing pass's culling switch and the ids it culled this frame,
// logged when they change and the log is on.

#include <vector>

class OcclusionCulling {
 public:
  bool on = true;
  bool log = false;

  // The ids culled this frame (front to back).
  void Report(const std::vector<int>& ids);
  const std::vector<int>& Culled() const { return culled_; }

 private:
  std::vector<int> culled_;
  std::vector<int> lastLogged_;
};
