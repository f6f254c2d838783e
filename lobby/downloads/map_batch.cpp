#include <system_error>

#include "framework/core/ascii_text.h"
#include "lobby/downloads/content_folders.h"
#include "lobby/downloads/download_manager.h"
#include "lobby/downloads/map_mirror.h"
#include "lobby/downloads/stop_flag.h"
#include "lobby/downloads/tool_discovery.h"
#include "lobby/downloads/tool_transfer.h"

namespace palvestrine {
namespace fs = std::filesystem;

void ForwardMapDownloadLine(DownloadManager& manager, const std::string& mapName, const DownloadEvent& event) {
  if (StartsWith(event.text, "map download "))
    manager.Report(event);
  else
    manager.Report(ItemEvent(DownloadItem::Map, mapName, event.text, event.percent));
}

namespace {

// The batch's one verdict: how many of its maps arrived, each that failed
// with its reason and each that arrived; then the worker is done. Maps that
// arrived refused are among the failures, and the scan sees them too.
void ReportMapBatchEnd(DownloadManager& manager, size_t count, const std::vector<std::string>& arrivals,
                       const std::vector<std::string>& failures, bool cancelled, bool refusedArrived) {
  const size_t done = arrivals.size();
  const std::string tally = std::to_string(done) + "/" + std::to_string(count);
  if (!cancelled && done == count) {
    manager.Report({Complete, "map download complete: " + tally + " maps; rescanning local content", done > 0});
    manager.FinishWorker(Complete);
    return;
  }
  const auto status = cancelled ? Cancelled : Failed;
  std::string text =
      std::string(cancelled ? "map download cancelled: " : "map download incomplete: ") + tally + " maps downloaded";
  for (const std::string& failure : failures) text += "\nfailed: " + failure;
  for (const std::string& arrival : arrivals) text += "\narrived: " + arrival;
  manager.Report({status, text, done > 0 || refusedArrived});
  manager.FinishWorker(status);
}

}  // namespace

void DownloadManager::RunMapDownloads(DownloadManager* manager, Settings settings, std::vector<std::string> mapNames) {
  const std::string curl = FindTool(settings.curl_executable, {"curl"});
  const std::string wget = FindTool(settings.wget_executable, {"wget"});
  const ArchiveShelf shelf = MapShelf(settings);
  std::error_code ec;
  fs::create_directories(shelf.folder, ec);
  if (ec) {
    manager->Report({Failed, "map download failed: could not create map directory: " + ec.message(), false,
                     DownloadItem::Map, mapNames.front(), -1, ItemOutcome::Failed});
    manager->FinishWorker(Failed);
    return;
  }
  const MirrorAddress mirror(settings.map_mirror_url);
  const std::string base = MirrorBase(mirror.url);
  const std::string mirrorFolder = MirrorFolder(base) + "/";
  // Each map is fetched from the folder of this mirror the index found it
  // in (its address: the mirror, the encoded folder, the encoded name, the
  // mirror's query).
  const std::shared_ptr<const std::vector<MapIndexEntry>> index = manager->SharedMapIndex();
  auto folderOf = [&](const std::string& name) {
    std::string folder;
    for (const MapIndexEntry& entry : *index) {
      const std::string path = WithoutQuery(entry.url);
      if (entry.name != name || !StartsWith(path, mirrorFolder)) continue;
      const std::string below = path.substr(mirrorFolder.size());
      if (MirrorPathFolder(below, folder) && MirrorLinkUrl(base, {name, folder}) == entry.url) return folder;
    }
    return std::string();
  };
  const size_t count = mapNames.size();
  std::vector<std::string> failures;
  std::vector<std::string> arrivals;
  size_t refusedArrivals = 0;  // in place, but refused: the scan is to see them
  bool cancelled = false;
  for (size_t i = 0; i < count && !cancelled; ++i) {
    const std::string& name = mapNames[i];
    // The bar follows this map from its start.
    manager->Report({Running,
                     "map download started " + std::to_string(i + 1) + "/" + std::to_string(count) + ": " + name, false,
                     DownloadItem::Map, name});
    std::vector<std::string> log;
    const LineCallback forward = [&](const DownloadEvent& event) { ForwardMapDownloadLine(*manager, name, event); };
    FetchFailure failure;
    PlacedArchive placed;
    bool ok = FetchMapFile(mirror, shelf, name, name, curl, wget, log, forward, &failure, folderOf(name), &placed);
    if (!ok && ChooseFetchWay(curl, wget) == FetchWay::Builtin)
      log.push_back("sync: curl/wget not found and built-in downloader failed for " + name);
    // The map is said to be here only once the program takes it.
    if (ok) {
      manager->Report(ItemEvent(DownloadItem::Map, name, "checking " + placed.name));
      failure.text = RefusalOfArrivedMap(manager->ArchiveCheck(), placed, log);
      ok = failure.text.empty();
      refusedArrivals += ok ? 0 : 1;
    }
    for (std::string& line : log) manager->Report({Running, std::move(line), false});
    // A map that failed is one line of the batch, which goes on: the job
    // follows the batch to its summary.
    if (ok) {
      // A file of that name stays, and the map comes beside it; a local
      // archive of its bytes is the map.
      const std::string where = placed.alreadyThere   ? " (already here as " + placed.path.string() + ")"
                                : placed.name == name ? std::string()
                                                      : " (saved as " + placed.name + ")";
      manager->Report({Running, "map download complete: " + name + where, false, DownloadItem::Map, name, -1,
                       ItemOutcome::Arrived});
      arrivals.push_back(name + where);
    } else if (CancelRequested()) {
      // The player's cancel: this map is cut short and no later one starts.
      manager->Report(
          {Running, "map download cancelled: " + name, false, DownloadItem::Map, name, -1, ItemOutcome::Cancelled});
      cancelled = true;
    } else {
      const std::string reason = failure.text.empty() ? "the download failed" : failure.text;
      manager->Report({Running, "map download failed: " + name + ": " + reason, false, DownloadItem::Map, name, -1,
                       ItemOutcome::Failed});
      failures.push_back(name + ": " + reason);
    }
  }
  ReportMapBatchEnd(*manager, count, arrivals, failures, cancelled, refusedArrivals > 0);
}

}  // namespace palvestrine
