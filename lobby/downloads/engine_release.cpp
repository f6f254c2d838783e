/*
 * Fetches one engine version as a release archive and unpacks it into the engine folder.
 * DownloadEngineRelease builds a one-use object whose Run checks the version and the mirror,
 * prepares the folders, reads the release's asset list when the mirror is the release host, and
 * then tries the listed assets before the mirror's own paths. Both routes go through
 * FetchAndUnpack and share one failure record, whose flags decide whether another archive may
 * still be tried. An archive without a listed checksum is installed only if the player agreed, and
 * the engine folder is then marked.
 */
#include "lobby/downloads/engine_release.h"

#include <set>
#include <system_error>

#include "framework/core/ascii_text.h"
#include "lobby/content/engine_trust.h"
#include "lobby/content/launch_folders.h"
#include "lobby/downloads/command_runner.h"
#include "lobby/downloads/content_folders.h"
#include "lobby/downloads/download_text.h"
#include "lobby/downloads/engine_archive_fetch.h"
#include "lobby/downloads/engine_release_metadata.h"
#include "lobby/downloads/engine_unpack.h"
#include "lobby/downloads/engine_version.h"
#include "lobby/downloads/mirror_url.h"
#include "platform/private_folder.h"

namespace palvestrine {
namespace fs = std::filesystem;

fs::path EngineDownloadFolder(const Settings& settings) {
  return settings.working_directory.empty() ? DefaultLaunchFolder() / "downloads"
                                            : settings.working_directory / "downloads";
}

bool MayInstallEngine(EngineOrigin origin, bool playerAgreed) {
  return origin == EngineOrigin::CheckedArchive || playerAgreed;
}

std::string UnverifiedEngineReason(EngineOrigin origin) {
  switch (origin) {
    case EngineOrigin::CheckedArchive: return {};
    case EngineOrigin::ArchiveWithoutChecksum: return "the release host gave no checksum for it";
    case EngineOrigin::OtherMirror:
      return "it comes from a mirror that is not the release host, which gives no checksum";
    case EngineOrigin::PrDownloader: return "it would come through pr-downloader, whose downloads cannot be checked";
  }
  // Reached only by a value outside the enumerators, as each of them returns above.
  return {};
}

void MarkUnverified(const fs::path& engineFolder, EngineOrigin origin, std::vector<std::string>& log) {
  if (!MarkEngineUnverified(engineFolder, UnverifiedEngineReason(origin)))
    log.push_back("sync: cannot mark the engine in " + engineFolder.string() + " as installed unverified");
}

namespace {

// One engine release download: where archives come from and go, what the
// release lists of them, and the archives already fetched.
class EngineReleaseDownload {
 public:
  // Everything but the flag is kept by reference, so the arguments must outlive the object;
  // DownloadEngineRelease runs it as a temporary within one statement.
  EngineReleaseDownload(const BattleInfo& battle, const Settings& settings, const std::string& curl,
                        const std::string& wget, const std::string& sevenZip, std::vector<std::string>& log,
                        EngineReleaseFailure& failure, bool allowUnverified)
      : version_(battle.engineVersion),
        settings_(settings),
        curl_(curl),
        wget_(wget),
        sevenZip_(sevenZip),
        log_(log),
        failure_(failure),
        allowUnverified_(allowUnverified) {}

  // The version is checked before it becomes part of a path or an address, and the assets are read
  // before either route because both look up checksums in them.
  bool Run() {
    // With no mirror or no version there is nothing to try: no log line and no reason is left for
    // the caller.
    if (settings_.engine_mirror_url.empty() || version_.empty()) return false;
    if (!IsSafeEngineVersion(version_)) {
      log_.push_back(EngineVersionRefusal(version_));
      return false;
    }
    mirror_ = MirrorAddress(settings_.engine_mirror_url);
    if (!mirror_.problem.empty()) {
      log_.push_back("sync: " + mirror_.UnusableText("engine mirror"));
      failure_.reason = mirror_.UnusableText("engine mirror");
      return false;
    }
    if (!PrepareFolders()) return false;
    mirror_.url = MirrorBase(mirror_.url);
    // Plain http is allowed only when the mirror itself is an http address. The same policy then
    // governs the metadata request and the archive fetches.
    policy_.allowHttp = UrlScheme(mirror_.url) == "http";
    // From the release host an archive needs its release's checksum.
    releaseHost_ = IsReleaseHostMirror(settings_.engine_release_host, mirror_.url);
    // For any other mirror `assets_` stays empty: FromListedAssets tries nothing, and what
    // FromMirror fetches counts as OtherMirror.
    if (releaseHost_) ReadAssets();
    return FromListedAssets() || FromMirror();
  }

 private:
  bool PrepareFolders() {
    downloads_ = EngineDownloadFolder(settings_);
    std::string error;
    if (!settings_.working_directory.empty()) {
      std::error_code ec;
      fs::create_directories(settings_.working_directory, ec);
    }
    if (!platform::MakePrivateFolder(downloads_.string(), &error)) {
      log_.push_back("sync: cannot prepare the download folder " + downloads_.string() + ": " + error);
      return false;
    }
    // Only worked out here; ExtractEngineArchive puts the folder in place. Version 105.0 gives a
    // path ending in engine/105.0.
    engineFolder_ = SyncWriteDirectory(settings_) / "engine" / version_;
    return true;
  }

  // A failure here is logged but does not end the run. The list is then empty, so an archive found
  // on the release host has no checksum and needs the player's agreement.
  void ReadAssets() {
    const std::string metadataUrl = ReleaseMetadataUrl(settings_.engine_release_api_host, version_);
    log_.push_back("sync: querying GitHub release metadata for engine");
    if (!policy_.Allows(metadataUrl)) {
      log_.push_back("sync: refusing release metadata from " + RedactUrl(metadataUrl) + ": only https is allowed");
      return;
    }
    std::string text;
    std::string why;
    if (!ReadReleaseMetadata(metadataUrl, downloads_, curl_, wget_, log_, text, why) || text.empty())
      log_.push_back("sync: failed to read GitHub release metadata" + (why.empty() ? "" : ": " + why));
    else if (!ParseReleaseAssets(text, assets_))
      log_.push_back("sync: failed to parse GitHub release metadata");
    else
      log_.push_back("sync: GitHub release has " + std::to_string(assets_.size()) + " assets");
  }

  // The release's own word on an archive of that name, wherever it is
  // fetched from.
  const ReleaseAsset* Listed(const std::string& name) const {
    // The first match wins. The pointer stays valid through both routes because `assets_` is not
    // changed after ReadAssets.
    for (const ReleaseAsset& asset : assets_)
      if (AsciiLower(asset.name) == AsciiLower(name)) return &asset;
    return nullptr;
  }

  // Nothing else is tried after an archive that failed its checksum, one
  // that waits for the player's word, or a full disk.
  bool Final() const { return failure_.refused || failure_.unverified || failure_.diskFull; }

  // Goes by the order of EngineArchiveNames, not by the order in which the release lists its
  // assets.
  bool FromListedAssets() {
    for (const std::string& candidate : EngineArchiveNames(version_)) {
      const ReleaseAsset* asset = Listed(candidate);
      if (!asset) continue;
      std::string reason;
      // The name comes from the metadata and becomes a file name in the download folder, so it is
      // checked before a path is built from it.
      if (!IsSafeDownloadName(asset->name, &reason)) {
        log_.push_back("sync: refusing release asset " + StripControlCharacters(asset->name) + ": " + reason);
        failure_.reason = "the release lists an archive under a name that is not allowed: " + reason;
        failure_.missing = false;
        continue;
      }
      // The address is the release's own, so the mirror's credential is not sent with it.
      if (FetchAndUnpack(asset->url, asset->name, asset, {})) return true;
      if (Final()) return false;
    }
    return false;
  }

  bool FromMirror() {
    if (Final()) return false;
    for (const std::string& candidate : EngineArchiveNames(version_)) {
      // An archive that arrived but could not be unpacked is not fetched again.
      if (fetched_.count(AsciiLower(candidate))) continue;
      const std::string url = JoinMirrorUrl(mirror_.url, UrlEncode(version_) + "/" + UrlEncode(candidate));
      if (FetchAndUnpack(url, candidate, Listed(candidate), mirror_.credential)) return true;
      if (Final()) return false;
    }
    // A bare "not found" gives way to a sentence about the whole version, while a more telling
    // reason stays. If the first archive times out and the second is not found, the player still
    // reads about the timeout.
    if (failure_.reason.empty() || failure_.missing)
      failure_.reason = "no release archive of " + version_ + " was found";
    return false;
  }

  // `credential` goes with an address on the engine mirror.
  bool FetchAndUnpack(const std::string& url, const std::string& fileName, const ReleaseAsset* asset,
                      const AddressCredential& credential) {
    const fs::path file = downloads_ / fileName;
    FetchFailure fetch;
    if (!FetchEngineArchive(url, file, asset, policy_, curl_, wget_, log_, fetch, failure_.refused, credential)) {
      // An archive that was not there says least: an earlier, more telling
      // reason stays.
      const bool earlierSaysMore = !failure_.reason.empty() && !failure_.missing;
      if (!fetch.text.empty() && !(fetch.NotFound() && earlierSaysMore)) {
        failure_.reason = fetch.text;
        failure_.missing = fetch.NotFound();
      }
      return false;
    }
    // Noted before the origin check and the unpacking, so FromMirror skips this name even if those
    // fail. A fetch that failed is not noted and may be tried again from the mirror.
    fetched_.insert(AsciiLower(fileName));
    // A listed size alone does not make an archive checked: from the release host, an asset with a
    // size but no sha256 gives ArchiveWithoutChecksum.
    const EngineOrigin origin = asset && !asset->sha256.empty() ? EngineOrigin::CheckedArchive
                                : releaseHost_                  ? EngineOrigin::ArchiveWithoutChecksum
                                                                : EngineOrigin::OtherMirror;
    // The archive is deleted here, so a later call made with the player's agreement has to fetch
    // it again.
    if (!MayInstallEngine(origin, allowUnverified_)) {
      std::error_code ec;
      fs::remove(file, ec);
      log_.push_back("sync: engine archive " + fileName + " could not be verified (" + UnverifiedEngineReason(origin) +
                     "); not installed without the player's word");
      // Makes Final true, which ends both routes; the caller can use `origin` to tell the player
      // what is being agreed to.
      failure_.unverified = true;
      failure_.origin = origin;
      failure_.reason = "the archive " + fileName + " could not be verified: " + UnverifiedEngineReason(origin);
      failure_.missing = false;
      return false;
    }
    if (origin != EngineOrigin::CheckedArchive)
      log_.push_back("sync: installing engine archive " + fileName + " unverified, as the player agreed");
    std::string problem;
    bool diskFull = false;
    if (ExtractEngineArchive(file, engineFolder_, sevenZip_, log_, &problem, &diskFull)) {
      // Marked only after unpacking, because ExtractEngineArchive swaps the whole target folder
      // for the new one.
      if (origin != EngineOrigin::CheckedArchive) MarkUnverified(engineFolder_, origin, log_);
      return true;
    }
    // An archive that cannot be unpacked (or was refused) is not kept.
    std::error_code ec;
    fs::remove(file, ec);
    // A full disk makes Final true and stops the search; after any other unpacking failure the
    // next archive name is still tried.
    failure_.diskFull = diskFull;
    failure_.missing = false;
    // `problem` stays empty when unpacking failed without a refusal, for example because the tool
    // is unavailable. A full disk also fills it, so the flag is needed to keep that from being
    // worded as a refusal.
    failure_.reason = problem.empty() ? "the archive " + fileName + " could not be unpacked"
                      : diskFull      ? "the archive " + fileName + " could not be unpacked: " + problem
                                      : "the archive " + fileName + " was refused: " + problem;
    return false;
  }

  const std::string& version_;
  const Settings& settings_;
  const std::string& curl_;
  const std::string& wget_;
  const std::string& sevenZip_;
  std::vector<std::string>& log_;
  EngineReleaseFailure& failure_;
  const bool allowUnverified_;
  fs::path downloads_;
  fs::path engineFolder_;
  MirrorAddress mirror_;
  EngineUrlPolicy policy_;
  bool releaseHost_ = false;
  std::vector<ReleaseAsset> assets_;
  std::set<std::string> fetched_;  // lower-cased names of the archives that arrived
};

}  // namespace

bool DownloadEngineRelease(const BattleInfo& battle, const Settings& settings, const std::string& curl,
                           const std::string& wget, const std::string& sevenZip, std::vector<std::string>& log,
                           EngineReleaseFailure* failureOut, bool allowUnverified) {
  // Stands in when the caller wants no details, since Final steers the routes by this record. Run
  // does not clear the record, so a caller should pass a fresh one: a flag left set could end the
  // search early.
  EngineReleaseFailure ignoredFailure;
  EngineReleaseFailure& failure = failureOut ? *failureOut : ignoredFailure;
  return EngineReleaseDownload(battle, settings, curl, wget, sevenZip, log, failure, allowUnverified).Run();
}

}  // namespace palvestrine
