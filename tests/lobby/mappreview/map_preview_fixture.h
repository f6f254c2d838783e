#pragma once
// The map preview driven as the lobby view drives it: a job system with two
// workers, frames that run the main-thread callbacks and ask again, and the
// log lines collected.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/job_system.h"
#include "lobby/mappreview/map_preview.h"
#include "tests/lobby/mappreview/fixture_maps.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"

namespace test {

inline palvestrine::MapRecord Record(const std::string& name, const std::string& fileName,
                                     const std::filesystem::path& path = {}) {
  palvestrine::MapRecord r;
  r.name = name;
  r.file_name = fileName;
  r.path = path;
  return r;
}

inline palvestrine::BattleInfo Battle(int id, const std::string& mapName) {
  palvestrine::BattleInfo b;
  b.id = id;
  b.mapName = mapName;
  b.mapHash = "12345";
  return b;
}

class MapPreviewFlowBase : public ::testing::Test {
 protected:
  MapPreviewFlowBase() {
    options_.cacheRoot = (temp_.path() / "cache").string();
    options_.findSevenZip = [] { return std::string(); };
    jobs_.Start(2);
  }
  ~MapPreviewFlowBase() override { jobs_.Stop(false); }

  std::unique_ptr<palvestrine::MapPreview> Make() {
    return std::make_unique<palvestrine::MapPreview>([this](const std::string& line) { log_.push_back(line); },
                                                     options_);
  }
  // Runs frames until the preview is ready or the preparation has ended.
  bool Pump(palvestrine::MapPreview& preview, const palvestrine::BattleInfo& battle,
            const std::vector<palvestrine::MapRecord>& maps) {
    const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(60));
    while (std::chrono::steady_clock::now() < deadline) {
      jobs_.RunMainThreadCallbacks(0);
      if (preview.Ensure(battle, maps, &jobs_)) return true;
      if (!preview.IsPending()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Frames as the view runs them (placed, then asked) until the preview's
  // thread has drawn the picture of these arguments, then one more that
  // draws it; false when it never came.
  bool Show(palvestrine::MapPreview& preview, const palvestrine::BattleInfo& battle,
            const std::vector<palvestrine::MapRecord>& maps, const palvestrine::PreviewRect& rect, int width,
            int height, const std::vector<palvestrine::StartRect>& boxes, int32_t boxesBattle, bool highlighted) {
    const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(60));
    while (std::chrono::steady_clock::now() < deadline) {
      jobs_.RunMainThreadCallbacks(0);
      preview.Place(rect, width, height, boxes, boxesBattle, highlighted);
      const bool ready = preview.Ensure(battle, maps, &jobs_);
      if (ready && !preview.IsPending()) {
        preview.Draw(rect, width, height, battle, boxes, boxesBattle, highlighted);
        return true;
      }
      if (!ready && !preview.IsPending()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  uint64_t Submitted() { return jobs_.GetStats().submitted; }
  int LogCount(const std::string& part) {
    int n = 0;
    for (const std::string& line : log_) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
  }

  TempDir temp_;
  palvestrine::MapArchiveOptions options_;
  JobSystem jobs_;
  std::vector<std::string> log_;
};

}  // namespace test
