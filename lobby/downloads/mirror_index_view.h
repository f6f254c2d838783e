#pragma once
// What the Downloads page shows of the map mirror index, worked out on a
// thread of its own: each entry's name key and whether it is installed. An
// index of a million entries takes a second to key; the page keeps drawing
// the view it has until the new one is ready.

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/background_release.h"
#include "lobby/content/content_records.h"
#include "lobby/downloads/download_manager.h"

namespace palvestrine {

// Whether a mirror entry is installed: a local map that the entry's name
// names (MapNameKeys).
bool IsMirrorMapLocal(const LocalContentDatabase& database, const MapIndexEntry& entry);

// IsMirrorMapLocal for every entry (1 installed), without comparing each
// entry with each local map.
std::vector<char> MirrorMapLocalFlags(const LocalContentDatabase& database, const std::vector<MapIndexEntry>& index);

struct MirrorIndexView {
  uint64_t indexRevision = 0;  // DownloadManager::MapIndexRevision it was made from
  uint64_t localRevision = 0;  // the local content's revision it was made from
  std::shared_ptr<const std::vector<MapIndexEntry>> index;
  std::vector<std::string> nameKeys;  // NormalizeName of each entry's name
  std::vector<char> local;            // 1 when the entry is installed
};

// Makes MirrorIndexView on a worker thread whenever the index or the local
// content moves on. One build runs at a time; a change during a build starts
// the next one when it ends.
class MirrorIndexWorker {
 public:
  MirrorIndexWorker() = default;
  // Waits for a running build.
  ~MirrorIndexWorker();
  MirrorIndexWorker(const MirrorIndexWorker&) = delete;
  MirrorIndexWorker& operator=(const MirrorIndexWorker&) = delete;

  // Collects a finished build, starts one when the view is behind the
  // manager's index or `localRevision` (the database is copied for it), and
  // returns the newest finished view: null until the first is ready.
  std::shared_ptr<const MirrorIndexView> Poll(const DownloadManager& downloads, uint64_t localRevision,
                                              const LocalContentDatabase& database);
  // Waits for a running build and collects it (tests and benchmarks).
  void Wait();

 private:
  std::shared_ptr<const MirrorIndexView> latest_;
  std::future<std::shared_ptr<const MirrorIndexView>> running_;
  bool started_ = false;
  uint64_t startedIndex_ = 0;
  uint64_t startedLocal_ = 0;
  // A replaced view of a huge index is freed off the frame.
  BackgroundRelease release_;
};

}  // namespace palvestrine
