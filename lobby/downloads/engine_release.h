#pragma once
// Fetching an engine version as a release archive and unpacking it into the
// engine folder of the install folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "lobby/session/battle_info.h"
#include "lobby/session/settings.h"

namespace palvestrine {

struct ReleaseAsset {
  std::string name;    // "name"
  std::string url;     // "browser_download_url"
  uint64_t size = 0;   // "size"; 0 when not given
  std::string sha256;  // from "digest" ("sha256:<hex>"), lower-case hex; empty when not given
};

// The longest version taken: its archive names must still be names a
// download may take.
inline constexpr size_t kMaxEngineVersionBytes = 100;

// At most kMaxEngineVersionBytes letters, digits and ._+-, not starting with
// '.' or '-': a version that may name a folder and stand on a command line.
bool IsSafeEngineVersion(const std::string& version);
// The log line that refuses a version IsSafeEngineVersion does not take.
std::string EngineVersionRefusal(const std::string& version);

// The archive names an engine version is published under, best first, for
// the current Windows switch.
std::vector<std::string> EngineArchiveNames(const std::string& version);

// The release's archives from the service's release metadata (json); false
// with the assets cleared when the document is not what it should be, is
// larger than the release metadata's cap or nests deeper than 32 levels.
bool ParseReleaseAssets(const std::string& json, std::vector<ReleaseAsset>& assets);

// Reads a listing: `tar -tf` (a name a line) or `7z l -slt` (names after the
// "----------" line, their sizes added to `total`, links noted in `links`).
void ReadArchiveListing(const std::string& listing, bool sevenZip, std::vector<std::string>& names,
                        std::vector<std::string>& links, uintmax_t& total);

// Why an entry name in an engine archive's listing is refused (control
// characters, a backslash, an absolute name or a ".." part); empty when it
// stays inside the folder it is unpacked into.
std::string EngineEntryNameProblem(const std::string& name);

// Adds up the sizes in a verbose tar listing (tar --numeric-owner -tvf);
// false with the reason when an entry is a special file (device, fifo),
// a line cannot be read, or the total passes `maxTotal`.
bool SumTarListing(const std::string& listing, uintmax_t maxTotal, uintmax_t& total, std::string& problem);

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

// Unpacks the archive (tar for .tar.gz/.tgz/.tar.xz/.tar, 7-Zip otherwise)
// into a fresh private folder beside `target`, refuses it when an entry is
// absolute, climbs out with "..", holds a backslash or control bytes, is a
// link that leaves the folder, or the whole is too large, and only then moves
// the result to `target` (replacing what was there).
// `refusal` (when given) gets why an archive was refused or could not be
// unpacked; `diskFull` (when given) tells that the disk was full.
bool ExtractEngineArchive(const std::filesystem::path& archive, const std::filesystem::path& target,
                          const std::string& sevenZip, std::vector<std::string>& log, std::string* refusal = nullptr,
                          bool* diskFull = nullptr);

}  // namespace palvestrine
