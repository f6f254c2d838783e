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

namespace palvestrine {

// Whether a mirror entry is installed: a local map whose file name or name
// has the entry's name key, or holds the key of the entry's stem.
bool IsMirrorMapLocal(const LocalContentDatabase& database, const MapIndexEntry& entry);

// IsMirrorMapLocal for every entry (1 installed), without comparing each
// entry with each local map.
std::vector<char> MirrorMapLocalFlags(const LocalContentDatabase& database, const std::vector<MapIndexEntry>& index);

// The positions, in index order, of the entries whose name key contains the
// search key (all for an empty key) and, with missingOnly, that are not local.
std::vector<int> FilterMirrorRows(const std::vector<std::string>& nameKeys, const std::vector<char>& local,
                                  const std::string& searchKey, bool missingOnly);

class DownloadsPageData {
 public:
  // Takes a new copy of what changed since the last call.
  void Update(DownloadManager& downloads, uint64_t localRevision, const LocalContentDatabase& database,
              const std::string& search, bool missingOnly);

  const std::vector<MapIndexEntry>& Index() const { return index_; }
  // Per index entry, 1 when installed.
  const std::vector<char>& Local() const { return local_; }
  // The filtered list: positions in Index().
  const std::vector<int>& Rows() const { return rows_; }
  // The newest job, when there is one.
  const DownloadJob* NewestJob() const { return hasJob_ ? &newestJob_ : nullptr; }

 private:
  bool valid_ = false;
  uint64_t indexRevision_ = 0;
  uint64_t localRevision_ = 0;
  std::string searchKey_;
  bool missingOnly_ = false;
  std::vector<MapIndexEntry> index_;
  std::vector<std::string> nameKeys_;
  std::vector<char> local_;
  std::vector<int> rows_;
  bool jobsValid_ = false;
  uint64_t jobsRevision_ = 0;
  bool hasJob_ = false;
  DownloadJob newestJob_;
};

}  // namespace palvestrine
