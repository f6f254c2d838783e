/*
 * Finds which mirror entries are installed and keeps the newest finished view for a page that
 * polls. Poll collects a finished build, compares revisions and starts the next build on data the
 * thread owns or shares. The worker's members are used without a lock, so Poll and Wait must be
 * called from one thread.
 */
#include "lobby/downloads/mirror_index_view.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "lobby/content/map_name_keys.h"
#include "lobby/session/name_keys.h"

namespace palvestrine {

bool IsMirrorMapLocal(const LocalContentDatabase& database, const MapIndexEntry& entry) {
  for (const MapRecord& map : database.maps)
    if (MapNameKeys(map).Names(entry.name, MapNameUse::File)) return true;
  return false;
}

std::vector<char> MirrorMapLocalFlags(const LocalContentDatabase& database, const std::vector<MapIndexEntry>& index) {
  std::vector<char> flags(index.size(), 0);
  // The local maps' keys with the kinds each stands for, so that an entry is
  // looked up rather than compared with every local map.
  std::unordered_map<std::string, unsigned> localKinds;
  for (const MapRecord& map : database.maps) {
    const MapNameKeys keys(map);
    // Maps may share a key, so their kinds are joined: kinds 1 and 2 under one key are stored as
    // 3.
    for (const MapNameKeys::Key& key : keys.Keys()) localKinds[key.key] |= key.kind;
  }
  if (localKinds.empty()) return flags;
  for (size_t i = 0; i < index.size(); ++i) {
    for (const WantedMapKey& want : WantedMapKeys(index[i].name, MapNameUse::File)) {
      const auto found = localKinds.find(want.key);
      // An equal key is not enough; it must also share a kind bit with what the entry wants.
      if (found != localKinds.end() && (found->second & want.kinds)) {
        flags[i] = 1;
        break;
      }
    }
  }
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

std::shared_ptr<const MirrorIndexView> MirrorIndexWorker::Poll(const DownloadManager& downloads, uint64_t localRevision,
                                                               const LocalContentDatabase& database) {
  // A wait of zero seconds only asks whether the build is done. get() then leaves running_
  // invalid, which lets this same call start the next build.
  if (running_.valid() && running_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    release_.Release(std::move(latest_));
    latest_ = running_.get();
  }
  uint64_t indexRevision = 0;
  std::shared_ptr<const std::vector<MapIndexEntry>> index = downloads.SharedMapIndex(&indexRevision);
  // started_ forces the first build even when both revisions are still 0.
  const bool behind = !started_ || indexRevision != startedIndex_ || localRevision != startedLocal_;
  if (behind && !running_.valid()) {
    started_ = true;
    startedIndex_ = indexRevision;
    startedLocal_ = localRevision;
    // Only the maps are copied, as the matching reads nothing else; the caller may change its
    // database during the build.
    LocalContentDatabase maps;
    maps.maps = database.maps;
    // Without launch::async the task could be deferred, and the zero wait would never report it
    // ready.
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
