/*
 * Keeps the Downloads page's data current by redoing only what has changed. Each update copies the
 * newest job when the job revision moves, polls the worker for the index view, and filters the
 * rows again when the view, the normalized search or the filter differs.
 */
#include "app/lobby_view/mirror_rows.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "lobby/downloads/map_mirror.h"
#include "lobby/session/name_keys.h"

namespace palvestrine {

std::vector<int> FilterMirrorRows(const std::vector<std::string>& nameKeys, const std::vector<char>& local,
                                  const std::string& searchKey, bool missingOnly) {
  std::vector<int> rows;
  for (size_t i = 0; i < nameKeys.size(); ++i) {
    if (!searchKey.empty() && nameKeys[i].find(searchKey) == std::string::npos) continue;
    // An entry without a flag counts as missing and is kept.
    if (missingOnly && i < local.size() && local[i]) continue;
    rows.push_back(static_cast<int>(i));
  }
  return rows;
}

void DownloadsPageData::Update(const DownloadManager& downloads, uint64_t localRevision,
                               const LocalContentDatabase& database, const std::string& search, bool missingOnly) {
  const uint64_t jobsRevision = downloads.JobsRevision();
  if (!jobsValid_ || jobsRevision != jobsRevision_) {
    const std::vector<DownloadJob> jobs = downloads.Jobs();
    hasJob_ = !jobs.empty();
    // With no jobs the old copy stays, hidden by hasJob_.
    if (hasJob_) newestJob_ = jobs.front();
    jobsRevision_ = jobsRevision;
    jobsValid_ = true;
  }
  std::shared_ptr<const MirrorIndexView> view = worker_.Poll(downloads, localRevision, database);
  // Compared by pointer, and before the move below empties view.
  const bool viewChanged = view != view_;
  view_ = std::move(view);
  std::string searchKey = NormalizeName(search);
  if (!rowsValid_ || viewChanged || searchKey != searchKey_ || missingOnly != missingOnly_) {
    static const std::vector<std::string> kNoKeys;
    // Local() reads view_, so the new view must already be in place for keys and flags to match.
    rows_ = FilterMirrorRows(view_ ? view_->nameKeys : kNoKeys, Local(), searchKey, missingOnly);
    searchKey_ = std::move(searchKey);
    missingOnly_ = missingOnly;
    rowsValid_ = true;
  }
}

}  // namespace palvestrine
