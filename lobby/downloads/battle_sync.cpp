#include <optional>
#include <system_error>

#include "lobby/content/data_folders.h"
#include "lobby/content/folder_walk.h"
#include "lobby/downloads/command_runner.h"
#include "lobby/downloads/content_folders.h"
#include "lobby/downloads/download_manager.h"
#include "lobby/downloads/download_text.h"
#include "lobby/downloads/engine_release.h"
#include "lobby/downloads/engine_version.h"
#include "lobby/downloads/map_mirror.h"
#include "lobby/downloads/mirror_url.h"
#include "lobby/downloads/pr_downloader_staging.h"
#include "lobby/downloads/rapid_list_check.h"
#include "lobby/downloads/rapid_master.h"
#include "lobby/downloads/stop_flag.h"
#include "lobby/downloads/tool_discovery.h"
#include "lobby/session/windows_conventions.h"
#include "platform/executable_file.h"
#include "platform/write_confinement.h"

namespace palvestrine {
namespace fs = std::filesystem;
namespace {

// Folders below the engine folders looked at for pr-downloader, at most.
constexpr size_t kMaxSearchedFolders = 20000;

std::string FindInFolders(const std::vector<fs::path>& folders) {
  static const std::vector<std::string> kNames = {"pr-downloader", "pr-downloader-static"};
  for (const fs::path& folder : folders) {
    if (folder.empty()) continue;
    for (const std::string& name : kNames) {
      if (IsExeFile(folder / name)) return (folder / name).string();
      if (IsWindowsPlatform() && IsExeFile(folder / ExeName(name))) return (folder / ExeName(name)).string();
    }
  }
  return {};
}

// Why a name from the server cannot be handed to pr-downloader; empty when it can.
std::string NameProblem(const std::string& name) {
  std::string reason;
  if (IsSafeDownloadName(name, &reason)) return {};
  return "refusing name " + StripControlCharacters(name) + ": " + reason;
}

// Why a pr-downloader run that did not finish failed, in plain words.
std::string PrDownloaderFailure(const CommandResult& result) {
  switch (result.ending) {
    case CommandEnding::Exited: {
      const std::string cause = PrDownloaderErrorCause(result.output);
      return "pr-downloader could not fetch it (exit " + std::to_string(result.status) +
             (cause.empty() ? "" : ": " + cause) + ")";
    }
    // A stall, a speed under the floor, a signal, a start that failed: as
    // the runner read the ending.
    default: return "pr-downloader " + EndingText(result);
  }
}

}  // namespace

std::string FindPrDownloader(const Settings& settings) {
  if (!settings.pr_downloader_executable.empty() && IsExeFile(settings.pr_downloader_executable))
    return settings.pr_downloader_executable;
  std::vector<fs::path> folders;
  if (!settings.engine_executable.empty()) {
    const fs::path e = fs::path(settings.engine_executable).parent_path();
    folders.insert(folders.end(), {e, e / "bin", e.parent_path()});
  }
  for (const fs::path& root : CandidateEngineDirectories()) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator() && folders.size() < kMaxSearchedFolders; it.increment(ec)) {
      // A hidden folder is an engine still unpacking, or one a killed run
      // left half written: nothing in it is run.
      if (IsHiddenName(it->path())) {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_directory(ec) && !it->is_symlink(ec)) folders.push_back(it->path());
    }
  }
  std::string found = FindInFolders(folders);
  if (!found.empty()) return found;
  std::vector<fs::path> path;
  for (const std::string& folder : platform::SearchPathFolders(GetEnvOr("PATH", ""))) path.emplace_back(folder);
  return FindInFolders(path);
}

namespace {

// One battle sync on the worker thread: the engine, the game and the map in
// that order, each from whatever source the machine offers, then one verdict.
// A failed step does not stop the later ones.
class BattleSyncRun {
 public:
  BattleSyncRun(DownloadManager& manager, const BattleInfo& battle, const Settings& settings,
                bool allowUnverifiedEngine)
      : manager_(manager), battle_(battle), settings_(settings), allowUnverifiedEngine_(allowUnverifiedEngine) {}

  void Run() {
    FindTools();
    SyncEngine();
    // After a cancel no later step starts.
    if (!cancelled_) SyncGame();
    if (!cancelled_) SyncMap();
    ReportVerdict();
  }

 private:
  void FindTools() {
    prd_ = FindPrDownloader(settings_);
    const RapidMaster master = RapidMasterForTool(settings_);
    rapidMasterProblem_ = master.problem;
    if (!master.url.empty() && master.problem.empty()) env_.push_back("PRD_RAPID_REPO_MASTER=" + master.url);
    curl_ = FindTool(settings_.curl_executable, {"curl"});
    wget_ = FindTool(settings_.wget_executable, {"wget"});
    sevenZip_ = FindTool("", kSevenZipNames);
    writeDir_ = SyncWriteDirectory(settings_);
    prdText_ = CommandPathText(prd_);
    confinePrDownloader_ = platform::CanConfineWrites();
    std::error_code ec;
    fs::create_directories(writeDir_, ec);

    manager_.Report({Running, "sync started for battle " + std::to_string(battle_.id), false});
    lines_.push_back(prd_.empty() ? "sync: direct download mode active for missing content"
                                  : "sync: using pr-downloader at " + prdText_);
    if (!master.problem.empty())
      lines_.push_back("sync: " + master.problem);
    else
      lines_.push_back(env_.empty() ? "sync: rapid repo source SpringRTS/default"
                                    : "sync: rapid repo source Dovrak (" + env_[0] + ")");
    if (master.credentialKept && master.problem.empty())
      lines_.push_back(std::string("sync: the rapid repository address: ") + kRapidMasterCredentialKept);
    if (!prd_.empty() && !confinePrDownloader_)
      lines_.push_back(
          "sync: this system cannot keep pr-downloader's writes inside its work folder (no Landlock); the "
          "repository lists are checked before and after each run");
  }

  // How one pr-downloader run ended: Repaired when it failed on pool files
  // it found damaged, which are removed now.
  enum class PrDownloaderRun { Done, Failed, Repaired };

  // pr-downloader for one item; on failure `reason` says why in plain words.
  // A run that found pool files damaged removes them, and is tried once
  // more: the next run fetches them again.
  bool RunPrDownloader(const char* option, const std::string& name, std::string& reason) {
    PrDownloaderRun run = RunPrDownloaderOnce(option, name, reason);
    if (run == PrDownloaderRun::Repaired && !StopRequested()) {
      lines_.push_back("sync: pr-downloader is run once more to fetch what it found damaged");
      run = RunPrDownloaderOnce(option, name, reason);
    }
    return run == PrDownloaderRun::Done;
  }

  PrDownloaderRun RunPrDownloaderOnce(const char* option, const std::string& name, std::string& reason) {
    // Never pointed at a repository other than the one the player meant.
    if (!rapidMasterProblem_.empty()) {
      lines_.push_back("sync: pr-downloader not started: " + rapidMasterProblem_);
      reason = rapidMasterProblem_;
      return PrDownloaderRun::Failed;
    }
    // The same speed floor as every other transfer, over the bytes its
    // progress lines count (it writes into many files of its own choosing).
    StallWatch stall = TransferStall();
    stall.progressLineFloor = true;
    // It writes into a folder of this run's own: only a finished run's work
    // is put in place, and whatever else is in the install folder stays.
    PrDownloaderStaging staging(writeDir_);
    if (!staging.Ok()) {
      lines_.push_back("sync: pr-downloader not started: " + staging.Error());
      reason = "pr-downloader could not be given a folder to work in: " + staging.Error();
      return PrDownloaderRun::Failed;
    }
    // What it reads of the repositories says where it writes: the lists it
    // is given, and those it fetches, are checked.
    const fs::path lists = staging.Path() / "rapid";
    reason = RapidListsProblem(lists);
    if (!reason.empty()) {
      lines_.push_back("sync: pr-downloader not started: " + reason);
      return PrDownloaderRun::Failed;
    }
    CommandRun run = SyncCommandRun({prdText_, "--filesystem-writepath", CommandPathText(staging.Path()), option, name},
                                    env_, kToolTimeLimitSeconds, stall);
    if (confinePrDownloader_) run.writableFolder = staging.Path().string();
    CommandResult result;
    const bool ran = RunSyncCommandRun(run, lines_, &result);
    reason = RapidListsProblem(lists);
    if (!reason.empty()) {
      lines_.push_back("sync: nothing pr-downloader fetched is kept: " + reason);
      return PrDownloaderRun::Failed;
    }
    const std::size_t damaged =
        result.ending == CommandEnding::Exited ? staging.RemoveDamagedPoolFiles(lines_) : std::size_t{0};
    if (ran) {
      // Its archives keep clear of every data folder the engine reads.
      if (staging.Install(lines_, MapShelf(settings_))) {
        prdPlacedMaps_ = staging.PlacedMaps();
        return PrDownloaderRun::Done;
      }
      reason = "what pr-downloader fetched could not be put in place: " + staging.Error();
      return PrDownloaderRun::Failed;
    }
    lines_.push_back("sync: pr-downloader did not finish; what it fetched is removed");
    reason = PrDownloaderFailure(result);
    if (damaged > 0) {
      reason += "; it found " + std::to_string(damaged) + " damaged pool file" + (damaged == 1 ? "" : "s") +
                ", which " + (damaged == 1 ? "was" : "were") + " removed";
      return PrDownloaderRun::Repaired;
    }
    return PrDownloaderRun::Failed;
  }

  // The end of one item's step: "<item>: 100%", or "<item>: failed" and why.
  // A failed step is no verdict yet: the others still run, and the verdict
  // comes once, with the final event.
  // `kind` and `name` say what the item is in the verdict ("map", "Delta").
  void FinishStep(DownloadItem item, const std::string& kind, const std::string& name, bool done,
                  const std::string& failureLine, const std::string& reason) {
    const std::string shown = kind + " " + StripControlCharacters(name);
    if (done) {
      DownloadEvent arrived = ItemPercentEvent(item, name, 100);
      arrived.outcome = ItemOutcome::Arrived;
      manager_.Report(std::move(arrived));
      arrivals_.push_back("arrived: " + shown);
      return;
    }
    if (CancelRequested()) {
      DownloadEvent cut = ItemEvent(item, name, "cancelled");
      cut.outcome = ItemOutcome::Cancelled;
      manager_.Report(std::move(cut));
      cancelled_ = true;
      return;
    }
    DownloadEvent failed = ItemEvent(item, name, "failed: " + reason);
    failed.outcome = ItemOutcome::Failed;
    manager_.Report(std::move(failed));
    lines_.push_back(failureLine);
    failures_.push_back(shown + " failed: " + reason);
    ok_ = false;
  }

  // The engine: its release archives first, then pr-downloader; each route
  // installs only what MayInstallEngine allows.
  void SyncEngine() {
    const std::string& v = battle_.engineVersion;
    if (battle_.engineLocal || v.empty()) return;
    manager_.Report(ItemPercentEvent(DownloadItem::Engine, v, 0));
    bool done = false;
    std::string reason;
    if (!IsSafeEngineVersion(v)) {
      lines_.push_back(EngineVersionRefusal(v));
      reason = v.size() > kMaxEngineVersionBytes ? "the version name is too long for an engine folder"
                                                 : "the version name holds characters an engine folder may not";
    } else {
      EngineReleaseFailure failure;
      done =
          DownloadEngineRelease(battle_, settings_, curl_, wget_, sevenZip_, lines_, &failure, allowUnverifiedEngine_);
      reason = failure.reason;
      // An archive that failed its release's checksum is never fetched
      // another way, nor one that waits for the player's word; a full disk
      // would fail the other way too.
      if (!done && !failure.refused && !failure.unverified && !failure.diskFull && !prd_.empty() && !StopRequested()) {
        std::string prdReason;
        if (MayInstallEngine(EngineOrigin::PrDownloader, allowUnverifiedEngine_)) {
          manager_.Report(ItemEvent(DownloadItem::Engine, v, "pr-downloader"));
          done = RunPrDownloader("--download-engine", v, prdReason);
          if (done) MarkPrDownloaderEngine(v);
        } else {
          lines_.push_back("sync: pr-downloader is not asked for engine " + v +
                           " without the player's word: " + UnverifiedEngineReason(EngineOrigin::PrDownloader));
          failure.unverified = true;
          failure.origin = EngineOrigin::PrDownloader;
          prdReason = "it could not be verified: " + UnverifiedEngineReason(EngineOrigin::PrDownloader);
        }
        if (!done) reason = (reason.empty() ? std::string() : reason + "; ") + prdReason;
      }
      if (reason.empty()) reason = "no source offers this engine version";
      if (!done && failure.unverified) unverifiedEngine_ = failure.origin;
    }
    FinishStep(DownloadItem::Engine, "engine", v, done, "sync: failed to download engine " + StripControlCharacters(v),
               reason);
  }

  // pr-downloader puts an engine in engine/<version>, or a platform's
  // folder between: each such folder is marked as installed on the
  // player's word.
  void MarkPrDownloaderEngine(const std::string& version) {
    const fs::path engines = writeDir_ / "engine";
    std::error_code ec;
    if (fs::is_directory(engines / version, ec)) MarkUnverified(engines / version, EngineOrigin::PrDownloader, lines_);
    for (auto it = fs::directory_iterator(engines, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::error_code kindError;
      if (!IsHiddenName(it->path()) && fs::is_directory(it->path() / version, kindError))
        MarkUnverified(it->path() / version, EngineOrigin::PrDownloader, lines_);
    }
  }

  void SyncGame() {
    const std::string& g = battle_.gameName;
    if (battle_.gameLocal || g.empty()) return;
    manager_.Report(ItemPercentEvent(DownloadItem::Game, g, 0));
    bool done = false;
    std::string reason;
    const std::string problem = NameProblem(g);
    if (!problem.empty()) {
      lines_.push_back("sync: game " + problem);
      reason = problem;
    } else if (!prd_.empty()) {
      manager_.Report(ItemEvent(DownloadItem::Game, g, "pr-downloader"));
      done = RunPrDownloader("--download-game", g, reason);
    } else {
      reason = "games come through pr-downloader, which was not found";
    }
    FinishStep(DownloadItem::Game, "game", g, done,
               "sync: failed to download game/mod " + StripControlCharacters(g) +
                   "; configure pr-downloader/Rapid for this game",
               reason);
  }

  void SyncMap() {
    const std::string& m = battle_.mapName;
    if (battle_.mapLocal || m.empty()) return;
    manager_.Report(ItemPercentEvent(DownloadItem::Map, m, 0));
    bool done = false;
    std::string reason;
    const std::string problem = NameProblem(m);
    if (!problem.empty()) {
      lines_.push_back("sync: map " + problem);
      reason = problem;
    } else {
      PlacedArchive placed;
      done = DownloadMapFromMirror(
          battle_, settings_, curl_, wget_, lines_, [&](const DownloadEvent& event) { manager_.Report(event); },
          &reason, &placed);
      // The map is here only once the program takes it: the verdict comes
      // after the check. A map it refuses is fetched no other way.
      if (done) {
        reason = RefusalOfArrivedMaps({placed});
        done = reason.empty();
      }
      if (!done && !placedRefusedMap_ && !prd_.empty() && !StopRequested()) {
        manager_.Report(ItemEvent(DownloadItem::Map, m, "pr-downloader"));
        std::string prdReason;
        prdPlacedMaps_.clear();
        done = RunPrDownloader("--download-map", m, prdReason);
        // What pr-downloader brings is checked the same way.
        if (done) {
          prdReason = RefusalOfArrivedMaps(prdPlacedMaps_);
          done = prdReason.empty();
        }
        if (!done) reason = (reason.empty() ? std::string() : reason + "; ") + prdReason;
      }
      if (reason.empty()) reason = "no map mirror is set and pr-downloader was not found";
    }
    FinishStep(DownloadItem::Map, "map", m, done,
               "map not found on server, cannot download: " + StripControlCharacters(m), reason);
  }

  // The program's check of the map archives a step put in place: the first
  // refusal in the player's words, empty when it takes them all. A map is
  // here only once the program takes it, so the verdict comes after this.
  std::string RefusalOfArrivedMaps(const std::vector<PlacedArchive>& placed) {
    for (const PlacedArchive& map : placed) {
      manager_.Report(ItemEvent(DownloadItem::Map, battle_.mapName, "checking " + map.name));
      std::string refusal = RefusalOfArrivedMap(manager_.ArchiveCheck(), map, lines_);
      if (refusal.empty()) continue;
      placedRefusedMap_ = true;
      return refusal;
    }
    return {};
  }

  // Every line gathered, then one verdict: each item that failed with its
  // reason, then each that arrived; an engine that waits for the player's
  // word is asked about with it.
  void ReportVerdict() {
    for (const std::string& line : lines_) manager_.Report({Running, line, false});
    if (cancelled_) {
      // Neither a failure nor a success: what arrived before the cancel
      // stays and is scanned.
      std::string text = "sync cancelled";
      for (const std::string& failure : failures_) text += "\n" + failure;
      for (const std::string& arrival : arrivals_) text += "\n" + arrival;
      manager_.Report({Cancelled, text, !arrivals_.empty()});
      manager_.FinishWorker(Cancelled);
      return;
    }
    if (ok_) {
      std::string text = "sync complete; rescanning local content";
      for (const std::string& arrival : arrivals_) text += "\n" + arrival;
      manager_.Report({Complete, text, true});
      manager_.FinishWorker(Complete);
      return;
    }
    std::string text = "sync failed";
    for (const std::string& failure : failures_) text += "\n" + failure;
    for (const std::string& arrival : arrivals_) text += "\n" + arrival;
    const std::string& v = battle_.engineVersion;
    if (unverifiedEngine_) {
      manager_.NoteUnverifiedEngine(battle_);
      text +=
          "\nthe engine " + StripControlCharacters(v) + " could not be verified; it is installed only if you confirm";
    }
    // What did arrive is scanned, so the battle shows it.
    DownloadEvent verdict{Failed, text, !arrivals_.empty() || placedRefusedMap_};
    if (unverifiedEngine_) {
      verdict.itemName = v;
      verdict.needsConfirmation = true;
      verdict.unverifiedReason = UnverifiedEngineReason(*unverifiedEngine_);
    }
    manager_.Report(std::move(verdict));
    manager_.FinishWorker(Failed);
  }

  DownloadManager& manager_;
  const BattleInfo& battle_;
  const Settings& settings_;
  const bool allowUnverifiedEngine_;
  std::string prd_, curl_, wget_, sevenZip_;
  std::vector<std::string> env_;    // the assignments of every pr-downloader run
  std::string rapidMasterProblem_;  // why the rapid repository's address cannot be used, if so
  fs::path writeDir_;
  std::string prdText_;
  // Its writes are kept beneath its run's folder, whatever a repository says.
  bool confinePrDownloader_ = false;
  bool ok_ = true;
  // The player cancelled: the step that ran was cut short.
  bool cancelled_ = false;
  // The map arrived but the program refuses it: the scan is to see it.
  bool placedRefusedMap_ = false;
  // The map archives the last finished pr-downloader run put in place.
  std::vector<PlacedArchive> prdPlacedMaps_;
  std::vector<std::string> lines_;     // the result lines, reported before the verdict
  std::vector<std::string> failures_;  // "<item> failed: <reason>"
  std::vector<std::string> arrivals_;  // "arrived: <item>"
  // Where the engine would have come from, when it waits for the player's word.
  std::optional<EngineOrigin> unverifiedEngine_;
};

}  // namespace

void DownloadManager::RunBattleSync(DownloadManager* manager, BattleInfo battle, Settings settings,
                                    bool allowUnverifiedEngine) {
  BattleSyncRun(*manager, battle, settings, allowUnverifiedEngine).Run();
}

}  // namespace palvestrine
