// Reordering a collected list into fewer runs. An interface draws control
// by control (a button's body, its outline, its label, then the next
// button's), so equal states alternate; the controls rarely overlap.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "framework/render/draw_list.h"
#include "framework/render/pixel_spans.h"

namespace {

struct PixelBox {
  int left = 0;
  int bottom = 0;
  int right = 0;
  int top = 0;
  bool Meets(const PixelBox& o) const { return left < o.right && o.left < right && bottom < o.top && o.bottom < top; }
};

// The pixels a primitive could touch; false when that cannot be told. A
// line lights pixels whose centres lie within half its width across it and
// half a pixel past its ends; one pixel more is kept as a margin.
bool PixelReach(const DrawList& list, const DrawItem& item, const DrawState& state, int width, int height,
                PixelBox& box) {
  double pad = 0.0;
  if (state.mode == GL_LINES)
    pad = 1.0 + std::max(1.0, static_cast<double>(state.lineWidth)) / 2.0;
  else if (state.mode != GL_TRIANGLES)
    return false;
  if (item.vertexCount == 0) return false;
  float left = INFINITY;
  float right = -INFINITY;
  float bottom = INFINITY;
  float top = -INFINITY;
  if (!list.Extent(item, left, bottom, right, top)) return false;
  int pixels[4] = {0, 0, 0, 0};
  pixel_spans::OuterBox(left, bottom, right, top, pad, width, height, pixels);
  box = {pixels[0], pixels[1], pixels[2], pixels[3]};
  return true;
}

// Where the primitives placed so far lie, in square cells of the window: the
// latest run a new primitive meets is found among its cells' entries alone.
// A crowded cell keeps only the latest run placed in it, and counts as met.
// Large primitives (panels) are kept in a list of their own that every
// primitive looks through, rather than in hundreds of cells. Strips a few
// cells thin (a table row's band and rule, a long text line) go in their
// cells however long: a table fills the bounded list a row at a time, and
// the rows past it would all count as met, each table of rows then costing
// more runs the more rows it shows.
class ReachGrid {
 public:
  void Reset(int width, int height) {
    for (size_t touched : touched_) {
      cells_[touched].entries.clear();
      cells_[touched].crowdedLatest = -1;
    }
    touched_.clear();
    large_.clear();
    largeLatest_ = -1;
    columns_ = (width + kCell - 1) / kCell;
    rows_ = (height + kCell - 1) / kCell;
    cells_.resize(static_cast<size_t>(columns_) * static_cast<size_t>(rows_));
  }

  // The latest run that holds a primitive meeting `box`, or -1.
  int64_t LatestMet(const PixelBox& box) {
    int64_t latest = largeLatest_;
    for (const Entry& entry : large_)
      if (entry.run > latest && entry.box.Meets(box)) latest = entry.run;
    ForCells(box, [&](Cell& cell) {
      latest = std::max(latest, cell.crowdedLatest);
      for (const Entry& entry : cell.entries)
        if (entry.run > latest && entry.box.Meets(box)) latest = entry.run;
    });
    return latest;
  }

  void Place(const PixelBox& box, uint32_t run) {
    if (Large(box)) {
      if (large_.size() == kMostLarge) {
        // The oldest count as met from now on.
        for (size_t k = 0; k < kMostLarge / 2; ++k) largeLatest_ = std::max<int64_t>(largeLatest_, large_[k].run);
        large_.erase(large_.begin(), large_.begin() + kMostLarge / 2);
      }
      large_.push_back({box, run});
      return;
    }
    ForCells(box, [&](Cell& cell) {
      if (cell.entries.empty() && cell.crowdedLatest < 0)
        touched_.push_back(static_cast<size_t>(&cell - cells_.data()));
      if (cell.crowdedLatest >= 0) {
        cell.crowdedLatest = std::max<int64_t>(cell.crowdedLatest, run);
      } else if (cell.entries.size() < kMostInACell) {
        cell.entries.push_back({box, run});
      } else {
        cell.crowdedLatest = run;
        for (const Entry& entry : cell.entries) cell.crowdedLatest = std::max<int64_t>(cell.crowdedLatest, entry.run);
        cell.entries.clear();
      }
    });
  }

 private:
  static constexpr int kCell = 16;
  static constexpr size_t kMostInACell = 16;
  static constexpr int64_t kLargeCells = 32;
  static constexpr int kStripCells = 4;
  static constexpr size_t kMostLarge = 64;
  struct Entry {
    PixelBox box;
    uint32_t run = 0;
  };
  struct Cell {
    std::vector<Entry> entries;
    int64_t crowdedLatest = -1;
  };

  bool Large(const PixelBox& box) const {
    if (box.left >= box.right || box.bottom >= box.top) return false;
    const int64_t across = (box.right - 1) / kCell - box.left / kCell + 1;
    const int64_t up = (box.top - 1) / kCell - box.bottom / kCell + 1;
    return across * up > kLargeCells && across > kStripCells && up > kStripCells;
  }
  template <typename Visit>
  void ForCells(const PixelBox& box, Visit visit) {
    if (box.left >= box.right || box.bottom >= box.top) return;
    const int c0 = std::clamp(box.left / kCell, 0, columns_ - 1);
    const int c1 = std::clamp((box.right - 1) / kCell, 0, columns_ - 1);
    const int r0 = std::clamp(box.bottom / kCell, 0, rows_ - 1);
    const int r1 = std::clamp((box.top - 1) / kCell, 0, rows_ - 1);
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) visit(cells_[static_cast<size_t>(r) * static_cast<size_t>(columns_) + c]);
  }

  int columns_ = 1;
  int rows_ = 1;
  std::vector<Cell> cells_;
  std::vector<size_t> touched_;
  std::vector<Entry> large_;
  int64_t largeLatest_ = -1;
};

}  // namespace

size_t DrawList::Regroup(int width, int height) {
  // Indices that reach another primitive's vertices cannot be moved apart.
  if (!selfContained_ || items.empty()) return 0;
  width = std::max(width, 1);
  height = std::max(height, 1);
  const int before = DrawCalls();

  // The runs being formed since the last barrier, in drawing order: the
  // command whose state each has, and its primitives in order. Kept from
  // frame to frame with the grid, so that they keep their storage.
  struct Run {
    uint32_t command = 0;
    std::vector<uint32_t> members;
  };
  static thread_local std::vector<Run> runs;
  size_t used = 0;
  // Per state met so far, its runs in order.
  std::vector<std::pair<DrawState, std::vector<uint32_t>>> runsOfState;
  static thread_local ReachGrid grid;
  grid.Reset(width, height);

  std::vector<DrawCommand> outCommands;
  std::vector<uint32_t> outIndices;
  std::vector<DrawItem> outItems;
  outCommands.reserve(commands.size());
  outIndices.reserve(indices.size());
  outItems.reserve(items.size());
  std::vector<uint32_t> collected(items.size());
  auto flush = [&] {
    for (size_t g = 0; g < used; ++g) {
      DrawCommand run = commands[runs[g].command];
      run.firstIndex = static_cast<uint32_t>(outIndices.size());
      run.indexCount = 0;
      run.primitives = static_cast<uint32_t>(runs[g].members.size());
      for (uint32_t member : runs[g].members) {
        DrawItem item = items[member];
        outIndices.insert(outIndices.end(), indices.begin() + item.firstIndex,
                          indices.begin() + item.firstIndex + item.indexCount);
        item.firstIndex = run.firstIndex + run.indexCount;
        item.command = static_cast<uint32_t>(outCommands.size());
        run.indexCount += item.indexCount;
        collected[member] = static_cast<uint32_t>(outItems.size());
        outItems.push_back(item);
      }
      outCommands.push_back(run);
    }
    used = 0;
    runsOfState.clear();
    grid.Reset(width, height);
  };
  auto startRun = [&](uint32_t command, uint32_t item) {
    if (runs.size() == used) runs.emplace_back();
    runs[used].command = command;
    runs[used].members.assign(1, item);
    return static_cast<uint32_t>(used++);
  };

  for (uint32_t i = 0; i < items.size(); ++i) {
    const DrawItem& item = items[i];
    const DrawCommand& command = commands[item.command];
    if (command.kind != DrawCommand::Kind::Run) {
      // A clip, a scissor or a caller's drawing: nothing moves across it.
      flush();
      DrawItem moved = item;
      moved.command = static_cast<uint32_t>(outCommands.size());
      moved.firstIndex = static_cast<uint32_t>(outIndices.size());
      outCommands.push_back(command);
      collected[i] = static_cast<uint32_t>(outItems.size());
      outItems.push_back(moved);
      continue;
    }
    PixelBox box;
    if (!PixelReach(*this, item, command.state, width, height, box)) {
      // Its reach cannot be told: a run of its own that nothing moves across.
      flush();
      startRun(item.command, i);
      flush();
      continue;
    }
    // The earliest run of this state after the latest run it meets: every
    // run after that one keeps clear of its pixels. Joining the earliest
    // lets a row of controls become one run per state.
    const int64_t met = grid.LatestMet(box);
    auto state = std::find_if(runsOfState.begin(), runsOfState.end(),
                              [&](const auto& entry) { return entry.first == command.state; });
    uint32_t target = UINT32_MAX;
    if (state != runsOfState.end()) {
      // The run it meets may be of its own state: it joins that one then.
      const auto first =
          std::lower_bound(state->second.begin(), state->second.end(), met,
                           [](uint32_t run, int64_t value) { return static_cast<int64_t>(run) < value; });
      if (first != state->second.end()) target = *first;
    }
    if (target == UINT32_MAX) {
      target = startRun(item.command, i);
      if (state == runsOfState.end()) {
        runsOfState.emplace_back(command.state, std::vector<uint32_t>{});
        state = runsOfState.end() - 1;
      }
      state->second.push_back(target);
    } else {
      runs[target].members.push_back(i);
    }
    grid.Place(box, target);
  }
  flush();
  commands.swap(outCommands);
  indices.swap(outIndices);
  items.swap(outItems);
  collected_.swap(collected);
  // Command numbers changed: a clip added now starts afresh.
  lastClip_ = -1;
  return static_cast<size_t>(before - DrawCalls());
}
