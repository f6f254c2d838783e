// Arbitrary bytes as each text the download code reads from outside: a
// mirror index page, release metadata, a 7-Zip or tar listing, a tool's
// progress output, an engine archive's entry names and version. Each must
// finish within its caps without crashing. Built once per reader
// (DOWNLOAD_TEXT_READER).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "lobby/downloads/command_runner.h"
#include "lobby/downloads/download_text.h"
#include "lobby/downloads/engine_archive_listing.h"
#include "lobby/downloads/engine_release_metadata.h"
#include "lobby/downloads/engine_version.h"
#include "lobby/downloads/map_mirror.h"
#include "lobby/downloads/tool_transfer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace palvestrine;
  const std::string text(reinterpret_cast<const char*>(data), size);
#if DOWNLOAD_TEXT_READER == 0
  for (const std::string& name : ExtractArchiveLinks(text)) {
    if (!IsSafeDownloadName(name)) std::abort();
  }
#elif DOWNLOAD_TEXT_READER == 1
  std::vector<ReleaseAsset> assets;
  if (!ParseReleaseAssets(text, assets) && !assets.empty()) std::abort();
#elif DOWNLOAD_TEXT_READER == 2
  std::vector<std::string> names;
  std::vector<std::string> links;
  uintmax_t total = 0;
  ReadArchiveListing(text, size > 0 && (data[0] & 1), names, links, total);
  std::string problem;
  uintmax_t tarTotal = 0;
  if (SumTarListing(text, 4ull << 30, tarTotal, problem) && tarTotal > (4ull << 30)) std::abort();
#elif DOWNLOAD_TEXT_READER == 4
  // Each line as an entry name of an engine archive: one let through stays
  // inside the folder it is unpacked into.
  for (size_t at = 0; at <= text.size();) {
    const size_t end = text.find('\n', at);
    const std::string name = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (EngineEntryNameProblem(name).empty()) {
      const std::filesystem::path path(name);
      if (path.has_root_path()) std::abort();
      for (const std::filesystem::path& part : path)
        if (part == "..") std::abort();
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // A version safe to name a folder gives archive names safe to download as.
  if (IsSafeEngineVersion(text)) {
    for (const std::string& name : EngineArchiveNames(text))
      if (!IsSafeDownloadName(name)) std::abort();
  }
#else
  const int percent = ParseProgressPercent(text);
  if (percent < -1 || percent > 100) std::abort();
  PercentAfterPrefix(text, text.substr(0, text.size() / 4));
  std::vector<std::string> log;
  AppendOutputLines(log, text, 80);
  if (log.size() > 80) std::abort();
  for (const std::string& line : log) {
    if (line.size() > 186) std::abort();
  }
  std::string refusal;
  const size_t half = text.find('\n');
  FollowRedirect(text.substr(0, half), half == std::string::npos ? "" : text.substr(half + 1), refusal);
  // Nothing of a credential is left in what is shown of an address.
  if (FindUrlCredentials(MirrorAddress(text).url).length != 0) std::abort();
#endif
  return 0;
}
