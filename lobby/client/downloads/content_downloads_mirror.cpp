// The map mirror index, the Downloads page's selection and its maps, and the
// rapid repository.
#include <algorithm>
#include <string>
#include <vector>

#include "framework/core/ascii_text.h"
#include "lobby/client/downloads/content_downloads.h"
#include "lobby/content/map_name_keys.h"
#include "lobby/downloads/map_mirror.h"

using namespace palvestrine;

// Holds the player's choice of mirror maps and turns it into download jobs. The choice is stored
// as archive names and translated to rows only against the index current at that moment, so a
// refresh cannot shift it. Clicks change the selection, the last name and the anchor together, and
// the download reads the selection first and the last name as a fallback. The wiring's pointers
// are used without null checks, so they must be set before any call.
ContentDownloads::ContentDownloads(Wiring wiring) : wiring_(std::move(wiring)) {}

namespace {

// Exact comparison; a name listed twice gives its first row, and an empty or unlisted one gives
// -1.
int IndexRow(const std::vector<MapIndexEntry>& index, const std::string& name) {
  if (name.empty()) return -1;
  for (size_t i = 0; i < index.size(); ++i)
    if (index[i].name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace

bool ContentDownloads::RefreshMapMirrorIndex() {
  std::string message;
  bool queued = false;
  const int state = manager_.QueueMapIndexRefresh(*wiring_.settings, message, &queued);
  wiring_.services->Log(message);
  statusText_ = message;
  // Also while busy: the manager then answers with its running job's state.
  if (state == Running) wiring_.services->Log("downloads: fetching Pellum map index");
  // The queued flag is returned instead of the state, because Running may describe another job.
  return queued;
}

void ContentDownloads::SetRapidRepoSource(const std::string& key) {
  std::string label;
  if (AsciiLower(key) == "dovrak") {
    wiring_.settings->rapid_repo_source = "dovrak";
    // A list address that is already set is kept; the default branch clears it.
    if (wiring_.settings->rapid_repo_master_url.empty()) wiring_.settings->rapid_repo_master_url = kDovrakMasterListUrl;
    label = "Dovrak";
  } else {
    wiring_.settings->rapid_repo_source = "springrts";
    wiring_.settings->rapid_repo_master_url.clear();
    label = "SpringRTS default";
  }
  wiring_.services->StoreSettings();
  wiring_.services->Log("rapid repo source set to " + label);
}

void ContentDownloads::SelectMirrorMapRow(int row, bool ctrl, bool shift) {
  const std::vector<MapIndexEntry> index = manager_.MapIndex();
  // With three entries, row 7 becomes 2 and row -5 becomes -1. With an empty index both bounds are
  // -1, so the click clears the selection.
  row = std::clamp(row, -1, static_cast<int>(index.size()) - 1);
  if (row < 0) {
    mirrorSelection_.clear();
    mirrorLastName_.clear();
    return;
  }
  const std::string& archive = index[static_cast<size_t>(row)].name;
  // Shift wins over Ctrl and only adds. With the anchor at row 2, a click on row 5 adds rows 2 to
  // 5; the anchor stays for the next Shift click.
  if (shift) {
    int anchor = IndexRow(index, mirrorAnchorName_);
    if (anchor < 0) anchor = IndexRow(index, mirrorLastName_);
    if (anchor < 0) anchor = row;
    for (int r = std::min(anchor, row); r <= std::max(anchor, row); ++r)
      mirrorSelection_.insert(index[static_cast<size_t>(r)].name);
  } else if (ctrl) {
    // Erase returns 0 when the name was not selected, and then it is added.
    if (!mirrorSelection_.erase(archive)) mirrorSelection_.insert(archive);
    mirrorAnchorName_ = archive;
  } else {
    mirrorSelection_ = {archive};
    mirrorAnchorName_ = archive;
  }
  mirrorLastName_ = archive;
}

void ContentDownloads::SelectMirrorMapName(const std::string& archive, bool ctrl, bool shift) {
  const int row = IndexRow(manager_.MapIndex(), archive);
  if (row >= 0) SelectMirrorMapRow(row, ctrl, shift);
}

std::vector<std::string> ContentDownloads::SelectedMirrorNames(const std::vector<MapIndexEntry>& index) const {
  std::vector<std::string> names;
  if (mirrorSelection_.empty()) return names;
  for (const MapIndexEntry& entry : index)
    if (mirrorSelection_.count(entry.name)) names.push_back(entry.name);
  // An index may list a name twice; it is fetched once.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

void ContentDownloads::DownloadSelectedMirrorMaps() {
  const std::vector<MapIndexEntry> index = manager_.MapIndex();
  std::vector<std::string> names = SelectedMirrorNames(index);
  // With nothing selected, the last clicked archive is taken if the index still lists it.
  if (names.empty() && IndexRow(index, mirrorLastName_) >= 0) names.push_back(mirrorLastName_);
  if (names.empty()) {
    wiring_.services->Log("map download blocked: select a map in Downloads first");
    return;
  }
  std::string message;
  const int result = manager_.QueueMapDownloads(*wiring_.settings, names, message);
  MapDownloadQueued(message, result, names.front());
}

int ContentDownloads::FindMirrorMapMatch(const std::string& mapName, const std::vector<MapIndexEntry>& index) {
  int found = -1;
  int best = 0;
  for (size_t i = 0; i < index.size() && best < 2; ++i) {
    const int match = MirrorEntryMatch(index[i].name, mapName);
    // Strictly greater, so the first of equal matches stays: scores 0, 1, 1 give row 1, while 0,
    // 1, 2 give row 2 and end the loop.
    if (match > best) {
      best = match;
      found = static_cast<int>(i);
    }
  }
  return found;
}
