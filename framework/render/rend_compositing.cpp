// The windows on screen once per frame: occlusion culling, the draws back to
// front, the snap preview, and the profile of the slowest windows.
#include <SDL2/SDL_timer.h>

#include <algorithm>
#include <sstream>

#include "framework/core/core.h"
#include "framework/core/text_and_time.h"
#include "framework/render/rend.h"

// Draws run back to front because `layers` is ordered front first, so the reverse walk lets nearer
// windows paint over farther ones. If the compositing hook returns false, no occlusion test runs,
// yet the layers it filled in are still drawn. The `culled` hook is called either way, with an
// empty list when nothing was hidden.
void Rend::DrawWindows() {
  layers.clear();
  const bool culling = hooks.compositeLayers && hooks.compositeLayers(layers);
  const int64_t cullStart = MonotonicNs();
  std::vector<int> culledIds;
  if (culling && !layers.empty()) culledIds = CullCoveredLayers(layers);
  cullSeconds = static_cast<double>(MonotonicNs() - cullStart) / 1e9;
  if (hooks.culled) hooks.culled(culledIds);

  if (hooks.drawLayer) {
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
      if (it->culled) continue;
      const int64_t start = MonotonicNs();
      hooks.drawLayer(it->id, it->offsetX, it->offsetY);
      const double ms = static_cast<double>(MonotonicNs() - start) / 1e6;
      // The first draw of an id creates its row. Rows add up over frames until TakeProfileLine
      // empties the table.
      LayerProfile& row = layerProfile[it->id];
      row.sumMs += ms;
      row.maxMs = std::max(row.maxMs, ms);
      ++row.count;
      if (it->name) row.name = *it->name;
    }
  }
  if (hooks.afterLayers) hooks.afterLayers();

  const std::string line = TakeProfileLine(SDL_GetTicks64(), culledIds.size());
  if (!line.empty() && g_core) CorePrint("%s\n", line.c_str());
}

std::string Rend::TakeProfileLine(uint64_t nowMs, size_t culledCount) {
  // The times are unsigned, so a clock reading below the last one wraps the difference to a huge
  // number; the second test catches that case.
  if (nowMs - lastProfileCheckMs < 2000 || nowMs < lastProfileCheckMs) return "";
  lastProfileCheckMs = nowMs;
  struct Row {
    int id;
    double average;
    double largest;
    const std::string* name;
  };
  std::vector<Row> rows;
  double total = 0.0;
  for (const auto& [id, p] : layerProfile) {
    const double average = p.count > 0 ? p.sumMs / p.count : 0.0;
    // The name is a pointer into `layerProfile`, so the table may be cleared only after the line
    // is built.
    rows.push_back({id, average, p.maxMs, &p.name});
    total += average;
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.average > b.average; });
  std::string line;
  // The total sums the averages per window: two windows averaging 2.5 ms and 1.5 ms reach 4.0 and
  // are reported. Below that the samples are dropped unreported.
  if (total >= 4.0) {
    std::ostringstream out;
    out << "Window render profile avg=" << total << "ms culled=" << culledCount << " top:";
    for (size_t i = 0; i < std::min<size_t>(6, rows.size()); ++i)
      out << " #" << rows[i].id << " '" << *rows[i].name << "' avg=" << rows[i].average << " max=" << rows[i].largest;
    line = out.str();
  }
  layerProfile.clear();
  return line;
}
