/*
 * Finds out which archives a release lists, with their sizes and checksums. A caller first asks
 * IsReleaseHostMirror whether the metadata applies to its mirror, then builds the address, reads
 * the text through curl, wget or the built-in download, and hands it to ParseReleaseAssets. The
 * same size cap bounds the transfer and the parsing.
 */
#include "lobby/downloads/engine_release_metadata.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "framework/core/ascii_text.h"
#include "framework/core/json_file.h"
#include "lobby/downloads/builtin_download.h"
#include "lobby/downloads/command_runner.h"
#include "lobby/downloads/content_folders.h"
#include "lobby/downloads/download_limits.h"
#include "lobby/downloads/tool_transfer.h"
#include "platform/regular_file.h"
#include "platform/unique_name.h"

namespace palvestrine {
namespace fs = std::filesystem;
using nlohmann::json;
namespace {

constexpr const char* kReleasePath = "/beyond-all-reason/RecoilEngine/releases/download";
// Ends in a slash because the encoded version is appended directly.
constexpr const char* kMetadataPath = "/repos/beyond-all-reason/RecoilEngine/releases/tags/";
// Release metadata nests a few levels; a document nesting deeper is refused
// before it is parsed.
constexpr size_t kMaxReleaseJsonDepth = 32;

}  // namespace

// The list is cleared first, so a false result leaves no assets from an earlier call.
bool ParseReleaseAssets(const std::string& text, std::vector<ReleaseAsset>& assets) {
  assets.clear();
  // The parser's memory and time grow with the nesting: a document of
  // nothing but '[' must not get that far.
  if (text.size() > kReleaseMetadataLimit.bytes || JsonNestingDepth(text) > kMaxReleaseJsonDepth) return false;
  // With exceptions turned off, malformed text gives a discarded value, which the next line
  // refuses.
  const json document = json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return false;
  const auto found = document.find("assets");
  // A release without a usable asset list is still a valid document: the result is true with no
  // assets.
  if (found == document.end() || !(found->is_array() || found->is_object())) return true;
  for (const json& element : *found) {
    if (!element.is_object() || !element.contains("name") || !element.contains("browser_download_url")) continue;
    const json& name = element["name"];
    const json& url = element["browser_download_url"];
    // An entry lacking a name or address is skipped, but one of the wrong type refuses the whole
    // document.
    if (!name.is_string() || !url.is_string()) {
      assets.clear();
      return false;
    }
    ReleaseAsset asset;
    asset.name = name.get<std::string>();
    asset.url = url.get<std::string>();
    if (asset.name.empty() || asset.url.empty()) continue;
    // A negative or fractional size is ignored and stays 0, which means not given.
    if (element.contains("size") && element["size"].is_number_unsigned()) asset.size = element["size"].get<uint64_t>();
    if (element.contains("digest") && element["digest"].is_string()) {
      const std::string digest = element["digest"].get<std::string>();
      // The prefix is 7 characters long, so "sha256:AB12" becomes "ab12". A digest of another kind
      // leaves the checksum empty, and the archive then counts as unverified.
      if (StartsWith(digest, "sha256:")) asset.sha256 = AsciiLower(digest.substr(7));
    }
    assets.push_back(std::move(asset));
  }
  return true;
}

std::string ReleaseMetadataUrl(const std::string& apiHost, const std::string& version) {
  return apiHost + kMetadataPath + UrlEncode(version);
}

// An empty release host matches no mirror; otherwise the mirror must begin with the host followed
// by the download path.
bool IsReleaseHostMirror(const std::string& releaseHost, const std::string& mirror) {
  return !releaseHost.empty() && mirror.rfind(releaseHost + kReleasePath, 0) == 0;
}

bool ReadReleaseMetadata(const std::string& url, const fs::path& downloads, const std::string& curl,
                         const std::string& wget, std::vector<std::string>& log, std::string& text, std::string& why) {
  if (const FetchWay way = ChooseFetchWay(curl, wget); way != FetchWay::Builtin) {
    ToolFetch fetch;
    fetch.wget = way == FetchWay::Wget;
    fetch.run.arguments =
        fetch.wget
            ? std::vector<std::string>{CommandPathText(wget), "-qO-", "--header=Accept: application/vnd.github+json",
                                       "--header=User-Agent: Marvolund", url}
            : std::vector<std::string>{
                  CommandPathText(curl),   "-fsSL", "-H", "Accept: application/vnd.github+json", "-H",
                  "User-Agent: Marvolund", url};
    fetch.run.timeLimitSeconds = kQueryTimeLimitSeconds;
    fetch.limit = kReleaseMetadataLimit;
    const CommandResult result = RunToolFetch(std::move(fetch));
    // The one failure that fills `why`; after the others it is left as the caller passed it.
    if (result.ending == CommandEnding::TooLarge) {
      why = LimitText(kReleaseMetadataLimit);
      return false;
    }
    // Set even when the command failed, so the caller must go by the result and not by the text.
    text = result.output;
    return result.Succeeded();
  }
  // Without either tool the built-in download reads it into a private file.
  std::string pattern = (downloads / "release-metadata-XXXXXX").string();
  std::string error;
  const int fd = platform::CreateUniqueFile(pattern, &error);
  if (fd < 0) return false;
  // Only the name is needed, as the download takes a path; the file stays to hold it.
  platform::CloseFile(fd);
  const bool fetched = DownloadFileBuiltin(url, pattern, log, {}, kReleaseMetadataLimit);
  bool read = false;
  if (fetched) {
    const platform::FileContents contents = platform::ReadRegularFile(pattern, kReleaseMetadataLimit.bytes);
    read = contents.status == platform::FileOpenStatus::kOpened;
    if (read) text = contents.bytes;
  }
  // Runs whether or not the download or the reading worked, so the temporary file is not left
  // behind.
  std::error_code ec;
  fs::remove(pattern, ec);
  return read;
}

}  // namespace palvestrine
