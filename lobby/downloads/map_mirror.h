#pragma once
// The map mirror: its HTML listing of map archives, and fetching one map
// file from it with curl, wget or the built-in download.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lobby/downloads/command_runner.h"
#include "lobby/downloads/download_event.h"
#include "lobby/downloads/download_text.h"
#include "lobby/downloads/map_file_placement.h"
#include "lobby/downloads/mirror_url.h"
#include "lobby/session/battle_info.h"
#include "lobby/session/settings.h"

namespace palvestrine {

// Hears a map download's progress as it comes: events about the map.
using LineCallback = std::function<void(const DownloadEvent&)>;

// The archive file names the page links to, in page order, each once. A
// link's last path segment is taken, HTML entities and %XX escapes decoded;
// names that are not content archives or not safe file names (hidden,
// overlong: IsSafeDownloadName) are left out, and so is every link that
// is not relative to the page (with a scheme or a leading '/') or climbs
// out of its folder. At most kMaxMirrorIndexEntries are kept; `more` (when
// given) tells whether the page names another one beyond them.
std::vector<std::string> ExtractArchiveLinks(const std::string& page, bool* more = nullptr);

// An archive a listing links to: its file name, and the sub-folder of the
// mirror it lies in ("a/b", decoded; "" for the mirror's own folder).
struct MirrorLink {
  std::string name;
  std::string folder;
};
// ExtractArchiveLinks with where each archive lies: a link into the mirror's
// folder or a sub-folder of it (relative, by path or by address on the
// mirror's own host) keeps that folder; a link that leaves the mirror ("..",
// another scheme, host or path) or goes through a folder that is no plain
// name is left out: only what can be fetched from the mirror and installed
// is listed.
std::vector<MirrorLink> ExtractArchiveLinkPlaces(const std::string& page, const std::string& mirrorUrl,
                                                 bool* more = nullptr);
// The decoded folder of an encoded path below the mirror ("a/b" of
// "a/b/x.sd7"); false (and "") when a segment is not a plain folder name
// ("..", ".", empty, control bytes).
bool MirrorPathFolder(const std::string& path, std::string& folder);
// The address of a listed archive: the mirror, its folder, its name, each
// segment percent-encoded (JoinMirrorUrl).
std::string MirrorLinkUrl(const std::string& mirrorBase, const MirrorLink& link);

// Reads the listing at the mirror's folder address (JoinMirrorUrl: one
// trailing '/', however many the setting ends with) (curl, else wget, else the built-in
// download) and returns its archives; every failure gives an empty list and
// a line in `log` (an address that cannot be used as written: its problem).
std::vector<MirrorLink> ScanMapMirrorIndex(const MirrorAddress& mirror, const std::string& curl,
                                           const std::string& wget, std::vector<std::string>& log);

// The name key (NormalizeName) of a listing entry's stem: its name after the
// last '/', without the last extension (".hidden", "." and ".." stay whole).
std::string MirrorEntryStemKey(const std::string& name);

// The file names tried for a map name: spellings with '_' for blanks, 'V' or
// 'v' before version digits, lower case, without a trailing ".0", each with
// .sd7, .sdz and .7z unless it already is an archive name.
std::vector<std::string> MapBaseNames(const std::string& mapName);
std::vector<std::string> MapCandidateFileNames(const std::string& mapName);
// How well a listing entry names the map: 2 by the map's name (MapNameKeys),
// 1 by the map's name without its version ("NAME 1.0" finds NAME.sdz: a
// mirror may leave the version out of its file names), 0 not at all.
int MirrorEntryMatch(const std::string& entry, const std::string& mapName);
inline bool MirrorEntryMatchesMap(const std::string& entry, const std::string& mapName) {
  return MirrorEntryMatch(entry, mapName) > 0;
}

// Runs a curl or wget download, turning the percentages it prints on standard
// error into "map download <map>: N%" texts for `onLine` as they come, then
// logs the first 20 lines of its output. True when it ended with status 0.
// `watchFile` is the file the tool writes: a transfer whose file stops
// growing for the stall limit is ended. On failure `failure` (when given)
// says why (TransferFailureReason). `runner` runs the command (RunCommand
// when empty).
bool RunLoggedMapDownload(const std::vector<std::string>& arguments, const std::string& mapName,
                          std::vector<std::string>& log, const LineCallback& onLine, const std::string& watchFile = "",
                          FetchFailure* failure = nullptr,
                          const std::function<CommandResult(const CommandRun&)>& runner = {});

// Downloads `fileName` from `mirror` into the shelf's folder with curl,
// else wget, else the built-in download. The file is written in a private
// folder and kept only when the transfer succeeded and it is a plausible
// archive; a refused name, a failed or an implausible download leaves no
// file. It is put in place by the one rule (PlaceMapFile: the first name of
// MapFileNames free in every data folder, without regard to case; a local
// archive of the same bytes is the map already), which `placedAs` (when
// given) receives. On failure `failure` (when given) says why: the HTTP
// status, "received N of M bytes", "not a map archive", "cannot write to the
// folder". `folder` is the mirror's sub-folder the file
// lies in (MirrorLink).
bool FetchMapFile(const MirrorAddress& mirror, const ArchiveShelf& shelf, const std::string& fileName,
                  const std::string& mapName, const std::string& curl, const std::string& wget,
                  std::vector<std::string>& log, const LineCallback& onLine, FetchFailure* failure = nullptr,
                  const std::string& folder = "", PlacedArchive* placedAs = nullptr);

// The battle's map from the mirror: the listing entries that match it first
// (the closer matches first, MirrorEntryMatch), then the candidate file
// names. True when a map file arrived, which `placedAs` (when given)
// receives; otherwise `reason` (when given) holds the most telling failure
// of the files tried.
bool DownloadMapFromMirror(const BattleInfo& battle, const Settings& settings, const std::string& curl,
                           const std::string& wget, std::vector<std::string>& log, const LineCallback& onLine,
                           std::string* reason = nullptr, PlacedArchive* placedAs = nullptr);

}  // namespace palvestrine
