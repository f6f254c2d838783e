#include "app/lobby_view/mirror_rows.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "lobby/downloads/map_mirror.h"
#include "lobby/session/name_keys.h"

namespace palvestrine {

bool IsMirrorMapLocal(const LocalContentDatabase& database, const MapIndexEntry& entry) {
  const std::string k1 = NormalizeName(entry.name);
  const std::string k2 = MirrorEntryStemKey(entry.name);
  for (const MapRecord& map : database.maps) {
    for (const std::string& key : {NormalizeName(map.file_name), NormalizeName(map.name)}) {
      if (!k1.empty() && key == k1) return true;
      if (!k2.empty() && key.find(k2) != std::string::npos) return true;
    }
  }
  return false;
}

std::vector<char> MirrorMapLocalFlags(const LocalContentDatabase& database, const std::vector<MapIndexEntry>& index) {
  std::vector<char> flags(index.size(), 0);
  std::unordered_set<std::string> localKeys;
  for (const MapRecord& map : database.maps) {
    for (std::string key : {NormalizeName(map.file_name), NormalizeName(map.name)})
      if (!key.empty()) localKeys.insert(std::move(key));
  }
  if (localKeys.empty()) return flags;
  // The stem keys still open, looked up among the substrings of the local
  // keys (only of the lengths some stem key has).
  std::vector<std::string> stems(index.size());
  std::unordered_set<std::string_view> wanted;
  std::vector<char> lengthWanted;
  for (size_t i = 0; i < index.size(); ++i) {
    if (localKeys.count(NormalizeName(index[i].name))) {
      flags[i] = 1;
      continue;
    }
    stems[i] = MirrorEntryStemKey(index[i].name);
    if (stems[i].empty()) continue;
    if (lengthWanted.size() <= stems[i].size()) lengthWanted.resize(stems[i].size() + 1, 0);
    lengthWanted[stems[i].size()] = 1;
  }
  for (size_t i = 0; i < index.size(); ++i)
    if (!stems[i].empty()) wanted.insert(stems[i]);
  std::unordered_set<std::string_view> found;
  for (const std::string& key : localKeys) {
    const std::string_view text(key);
    for (size_t start = 0; start < text.size(); ++start) {
      const size_t longest = std::min(text.size() - start, lengthWanted.empty() ? 0 : lengthWanted.size() - 1);
      for (size_t length = 1; length <= longest; ++length) {
        if (!lengthWanted[length]) continue;
        const auto hit = wanted.find(text.substr(start, length));
        if (hit != wanted.end()) found.insert(*hit);
      }
    }
  }
  for (size_t i = 0; i < index.size(); ++i)
    if (!flags[i] && !stems[i].empty() && found.count(stems[i])) flags[i] = 1;
  return flags;
}

std::vector<int> FilterMirrorRows(const std::vector<std::string>& nameKeys, const std::vector<char>& local,
                                  const std::string& searchKey, bool missingOnly) {
  std::vector<int> rows;
  for (size_t i = 0; i < nameKeys.size(); ++i) {
    if (!searchKey.empty() && nameKeys[i].find(searchKey) == std::string::npos) continue;
    if (missingOnly && i < local.size() && local[i]) continue;
    rows.push_back(static_cast<int>(i));
  }
  return rows;
}

void DownloadsPageData::Update(DownloadManager& downloads, uint64_t localRevision, const LocalContentDatabase& database,
                               const std::string& search, bool missingOnly) {
  const uint64_t jobsRevision = downloads.JobsRevision();
  if (!jobsValid_ || jobsRevision != jobsRevision_) {
    const std::vector<DownloadJob> jobs = downloads.Jobs();
    hasJob_ = !jobs.empty();
    if (hasJob_) newestJob_ = jobs.front();
    jobsRevision_ = jobsRevision;
    jobsValid_ = true;
  }
  const uint64_t indexRevision = downloads.MapIndexRevision();
  const bool indexChanged = !valid_ || indexRevision != indexRevision_;
  if (indexChanged) {
    index_ = downloads.MapIndex();
    nameKeys_.clear();
    nameKeys_.reserve(index_.size());
    for (const MapIndexEntry& entry : index_) nameKeys_.push_back(NormalizeName(entry.name));
  }
  const bool localChanged = indexChanged || localRevision != localRevision_;
  if (localChanged) local_ = MirrorMapLocalFlags(database, index_);
  std::string searchKey = NormalizeName(search);
  if (localChanged || searchKey != searchKey_ || missingOnly != missingOnly_) {
    rows_ = FilterMirrorRows(nameKeys_, local_, searchKey, missingOnly);
    searchKey_ = std::move(searchKey);
    missingOnly_ = missingOnly;
  }
  indexRevision_ = indexRevision;
  localRevision_ = localRevision;
  valid_ = true;
}

}  // namespace palvestrine
