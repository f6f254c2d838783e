/*
 * Fetches a battle's map from a web mirror into the maps folder. DownloadMapFromMirror checks the
 * name and address, reads the listing, and calls FetchMapFile for matching entries and then for
 * guessed names until one succeeds. FetchMapFile downloads into a scratch folder with curl, wget
 * or the built-in download, and passes only a complete, plausible file to PlaceMapFile. Tool
 * transfers run through RunLoggedMapDownload, with a runner from FetchMapWithTool that adds the
 * credential and size cap. Progress leaves through onLine, while the reason for a failure travels
 * up in a FetchFailure.
 */
#include <system_error>

#include "framework/core/ascii_text.h"
#include "framework/core/atomic_file.h"
#include "lobby/content/archive_names.h"
#include "lobby/content/map_name_keys.h"
#include "lobby/downloads/builtin_download.h"
#include "lobby/downloads/command_runner.h"
#include "lobby/downloads/content_folders.h"
#include "lobby/downloads/content_sync_check.h"
#include "lobby/downloads/download_text.h"
#include "lobby/downloads/map_file_placement.h"
#include "lobby/downloads/map_mirror.h"
#include "lobby/downloads/stop_flag.h"
#include "lobby/downloads/tool_transfer.h"
#include "lobby/downloads/transfer_failure.h"
#include "platform/regular_file.h"
#include "platform/unique_name.h"

namespace palvestrine {
namespace fs = std::filesystem;
namespace {

constexpr size_t kSummaryLines = 20;

std::string Replaced(std::string text, char from, char to) {
  for (char& c : text) {
    if (c == from) c = to;
  }
  return text;
}

// Every 'v' or 'V' right before a digit written as `letter`.
std::string VersionLetter(std::string text, char letter) {
  // Written as i + 1 < size() because size() - 1 would wrap around on an empty text. The digit
  // test leaves ordinary words alone: with 'V', "valley v2" becomes "valley V2".
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if ((text[i] == 'v' || text[i] == 'V') && text[i + 1] >= '0' && text[i + 1] <= '9') text[i] = letter;
  }
  return text;
}

// The order is the order in which files are later tried: the name as given first, lower case last.
// Repeats drop out, so "Canyon v2" yields six spellings, not eight: the two 'v' forms equal the
// first two.
void AppendSpellings(std::vector<std::string>& names, const std::string& name) {
  const std::string underscored = Replaced(name, ' ', '_');
  AppendUnique(names, name);
  AppendUnique(names, underscored);
  AppendUnique(names, VersionLetter(name, 'V'));
  AppendUnique(names, VersionLetter(underscored, 'V'));
  AppendUnique(names, VersionLetter(name, 'v'));
  AppendUnique(names, VersionLetter(underscored, 'v'));
  AppendUnique(names, AsciiLower(name));
  AppendUnique(names, AsciiLower(underscored));
}

}  // namespace

std::vector<std::string> MapBaseNames(const std::string& mapName) {
  std::vector<std::string> names;
  AppendSpellings(names, mapName);
  // The shortened name comes after every spelling of the full one, so "Canyon 2.0" is tried in all
  // its forms before "Canyon 2".
  const std::string stem = WithoutDotZero(mapName);
  if (stem != mapName) AppendSpellings(names, stem);
  return names;
}

std::vector<std::string> MapCandidateFileNames(const std::string& mapName) {
  std::vector<std::string> candidates;
  for (const std::string& base : MapBaseNames(mapName)) {
    // A name that already ends in an archive extension gets no second one, or "Canyon.sd7" would
    // also be tried as "Canyon.sd7.sd7". If its kind is not a single file, it gives no candidate
    // at all.
    if (HasArchiveExtension(base)) {
      if (IsOneFileArchive(base)) AppendUnique(candidates, base);
      continue;
    }
    for (const ArchiveKind& kind : kArchiveKinds)
      if (kind.OneFile()) AppendUnique(candidates, base + kind.extension);
  }
  return candidates;
}

int MirrorEntryMatch(const std::string& entry, const std::string& mapName) {
  const MapNameKeys keys = MapNameKeys::OfFileName(entry);
  if (keys.Names(mapName, MapNameUse::Battle)) return 2;
  // A name without a version comes back unchanged, and the second test would only repeat the
  // first. A match found here ranks lower because the file name does not say which version it
  // holds.
  const std::string unversioned = MapNameWithoutVersion(mapName);
  if (unversioned != mapName && keys.Names(unversioned, MapNameUse::Battle)) return 1;
  return 0;
}

bool RunLoggedMapDownload(const std::vector<std::string>& arguments, const std::string& mapName,
                          std::vector<std::string>& log, const LineCallback& onLine, const std::string& watchFile,
                          FetchFailure* failure, const std::function<CommandResult(const CommandRun&)>& runner) {
  log.push_back("sync running: " + DisplayCommandLine(arguments));
  // Starts below any real percentage so that a first 0% is still reported.
  int lastPercent = -1;
  std::string pending;
  auto handleLine = [&](const std::string& raw) {
    const std::string line = StripControlCharacters(raw);
    if (line.empty()) return;
    const int percent = ParseProgressPercent(line);
    // Only a repeated value is dropped, not a smaller one: when a tool retries and falls from 80
    // back to 0, the listener hears it.
    if (percent < 0 || percent == lastPercent) return;
    lastPercent = percent;
    if (onLine) onLine(ItemPercentEvent(DownloadItem::Map, mapName, percent));
  };
  CommandRun run;
  run.arguments = arguments;
  const StallWatch stall = TransferStall(watchFile);
  run.stallSeconds = stall.seconds;
  run.watchFile = stall.watchFile;
  // curl and wget draw their progress on standard error.
  run.onErrorOutput = [&](const std::string& piece) {
    // Output arrives in pieces cut anywhere, so the unfinished tail waits in pending: "42"
    // followed by ".0%\r" is read as one line. A carriage return ends a line too, since progress
    // bars redraw themselves with it; the empty line that "\r\n" leaves is dropped by handleLine.
    pending += piece;
    size_t end;
    while ((end = pending.find_first_of("\r\n")) != std::string::npos) {
      handleLine(pending.substr(0, end));
      pending.erase(0, end + 1);
    }
  };
  const CommandResult result = runner ? runner(run) : RunCommand(run);
  // The last line may have come without a line ending, and no further piece will complete it.
  if (!pending.empty()) handleLine(pending);
  AppendOutputLines(log, CombinedOutput(result), kSummaryLines);
  if (!result.Succeeded()) {
    log.push_back(FailedCommandLine(result));
    if (failure) {
      // -1 stands for an unknown size, used when no file is watched or its size cannot be read.
      // The partial file must still exist at this point, so the caller may clear its scratch
      // folder only after this returns.
      std::error_code ec;
      const uintmax_t size = watchFile.empty() ? 0 : fs::file_size(watchFile, ec);
      *failure = TransferFailureReason(result, watchFile.empty() || ec ? -1 : static_cast<long long>(size), watchFile);
    }
    return false;
  }
  // A tool can finish without having printed 100%, or any percentage at all (lastPercent is then
  // still -1). This closes the progress at 100 without sending it twice.
  if (lastPercent <= 99 && onLine) onLine(ItemPercentEvent(DownloadItem::Map, mapName, 100));
  return true;
}

namespace {

// curl's (else wget's) command that fetches `url` into `part` and draws its
// progress.
std::vector<std::string> MapToolArguments(const std::string& curl, const std::string& wget, const std::string& part,
                                          const std::string& url) {
  // Callers rule out the built-in way first, so whatever is not curl is wget here. -f makes curl
  // fail on an HTTP error instead of saving the error page as the map. Both tools get the same
  // number of attempts: two retries after the first for curl, three tries in total for wget.
  // wget's "force" keeps the bar although standard error is not a terminal.
  if (ChooseFetchWay(curl, wget) == FetchWay::Curl)
    return {CommandPathText(curl), "-fL", "--retry", "2", "--progress-bar", "-o", CommandPathText(part), url};
  return {CommandPathText(wget),
          "--show-progress",
          "--progress=bar:force:noscroll",
          "--tries=3",
          "--waitretry=1",
          "-O",
          CommandPathText(part),
          url};
}

// Fetches the map at `url` into `part` with curl or wget under the fetch
// rules and a map archive's cap.
bool FetchMapWithTool(const std::string& url, const AddressCredential& credential, const std::string& part,
                      const std::string& fileName, const std::string& mapName, const std::string& curl,
                      const std::string& wget, std::vector<std::string>& log, const LineCallback& onLine,
                      FetchFailure* failure) {
  // RunLoggedMapDownload returns only success or failure, so the runner below notes how the
  // command ended; without it an oversized file could not be told from any other failure.
  CommandEnding ending = CommandEnding::NotStarted;
  const bool ok = RunLoggedMapDownload(MapToolArguments(curl, wget, part, url), mapName, log, onLine, part, failure,
                                       [&](const CommandRun& run) {
                                         ToolFetch fetch;
                                         fetch.run = run;
                                         fetch.credential = credential;
                                         fetch.wget = ChooseFetchWay(curl, wget) == FetchWay::Wget;
                                         fetch.limit = kMapArchiveLimit;
                                         fetch.outputFile = part;
                                         CommandResult result = RunToolFetch(std::move(fetch));
                                         ending = result.ending;
                                         return result;
                                       });
  // Has to follow the run: it replaces the general reason RunLoggedMapDownload stored in failure
  // with the size limit.
  if (ending == CommandEnding::TooLarge) {
    log.push_back("sync: map download refused: " + LimitText(kMapArchiveLimit) + ": " + fileName);
    if (failure) *failure = {FetchFailure::Kind::Other, LimitText(kMapArchiveLimit)};
  }
  return ok;
}

// Why a mirror's file of that name is not fetched, or "".
std::string MirrorFileNameProblem(const std::string& fileName) {
  std::string problem;
  if (!IsSafeDownloadName(fileName, &problem)) return problem;
  // A safe name is not enough: kinds the engine does not read from one file are refused before
  // anything is downloaded.
  if (IsOneFileArchive(fileName)) return {};
  return "not a map archive name: the engine reads a map from one file only as " +
         ArchiveExtensionsText([](const ArchiveKind& kind) { return kind.OneFile(); });
}

}  // namespace

bool FetchMapFile(const MirrorAddress& mirror, const ArchiveShelf& shelf, const std::string& fileName,
                  const std::string& mapName, const std::string& curl, const std::string& wget,
                  std::vector<std::string>& log, const LineCallback& onLine, FetchFailure* failure,
                  const std::string& folder, PlacedArchive* placedAs) {
  auto say = [&](const std::string& why) {
    if (failure) *failure = {FetchFailure::Kind::Other, why};
  };
  // The name becomes both part of the address and a path inside the scratch folder, so it is
  // checked before either is built.
  if (const std::string problem = MirrorFileNameProblem(fileName); !problem.empty()) {
    log.push_back("sync: refusing map file name " + StripControlCharacters(fileName) + ": " + problem);
    say("refused file name: " + problem);
    return false;
  }
  if (!mirror.problem.empty()) {
    log.push_back("sync: " + mirror.UnusableText("map mirror"));
    say(mirror.UnusableText("map mirror"));
    return false;
  }
  if (!IsWebAddress(mirror.url)) {
    log.push_back("sync: map mirror address must begin with http:// or https://: " + mirror.url);
    say("the map mirror address is not http or https");
    return false;
  }
  const fs::path& mapsFolder = shelf.folder;
  const std::string url = MirrorLinkUrl(mirror.url, {fileName, folder});
  // Every route writes into a fresh private folder beside the maps; only a
  // complete, plausible file leaves it, under a name that holds nothing yet.
  // (A tool creates the file itself: one made ahead for it to write over
  // costs it a third of its speed.)
  const fs::path destination = mapsFolder / fileName;
  // Must live until PlaceMapFile has run, because part lies inside its folder.
  StagedPath scratch(destination.string(), StagedPath::Kind::Folder, true);
  if (!scratch.Ok()) {
    log.push_back("sync: cannot create a temporary folder in " + mapsFolder.string() + ": " + scratch.Error());
    say("cannot write to the folder " + mapsFolder.string() + ": " + scratch.Error());
    return false;
  }
  const std::string part = (fs::path(scratch.TempPath()) / fileName).string();
  const bool builtin = ChooseFetchWay(curl, wget) == FetchWay::Builtin;
  bool ok = false;
  if (builtin) {
    // It checks the archive itself.
    ok = DownloadFileBuiltin(
        url, part, log,
        [&](int percent) {
          if (onLine) onLine(ItemPercentEvent(DownloadItem::Map, mapName, percent));
        },
        kMapArchiveLimit, failure, mirror.credential);
  } else {
    ok = FetchMapWithTool(url, mirror.credential, part, fileName, mapName, curl, wget, log, onLine, failure);
    // A tool's success only means that the transfer ended well; a mirror can answer with a web
    // page and status 200, which must not land among the maps.
    if (ok && !IsPlausibleContentFile(part, fileName)) {
      log.push_back("sync: downloaded file is not a valid Spring archive: " + destination.string());
      say("not a map archive");
      ok = false;
    }
    if (ok) {
      std::error_code ec;
      // Sets owner read and write, and read for everyone else, whatever the umask gave the tool's
      // file. Done before the move, so that a failure here leaves the maps folder untouched.
      fs::permissions(part, static_cast<fs::perms>(0644), fs::perm_options::replace, ec);
      if (ec) {
        log.push_back("sync: cannot move the map into place: " + ec.message());
        say("cannot write to the folder " + mapsFolder.string() + ": " + ec.message());
        ok = false;
      }
    }
  }
  if (!ok) return false;
  PlacedArchive placed;
  std::string why;
  if (!PlaceMapFile(part, shelf, fileName, mapName, placed, why)) {
    log.push_back("sync: cannot move the map into place: " + why);
    say("cannot write to the folder " + mapsFolder.string() + ": " + why);
    return false;
  }
  // Tested before the name: an existing archive with the same bytes may have another name, and
  // would otherwise be announced as newly saved.
  if (placed.alreadyThere) {
    log.push_back("sync: " + placed.path.string() + " already holds this very file; it is kept as it is");
    if (onLine) onLine(ItemEvent(DownloadItem::Map, mapName, "already here as " + placed.path.string()));
  } else if (placed.name != fileName) {
    log.push_back("sync: the name " + fileName +
                  " is taken by another file in a data folder, compared without case; the download is saved as " +
                  placed.path.string());
    if (onLine)
      onLine(ItemEvent(DownloadItem::Map, mapName, "saved as " + placed.name + ": the name " + fileName + " is taken"));
  }
  // Written only on success, so a failed attempt leaves the caller's value as it was.
  if (placedAs) *placedAs = placed;
  // The tool route already reported 100 in RunLoggedMapDownload; the built-in one reports it here,
  // once the file is in place.
  if (builtin && onLine) onLine(ItemPercentEvent(DownloadItem::Map, mapName, 100));
  return true;
}

bool DownloadMapFromMirror(const BattleInfo& battle, const Settings& settings, const std::string& curl,
                           const std::string& wget, std::vector<std::string>& log, const LineCallback& onLine,
                           std::string* reason, PlacedArchive* placedAs) {
  const std::string& mapName = battle.mapName;
  // Without a mirror or a map there is nothing to try, so this returns with log and reason
  // untouched.
  if (settings.map_mirror_url.empty() || mapName.empty()) return false;
  std::string problem;
  if (!IsSafeDownloadName(mapName, &problem)) {
    log.push_back("sync: refusing map name " + StripControlCharacters(mapName) + ": " + problem);
    if (reason) *reason = "refused map name: " + problem;
    return false;
  }
  const ArchiveShelf shelf = MapShelf(settings);
  const fs::path& mapsFolder = shelf.folder;
  std::error_code ec;
  // FetchMapFile stages its download beside the maps but does not create the folder itself. A
  // folder that exists already is no error.
  fs::create_directories(mapsFolder, ec);
  if (ec) {
    log.push_back("sync: failed to create map directory: " + ec.message());
    if (reason) *reason = "cannot write to the folder " + mapsFolder.string() + ": " + ec.message();
    return false;
  }
  const MirrorAddress mirror(settings.map_mirror_url);
  if (!mirror.problem.empty()) {
    log.push_back("sync: " + mirror.UnusableText("map mirror"));
    if (reason) *reason = mirror.UnusableText("map mirror");
    return false;
  }
  const std::vector<std::string> candidates = MapCandidateFileNames(mapName);
  // A file that was not there is the least telling failure: any other one
  // (a broken transfer, a file that is no archive) says more.
  FetchFailure best;
  auto fetch = [&](const std::string& file, const std::string& folder) {
    FetchFailure why;
    if (FetchMapFile(mirror, shelf, file, mapName, curl, wget, log, onLine, &why, folder, placedAs)) return true;
    // The first failure is kept, and only a "not found" gives way, to a failure of another kind.
    // Not found, then a broken transfer, then not found again reports the broken transfer.
    if (best.text.empty() || (best.NotFound() && !why.NotFound())) best = why;
    return false;
  };
  // A stopped job tries no further file.
  auto stopped = [&] {
    // Checked before each file; the stop text then takes the place of any earlier failure.
    if (!StopRequested()) return false;
    if (reason) *reason = StoppedText();
    return true;
  };
  // The mirror's own names before any guess: the closer matches first.
  const std::vector<MirrorLink> listing = ScanMapMirrorIndex(mirror, curl, wget, log);
  // Two passes rather than a sort: every entry ranked 2 is tried before the first ranked 1, in
  // listing order within each rank, and entries ranked 0 are never fetched.
  for (const int wanted : {2, 1}) {
    for (const MirrorLink& entry : listing) {
      if (stopped()) return false;
      if (MirrorEntryMatch(entry.name, mapName) != wanted) continue;
      if (onLine) onLine(ItemEvent(DownloadItem::Map, mapName, "matched mirror file " + entry.name));
      if (fetch(entry.name, entry.folder)) return true;
    }
  }
  // Reached also when the listing could not be read and came back empty. Guesses look only in the
  // mirror's own folder, since no listing entry names another one for them.
  for (const std::string& candidate : candidates) {
    if (stopped()) return false;
    if (onLine) onLine(ItemEvent(DownloadItem::Map, mapName, "trying " + candidate));
    if (fetch(candidate, "")) return true;
  }
  if (reason) *reason = best.NotFound() ? "not on the map mirror (" + best.text + ")" : best.text;
  return false;
}

}  // namespace palvestrine
