#include "lobby/downloads/mirror_index_view.h"

#include <algorithm>
#include <chrono>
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

MirrorIndexWorker::~MirrorIndexWorker() {
  if (running_.valid()) running_.wait();
}

void MirrorIndexWorker::Wait() {
  if (!running_.valid()) return;
  running_.wait();
  release_.Release(std::move(latest_));
  latest_ = running_.get();
}

std::shared_ptr<const MirrorIndexView> MirrorIndexWorker::Poll(DownloadManager& downloads, uint64_t localRevision,
                                                               const LocalContentDatabase& database) {
  if (running_.valid() && running_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    release_.Release(std::move(latest_));
    latest_ = running_.get();
  }
  uint64_t indexRevision = 0;
  std::shared_ptr<const std::vector<MapIndexEntry>> index = downloads.SharedMapIndex(&indexRevision);
  const bool behind = !started_ || indexRevision != startedIndex_ || localRevision != startedLocal_;
  if (behind && !running_.valid()) {
    started_ = true;
    startedIndex_ = indexRevision;
    startedLocal_ = localRevision;
    LocalContentDatabase maps;
    maps.maps = database.maps;
    running_ = std::async(std::launch::async,
                          [index = std::move(index), indexRevision, localRevision, maps = std::move(maps)] {
                            auto view = std::make_shared<MirrorIndexView>();
                            view->indexRevision = indexRevision;
                            view->localRevision = localRevision;
                            view->index = index;
                            view->nameKeys.reserve(index->size());
                            for (const MapIndexEntry& entry : *index)
                              view->nameKeys.push_back(NormalizeName(entry.name));
                            view->local = MirrorMapLocalFlags(maps, *index);
                            return std::shared_ptr<const MirrorIndexView>(std::move(view));
                          });
  }
  return latest_;
}

}  // namespace palvestrine
