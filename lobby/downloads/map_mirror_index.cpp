/*
 * Reads a map mirror's listing page, keeps the links to archives in or below the mirror's folder,
 * and hands the manager a sorted index of names and download addresses. ScanMapMirrorIndex fetches
 * the page either with the built-in downloader, through a cache file, or with curl or wget, whose
 * output is parsed directly; both routes end in ExtractArchiveLinkPlaces. Folders and names are
 * held decoded from there until MirrorLinkUrl encodes them again. A failed scan is an empty list
 * with no code of its own, so RunMapIndexRefresh treats empty as failed or cancelled.
 */
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <system_error>

#include "framework/core/ascii_text.h"
#include "framework/core/utf8_text.h"
#include "lobby/content/archive_names.h"
#include "lobby/content/launch_folders.h"
#include "lobby/downloads/builtin_download.h"
#include "lobby/downloads/command_runner.h"
#include "lobby/downloads/content_folders.h"
#include "lobby/downloads/download_limits.h"
#include "lobby/downloads/download_manager.h"
#include "lobby/downloads/download_text.h"
#include "lobby/downloads/map_mirror.h"
#include "lobby/downloads/stop_flag.h"
#include "lobby/downloads/tool_discovery.h"
#include "lobby/downloads/tool_transfer.h"
#include "lobby/session/name_keys.h"
#include "lobby/session/user_folders.h"
#include "platform/private_folder.h"

namespace palvestrine {
namespace fs = std::filesystem;
namespace {

// &amp; &lt; &gt; &quot; &apos; and numeric references; anything else stays.
std::string DecodeHtmlEntities(const std::string& text) {
  if (text.find('&') == std::string::npos) return text;
  // The names carry their ';' but not the '&', because the comparison starts one character after
  // it. "&amp" without the ';' therefore stays as written.
  static const std::pair<const char*, char> kNamed[] = {
      {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    bool decoded = false;
    for (const auto& [name, value] : kNamed) {
      if (text.compare(i + 1, std::strlen(name), name) == 0) {
        out += value;
        // Moves to the ';', and the loop's own step passes it, so decoded text is not decoded
        // again: "&amp;lt;" becomes "&lt;" and not "<".
        i += std::strlen(name);
        decoded = true;
        break;
      }
    }
    if (!decoded && i + 2 < text.size() && text[i + 1] == '#') {
      const bool hex = text[i + 2] == 'x' || text[i + 2] == 'X';
      // Digits begin two characters after the '&' in "&#47;" and three after it in "&#x2F;".
      size_t j = i + (hex ? 3 : 2);
      unsigned long code = 0;
      const size_t digitsStart = j;
      // Eight digits at most keep the value within 32 bits even in hex. With a ninth digit, j does
      // not stand on the ';' and the whole reference stays as text.
      while (j < text.size() && j - digitsStart < 8) {
        const int digit = hex ? HexDigitValue(text[j]) : (text[j] >= '0' && text[j] <= '9' ? text[j] - '0' : -1);
        if (digit < 0) break;
        code = code * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
        ++j;
      }
      if (j > digitsStart && j < text.size() && text[j] == ';') {
        utf8::AppendCodePoint(out, code);
        i = j;
        decoded = true;
      }
    }
    if (!decoded) out += '&';
  }
  return out;
}

void LogIndexLinks(const std::vector<MirrorLink>& links, bool more, std::vector<std::string>& log) {
  log.push_back("sync: mirror index returned " + std::to_string(links.size()) + " archive links");
  if (more)
    log.push_back("sync: the mirror index lists more archives than the " + std::to_string(kMaxMirrorIndexEntries) +
                  " kept; the rest are left out");
}

std::vector<MirrorLink> ScanWithBuiltinDownload(const MirrorAddress& mirror, const std::string& listingUrl,
                                                std::vector<std::string>& log) {
  log.push_back("sync: scanning map mirror index with built-in downloader");
  const fs::path cache = UserCacheDir() / "marvolund-url-cache";
  std::string error;
  if (!platform::MakePrivateFolder(cache.string(), &error)) {
    log.push_back("sync: failed to prepare the download cache folder: " + error);
    return {};
  }
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  // The clock count gives each scan a file name of its own, so one page is not written over
  // another.
  const fs::path page =
      cache / ("index-" + std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) + ".html");
  if (!DownloadFileBuiltin(listingUrl, page, log, {}, kIndexPageLimit, nullptr, mirror.credential)) return {};
  std::string text;
  std::string readError;
  std::error_code ec;
  // The size is checked before the file is read whole into memory. The error_code form reports a
  // missing file through ec instead of throwing.
  const uintmax_t size = fs::file_size(page, ec);
  if (ec || size > kIndexPageLimit.bytes) {
    fs::remove(page, ec);
    log.push_back("sync: failed to read downloaded index " + page.string());
    return {};
  }
  {
    // The enclosing block closes the stream before the file is removed, since Windows normally
    // refuses to delete a file that is still open.
    std::ifstream in(page, std::ios::binary);
    if (!in) {
      log.push_back("sync: failed to read downloaded index " + page.string());
      return {};
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::remove(page, ec);
  if (text.empty()) return {};
  bool more = false;
  std::vector<MirrorLink> links = ExtractArchiveLinkPlaces(text, mirror.url, &more);
  LogIndexLinks(links, more, log);
  return links;
}

// Whether a link begins with a scheme ("file:", "https:"): before its first
// '/' stand letters, digits and +-. after a letter, then a ':'.
bool HasScheme(const std::string& link) {
  const size_t colon = link.find(':');
  // Without a '/', find gives npos, the largest value, so the last test passes. In "sub/a:b.sd7"
  // the colon at 5 comes after the slash at 3, so the link is relative.
  if (colon == std::string::npos || colon == 0 || colon > link.find('/')) return false;
  const char first = link[0];
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return false;
  for (size_t i = 1; i < colon; ++i) {
    const char c = link[i];
    const bool fits =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!fits) return false;
  }
  return true;
}

// The path of a link below the mirror's folder ("sub/Map.sd7"), still
// encoded; nothing when the link leaves the mirror (another scheme, host or
// path). Without a mirror address only a relative link is below it.
std::optional<std::string> PathInsideMirror(const std::string& link, const std::string& mirrorUrl) {
  std::string below;
  const bool absolute = HasScheme(link) || StartsWith(link, "/");
  if (!absolute) {
    below = link;
  } else {
    // A listing's links do not normally repeat the login, so it is taken off before comparing; the
    // query and ending slashes go too.
    const std::string mirror = MirrorFolder(RedactUrl(mirrorUrl));
    const size_t scheme = mirror.find("://");
    if (scheme == std::string::npos) return std::nullopt;
    const size_t pathStart = mirror.find('/', scheme + 3);
    const std::string mirrorPath = pathStart == std::string::npos ? std::string() : mirror.substr(pathStart);
    if (HasScheme(link)) {
      if (!StartsWith(link, mirror + "/")) return std::nullopt;
      below = link.substr(mirror.size() + 1);
    } else if (StartsWith(link, "//")) {
      const std::string full = mirror.substr(0, scheme + 1) + link;
      if (!StartsWith(full, mirror + "/")) return std::nullopt;
      below = full.substr(mirror.size() + 1);
    } else {
      if (!StartsWith(link, mirrorPath + "/")) return std::nullopt;
      below = link.substr(mirrorPath.size() + 1);
    }
  }
  while (StartsWith(below, "./")) below.erase(0, 2);
  return below;
}

}  // namespace

// Fills `folder` with the decoded folders before the last '/', leaving the file name to the
// caller: "a%20b/Map.sd7" gives "a b". A path without a '/' succeeds with an empty folder.
// Splitting comes before decoding, so a "%2F" is checked as part of its segment and does not act
// as a separator.
bool MirrorPathFolder(const std::string& path, std::string& folder) {
  folder.clear();
  size_t start = 0;
  for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
    const std::string segment = DecodePercentEscapes(path.substr(start, slash - start));
    if (!IsSafeDownloadName(segment)) {
      folder.clear();
      return false;
    }
    folder += (folder.empty() ? "" : "/") + segment;
  }
  return true;
}

std::string MirrorEntryStemKey(const std::string& name) {
  return NormalizeName(std::filesystem::path(name).stem().string());
}

// With no mirror address only relative links pass PathInsideMirror. The folders are dropped, so
// the names alone do not tell where a file lies.
std::vector<std::string> ExtractArchiveLinks(const std::string& page, bool* more) {
  std::vector<std::string> names;
  for (MirrorLink& link : ExtractArchiveLinkPlaces(page, "", more)) names.push_back(std::move(link.name));
  return names;
}

std::string MirrorLinkUrl(const std::string& mirrorBase, const MirrorLink& link) {
  std::string path;
  size_t start = 0;
  while (start < link.folder.size()) {
    size_t slash = link.folder.find('/', start);
    if (slash == std::string::npos) slash = link.folder.size();
    // Each folder is encoded separately and the '/' added afterwards, so the separators stay
    // plain. JoinMirrorUrl then puts the path before the base's query.
    path += UrlEncode(link.folder.substr(start, slash - start)) + "/";
    start = slash + 1;
  }
  return JoinMirrorUrl(mirrorBase, path + UrlEncode(link.name));
}

// Searches the page for the text "href=" and does not parse the HTML. Links come back in page
// order, and a name found twice keeps its first folder, even when the second link points to
// another one.
std::vector<MirrorLink> ExtractArchiveLinkPlaces(const std::string& page, const std::string& mirrorUrl, bool* more) {
  if (more) *more = false;
  std::vector<MirrorLink> links;
  std::set<std::string> seen;
  if (page.size() < 5) return links;
  size_t position = 0;
  for (;;) {
    const size_t href = page.find("href=", position);
    if (href == std::string::npos) break;
    const size_t p = href + 5;
    if (p >= page.size()) break;
    size_t start, end;
    // A quoted value ends at the same kind of quote it began with, so the other kind may stand
    // inside it.
    if (page[p] == '"' || page[p] == '\'') {
      start = p + 1;
      end = page.find(page[p], start);
    } else {
      start = p;
      end = page.find_first_of("\t\n\r >", start);
    }
    // A value without an end belongs to a page that was cut off; the partial link is dropped.
    if (end == std::string::npos) break;
    // Entities are decoded before the cut at '#' or '?', else "Map&#39;s.sd7" would be cut inside
    // its own reference. Percent escapes are decoded after it, so a "%23" stays part of the name.
    std::string value = DecodeHtmlEntities(page.substr(start, end - start));
    const size_t cut = value.find_first_of("#?");
    if (cut != std::string::npos) value.erase(cut);
    // Only what lies in the mirror's folder or below it can be fetched from
    // it: a link elsewhere (another host, "..", a file:// address, a path
    // outside) is left out, as is one through a folder that is no plain name.
    const std::optional<std::string> below = PathInsideMirror(value, mirrorUrl);
    std::string folder;
    std::string name;
    // Without a '/', rfind gives npos, and adding 1 wraps it to 0, so the whole text is taken as
    // the name.
    if (below && MirrorPathFolder(*below, folder)) name = DecodePercentEscapes(below->substr(below->rfind('/') + 1));
    // The insert stands last so that only names that pass both checks are remembered as seen.
    if (IsSafeDownloadName(name) && IsOneFileArchive(name) && seen.insert(name).second) {
      // One name past the kept ones tells that some were left out.
      if (links.size() == kMaxMirrorIndexEntries) {
        if (more) *more = true;
        break;
      }
      links.push_back({name, folder});
    }
    position = end + 1;
    if (position >= page.size()) break;
  }
  return links;
}

std::vector<MirrorLink> ScanMapMirrorIndex(const MirrorAddress& mirror, const std::string& curl,
                                           const std::string& wget, std::vector<std::string>& log) {
  // Tested before anything is fetched: an address with a problem must not be contacted, since its
  // host or login may not be what the player meant.
  if (!mirror.problem.empty()) {
    log.push_back("sync: " + mirror.UnusableText("map mirror"));
    return {};
  }
  const std::string listingUrl = JoinMirrorUrl(mirror.url, "");
  if (!IsWebAddress(mirror.url)) {
    log.push_back("sync: map mirror address must begin with http:// or https://: " + mirror.url);
    return {};
  }
  const FetchWay way = ChooseFetchWay(curl, wget);
  if (way == FetchWay::Builtin) return ScanWithBuiltinDownload(mirror, listingUrl, log);
  ToolFetch fetch;
  fetch.wget = way == FetchWay::Wget;
  // The login travels in its own field; listingUrl comes from mirror.url, which no longer holds
  // it.
  fetch.credential = mirror.credential;
  // Both tools print the page to their output, which is parsed below. curl's -f makes an HTTP
  // error a failure, so that an error page is not read as a listing, and -L follows redirects.
  fetch.run.arguments = fetch.wget ? std::vector<std::string>{CommandPathText(wget), "-qO-", listingUrl}
                                   : std::vector<std::string>{CommandPathText(curl), "-fsSL", listingUrl};
  fetch.run.timeLimitSeconds = kQueryTimeLimitSeconds;
  fetch.limit = kIndexPageLimit;
  log.push_back("sync: scanning map mirror index for exact filename casing");
  const CommandResult result = RunToolFetch(std::move(fetch));
  // Tested before the general failure so that the log can name the limit. Output that was cut
  // short is not parsed.
  if (result.ending == CommandEnding::TooLarge) {
    log.push_back("sync: failed to read map mirror index: " + LimitText(kIndexPageLimit));
    return {};
  }
  if (!result.Succeeded()) {
    log.push_back("sync: failed to read map mirror index");
    return {};
  }
  bool more = false;
  std::vector<MirrorLink> links = ExtractArchiveLinkPlaces(result.output, mirror.url, &more);
  LogIndexLinks(links, more, log);
  return links;
}

// Runs one refresh from start to end on its own copy of the settings. Each of the three ways out
// calls FinishWorker once and reports one closing event; a new exit must do both.
void DownloadManager::RunMapIndexRefresh(DownloadManager* manager, Settings settings) {
  const MirrorAddress mirror(settings.map_mirror_url);
  manager->Report({Running, "map mirror refresh started: " + mirror.url, false});
  const std::string curl = FindTool(settings.curl_executable, {"curl"});
  const std::string wget = FindTool(settings.wget_executable, {"wget"});
  std::vector<std::string> log;
  const std::vector<MirrorLink> links = ScanMapMirrorIndex(mirror, curl, wget, log);
  for (std::string& line : log) manager->Report({Running, std::move(line), false});
  // A cancel counts only when no links came; a list that was already read is still used.
  if (links.empty() && CancelRequested()) {
    // No index came; the one held stays.
    DownloadEvent cancelled(Cancelled, "map mirror refresh cancelled", false);
    cancelled.mapIndex = MapIndexOutcome::Failed;
    manager->Report(std::move(cancelled));
    manager->FinishWorker(Cancelled);
    return;
  }
  if (links.empty()) {
    manager->Report(MapIndexEvent(
        MapIndexOutcome::Failed,
        "map mirror refresh failed: " +
            (mirror.problem.empty() ? "no archive links found at " + mirror.url : mirror.UnusableText("map mirror"))));
    manager->FinishWorker(Failed);
    return;
  }
  const std::string base = MirrorBase(mirror.url);
  // Sorted by the lower-cased names, compared as unsigned bytes.
  std::vector<std::pair<std::string, MapIndexEntry>> keyed;
  keyed.reserve(links.size());
  for (const MirrorLink& link : links)
    keyed.push_back({AsciiLower(link.name), {link.name, MirrorLinkUrl(base, link), ""}});
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<MapIndexEntry> entries;
  entries.reserve(keyed.size());
  for (auto& [key, entry] : keyed) entries.push_back(std::move(entry));
  // Counted before the entries are passed by pointer, as they may be moved out of the vector
  // there.
  const size_t count = entries.size();
  // The entries are handed over before the Refreshed event goes out, the reverse of the exits
  // above, so that the event does not run ahead of the index it announces.
  manager->FinishWorker(Complete, &entries);
  manager->Report(
      MapIndexEvent(MapIndexOutcome::Refreshed, "map mirror refresh complete: " + std::to_string(count) + " maps"));
}

}  // namespace palvestrine
