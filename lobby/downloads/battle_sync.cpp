#include <system_error>

#include "lobby/downloads/command_runner.h"
#include "lobby/downloads/content_folders.h"
#include "lobby/downloads/download_manager.h"
#include "lobby/downloads/download_text.h"
#include "lobby/downloads/engine_release.h"
#include "lobby/downloads/map_mirror.h"
#include "lobby/downloads/pr_downloader_leftovers.h"
#include "lobby/downloads/stop_flag.h"
#include "lobby/downloads/tool_discovery.h"
#include "lobby/session/windows_conventions.h"
#include "platform/executable_file.h"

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
      if (it->is_directory(ec) && !it->is_symlink(ec)) folders.push_back(it->path());
    }
  }
  std::string found = FindInFolders(folders);
  if (!found.empty()) return found;
  std::vector<fs::path> path;
  for (const std::string& folder : platform::SearchPathFolders(GetEnvOr("PATH", ""))) path.emplace_back(folder);
  return FindInFolders(path);
}

void DownloadManager::RunBattleSync(DownloadManager* manager, BattleInfo battle, Settings settings,
                                    bool allowUnverifiedEngine) {
  const std::string prd = FindPrDownloader(settings);
  std::vector<std::string> env;
  if (settings.rapid_repo_source == "dovrak") {
    const std::string url =
        settings.rapid_repo_master_url.empty() ? std::string(kDovrakMasterListUrl) : settings.rapid_repo_master_url;
    env.push_back("PRD_RAPID_REPO_MASTER=" + url);
  }
  const std::string curl = FindTool(settings.curl_executable, {"curl"});
  const std::string wget = FindTool(settings.wget_executable, {"wget"});
  const std::string sevenZip = FindTool("", kSevenZipNames);
  const fs::path writeDir = SyncWriteDirectory(settings);
  const std::string prdText = CommandPathText(prd);
  const std::string writeDirText = CommandPathText(writeDir);
  std::error_code ec;
  fs::create_directories(writeDir, ec);

  manager->Report({Running, "sync started for battle " + std::to_string(battle.id), false});
  std::vector<std::string> lines;
  lines.push_back(prd.empty() ? "sync: direct download mode active for missing content"
                              : "sync: using pr-downloader at " + prdText);
  lines.push_back(env.empty() ? "sync: rapid repo source SpringRTS/default"
                              : "sync: rapid repo source Dovrak (" + RedactUrl(env[0]) + ")");
  bool ok = true;
  // The player cancelled: the step that ran was cut short, and no later one starts.
  bool cancelled = false;
  std::vector<std::string> failures;  // "<item> failed: <reason>"
  std::vector<std::string> arrivals;  // "arrived: <item>"
  // pr-downloader for one item; on failure `reason` says why in plain words.
  auto runPrd = [&](const char* option, const std::string& name, std::string& reason) {
    const size_t from = lines.size();
    // The same speed floor as every other transfer, over the bytes its
    // progress lines count (it writes into many files of its own choosing).
    StallWatch stall = TransferStall();
    stall.progressLineFloor = true;
    const PrDownloaderLeftovers leftovers(writeDir);
    if (RunSyncCommand({prdText, "--filesystem-writepath", writeDirText, option, name}, lines, env,
                       kToolTimeLimitSeconds, stall))
      return true;
    // A run cut short or failed takes back what it left half made.
    leftovers.RemoveAdded(lines);
    std::string said;
    for (size_t i = from; i < lines.size(); ++i) said += lines[i] + "\n";
    size_t stalled = said.find("stalled: no data for ");
    if (stalled == std::string::npos) stalled = said.find("too slow: less than ");
    const size_t exit = said.rfind("sync command failed with exit ");
    if (stalled != std::string::npos)
      reason = "pr-downloader " + said.substr(stalled, said.find('\n', stalled) - stalled);
    else if (exit != std::string::npos)
      reason =
          "pr-downloader could not fetch it (exit " + said.substr(exit + 30, said.find('\n', exit) - exit - 30) + ")";
    else
      reason = "pr-downloader could not fetch it";
    return false;
  };
  // The end of one item's step: "<item>: 100%", or "<item>: failed" and why.
  // A failed step is no verdict yet: the others still run, and the verdict
  // comes once, with the final event.
  // `kind` and `name` say what the item is in the verdict ("map", "Delta").
  auto finishStep = [&](DownloadItem item, const std::string& kind, const std::string& name, bool done,
                        const std::string& failureLine, const std::string& reason) {
    const std::string shown = kind + " " + StripControlCharacters(name);
    if (done) {
      DownloadEvent arrived = ItemPercentEvent(item, name, 100);
      arrived.outcome = ItemOutcome::Arrived;
      manager->Report(std::move(arrived));
      arrivals.push_back("arrived: " + shown);
    } else if (CancelRequested()) {
      DownloadEvent cut = ItemEvent(item, name, "cancelled");
      cut.outcome = ItemOutcome::Cancelled;
      manager->Report(std::move(cut));
      cancelled = true;
    } else {
      DownloadEvent failed = ItemEvent(item, name, "failed: " + reason);
      failed.outcome = ItemOutcome::Failed;
      manager->Report(std::move(failed));
      lines.push_back(failureLine);
      failures.push_back(shown + " failed: " + reason);
      ok = false;
    }
  };

  const std::string& v = battle.engineVersion;
  bool engineUnverified = false;
  if (!battle.engineLocal && !v.empty()) {
    manager->Report(ItemPercentEvent(DownloadItem::Engine, v, 0));
    bool done = false;
    std::string reason;
    if (!IsSafeEngineVersion(v)) {
      lines.push_back("sync: refusing engine version " + StripControlCharacters(v) +
                      ": only letters, digits and ._+- are allowed");
      reason = "the version name holds characters an engine folder may not";
    } else {
      EngineReleaseFailure failure;
      done = DownloadEngineRelease(battle, settings, curl, wget, sevenZip, lines, &failure, allowUnverifiedEngine);
      reason = failure.reason;
      // An archive that failed its release's checksum is never fetched
      // another way.
      if (!done && !failure.refused && !prd.empty() && !StopRequested()) {
        manager->Report(ItemEvent(DownloadItem::Engine, v, "pr-downloader"));
        std::string prdReason;
        done = runPrd("--download-engine", v, prdReason);
        if (!done) reason = (reason.empty() ? std::string() : reason + "; ") + prdReason;
      }
      if (reason.empty()) reason = "no source offers this engine version";
      engineUnverified = !done && failure.unverified;
    }
    finishStep(DownloadItem::Engine, "engine", v, done, "sync: failed to download engine " + StripControlCharacters(v),
               reason);
  }

  const std::string& g = battle.gameName;
  if (!cancelled && !battle.gameLocal && !g.empty()) {
    manager->Report(ItemPercentEvent(DownloadItem::Game, g, 0));
    bool done = false;
    std::string reason;
    const std::string problem = NameProblem(g);
    if (!problem.empty()) {
      lines.push_back("sync: game " + problem);
      reason = problem;
    } else if (!prd.empty()) {
      manager->Report(ItemEvent(DownloadItem::Game, g, "pr-downloader"));
      done = runPrd("--download-game", g, reason);
    } else {
      reason = "games come through pr-downloader, which was not found";
    }
    finishStep(DownloadItem::Game, "game", g, done,
               "sync: failed to download game/mod " + StripControlCharacters(g) +
                   "; configure pr-downloader/Rapid for this game",
               reason);
  }

  const std::string& m = battle.mapName;
  if (!cancelled && !battle.mapLocal && !m.empty()) {
    manager->Report(ItemPercentEvent(DownloadItem::Map, m, 0));
    bool done = false;
    std::string reason;
    const std::string problem = NameProblem(m);
    if (!problem.empty()) {
      lines.push_back("sync: map " + problem);
      reason = problem;
    } else {
      done = DownloadMapFromMirror(
          battle, settings, curl, wget, lines, [&](const DownloadEvent& event) { manager->Report(event); }, &reason);
      if (!done && !prd.empty() && !StopRequested()) {
        manager->Report(ItemEvent(DownloadItem::Map, m, "pr-downloader"));
        std::string prdReason;
        done = runPrd("--download-map", m, prdReason);
        if (!done) reason = (reason.empty() ? std::string() : reason + "; ") + prdReason;
      }
      if (reason.empty()) reason = "no map mirror is set and pr-downloader was not found";
    }
    finishStep(DownloadItem::Map, "map", m, done,
               "map not found on server, cannot download: " + StripControlCharacters(m), reason);
  }

  for (const std::string& line : lines) manager->Report({Running, line, false});
  if (cancelled) {
    // Neither a failure nor a success: what arrived before the cancel stays
    // and is scanned.
    std::string text = "sync cancelled";
    for (const std::string& failure : failures) text += "\n" + failure;
    for (const std::string& arrival : arrivals) text += "\n" + arrival;
    manager->Report({Cancelled, text, !arrivals.empty()});
    manager->FinishWorker(Cancelled);
    return;
  }
  if (ok) {
    std::string text = "sync complete; rescanning local content";
    for (const std::string& arrival : arrivals) text += "\n" + arrival;
    manager->Report({Complete, text, true});
  } else {
    // One verdict: each item that failed with its reason, then each that
    // arrived.
    std::string text = "sync failed";
    for (const std::string& failure : failures) text += "\n" + failure;
    for (const std::string& arrival : arrivals) text += "\n" + arrival;
    if (engineUnverified) {
      manager->NoteUnverifiedEngine(battle);
      text +=
          "\nthe engine " + StripControlCharacters(v) + " could not be verified; it is installed only if you confirm";
    }
    // What did arrive is scanned, so the battle shows it.
    DownloadEvent verdict{Failed, text, !arrivals.empty()};
    if (engineUnverified) {
      verdict.itemName = v;
      verdict.needsConfirmation = true;
    }
    manager->Report(std::move(verdict));
  }
  manager->FinishWorker(ok ? Complete : Failed);
}

}  // namespace palvestrine
