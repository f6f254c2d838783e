#pragma once
// Fetching an engine version as a release archive and unpacking it into the
// engine folder of the install folder: which archives are tried from where,
// and which of them the program may install.

#include <filesystem>
#include <string>
#include <vector>

#include "lobby/session/battle_info.h"
#include "lobby/session/settings.h"

namespace palvestrine {

// Where an engine comes from, as far as the program can vouch for it.
enum class EngineOrigin {
  CheckedArchive,          // an archive that matched the sha256 checksum its release lists
  ArchiveWithoutChecksum,  // an archive from the release host, which gave no checksum for it
  OtherMirror,             // an archive from a mirror that is not the release host
  PrDownloader,            // what pr-downloader fetches, which nothing here can check
};

// The one rule every route asks before it installs an engine: only a checked
// archive, unless the player agreed to install one that could not be
// verified. An engine is a program the player will run.
bool MayInstallEngine(EngineOrigin origin, bool playerAgreed);

// Why an engine of that origin could not be verified, in plain words ("the
// release host gave no checksum for it"); empty for a checked archive.
std::string UnverifiedEngineReason(EngineOrigin origin);

// Marks the engine just installed into `engineFolder` from that origin on
// the player's word (MarkEngineUnverified), so that every later run knows
// it; a mark that cannot be written is noted in `log`.
void MarkUnverified(const std::filesystem::path& engineFolder, EngineOrigin origin, std::vector<std::string>& log);

// Why an engine release download failed.
struct EngineReleaseFailure {
  // An archive did not match the size or sha256 checksum its release lists:
  // the archive is deleted and the engine must come from nowhere else.
  bool refused = false;
  // The archive found could not be verified (MayInstallEngine): it was not
  // installed, and may be only once the player has agreed; `origin` says
  // where it came from.
  bool unverified = false;
  EngineOrigin origin = EngineOrigin::CheckedArchive;
  // The archive could not be unpacked for want of disk space: no other
  // archive would fare better.
  bool diskFull = false;
  std::string reason;  // in plain words, for the player
  // The reason is only that an archive was not there (HTTP not found): any
  // other failure says more.
  bool missing = false;
};

// Where engine archives are downloaded to: working_directory/downloads, else
// the default launch folder's.
std::filesystem::path EngineDownloadFolder(const Settings& settings);

// Downloads the battle's engine version (release metadata first when the
// mirror is the release host, then mirror/version/archive) and unpacks it
// into SyncWriteDirectory/engine/<version>. Appends its lines to `log`. An
// archive the release lists a checksum for is checked against it, on every
// route (curl, wget, the built-in download); a mismatch ends the download.
// Any other archive (the release host listed no sha256 checksum for it, or
// it comes from another mirror) is installed only with `allowUnverified`
// (the player agreed). An archive is fetched at most once a call.
bool DownloadEngineRelease(const BattleInfo& battle, const Settings& settings, const std::string& curl,
                           const std::string& wget, const std::string& sevenZip, std::vector<std::string>& log,
                           EngineReleaseFailure* failure = nullptr, bool allowUnverified = false);

}  // namespace palvestrine
