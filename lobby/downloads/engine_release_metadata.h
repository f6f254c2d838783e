#pragma once
// What the release host says of an engine release: its archives with their
// sizes and sha256 checksums, read from its release metadata (json).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace palvestrine {

struct ReleaseAsset {
  std::string name;    // "name"
  std::string url;     // "browser_download_url"
  uint64_t size = 0;   // "size"; 0 when not given
  std::string sha256;  // from "digest" ("sha256:<hex>"), lower-case hex; empty when not given
};

// The release's archives from the service's release metadata (json); false
// with the assets cleared when the document is not what it should be, is
// larger than the release metadata's cap or nests deeper than 32 levels.
bool ParseReleaseAssets(const std::string& json, std::vector<ReleaseAsset>& assets);

// Where the release metadata of `version` is read, on the service's API host.
std::string ReleaseMetadataUrl(const std::string& apiHost, const std::string& version);
// Whether the engine mirror (without a trailing '/') is the release host's
// own download folder, whose archives the release metadata vouches for.
bool IsReleaseHostMirror(const std::string& releaseHost, const std::string& mirror);

// The release metadata at `url` through curl, wget or the built-in download
// (into a private file in `downloads`); false when it could not be read,
// with the reason in `why` when there is one to add (the caller says the
// failure once).
bool ReadReleaseMetadata(const std::string& url, const std::filesystem::path& downloads, const std::string& curl,
                         const std::string& wget, std::vector<std::string>& log, std::string& text, std::string& why);

}  // namespace palvestrine
