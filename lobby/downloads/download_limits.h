#pragma once
// The most each kind of download may bring, and how long a redirect chain
// may be: what the mirrors and the release host send is never trusted to end.

#include <cstddef>
#include <cstdint>
#include <string>

namespace palvestrine {

struct DownloadLimit {
  uint64_t bytes;
  const char* what;  // "a map archive"
};
inline constexpr DownloadLimit kMapArchiveLimit{1ull << 30, "a map archive"};
inline constexpr DownloadLimit kEngineArchiveLimit{1ull << 30, "an engine archive"};
inline constexpr DownloadLimit kIndexPageLimit{64ull << 20, "a map mirror index page"};
inline constexpr DownloadLimit kReleaseMetadataLimit{16ull << 20, "release metadata"};
inline constexpr long kMaxDownloadRedirects = 5;
// The most archive names taken from one mirror index page.
inline constexpr size_t kMaxMirrorIndexEntries = 100000;
// The longest name a download may take: a file system allows 255 bytes, and
// staging adds a dot and ".part-XXXXXX" to it.
inline constexpr size_t kMaxDownloadNameBytes = 200;

// "more than 1024 MiB, the most allowed for a map archive"
std::string LimitText(const DownloadLimit& limit);

}  // namespace palvestrine
