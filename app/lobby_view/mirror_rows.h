#pragma once
// The Downloads page's data: the map mirror index with each entry's local
// flag, the rows that the search and the Missing filter keep, and the newest
// download job. Kept between frames until the index, the local content, the
// search or the filter changes, so a long index costs nothing per frame.

#include <cstdint>
#include <string>
#include <vector>

#include "lobby/content/content_records.h"
#include "lobby/downloads/download_manager.h"
#include "lobby/downloads/mirror_index_view.h"

namespace palvestrine {

// The positions, in index order, of the entries whose name key contains the
// search key (all for an empty key) and, with missingOnly, that are not local.
std::vector<int> FilterMirrorRows(const std::vector<std::string>& nameKeys, const std::vector<char>& local,
                                  const std::string& searchKey, bool missingOnly);

class DownloadsPageData {
 public:
  // Takes a new copy of what changed since the last call.
  void Update(const DownloadManager& downloads, uint64_t localRevision, const LocalContentDatabase& database,
              const std::string& search, bool missingOnly);

  const std::vector<MapIndexEntry>& Index() const { return view_ ? *view_->index : kNoIndex; }
  // Per index entry, 1 when installed.
  const std::vector<char>& Local() const { return view_ ? view_->local : kNoFlags; }
  // Waits for the index view being made (tests and benchmarks).
  void WaitForIndex() { worker_.Wait(); }
  // The filtered list: positions in Index().
  const std::vector<int>& Rows() const { return rows_; }
  // The newest job, when there is one.
  const DownloadJob* NewestJob() const { return hasJob_ ? &newestJob_ : nullptr; }

 private:
  static inline const std::vector<MapIndexEntry> kNoIndex{};
  static inline const std::vector<char> kNoFlags{};
  // Keys and flags of the index come from a worker: a long index is not
  // copied or keyed in a frame.
  MirrorIndexWorker worker_;
  std::shared_ptr<const MirrorIndexView> view_;
  std::string searchKey_;
  bool missingOnly_ = false;
  bool rowsValid_ = false;
  std::vector<int> rows_;
  bool jobsValid_ = false;
  uint64_t jobsRevision_ = 0;
  bool hasJob_ = false;
  DownloadJob newestJob_;
};

}  // namespace palvestrine
