// Arbitrary bytes as each text the download code reads from outside: a
// mirror index page, release metadata, a 7-Zip or tar listing, a tool's
// progress output. The first byte picks the reader; each must finish within
// its caps without crashing. Built once per reader (DOWNLOAD_TEXT_READER).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lobby/downloads/command_runner.h"
#include "lobby/downloads/download_text.h"
#include "lobby/downloads/engine_release.h"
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
  SplitUrlCredentials(text);
#endif
  return 0;
}
