#pragma once
// Quick validation of a map archive by its size and first bytes.

#include <filesystem>
#include <string>

namespace palvestrine {

// True when the file at `path` looks like a map archive of its extension:
// .sdd always; .sdz at least 1024 bytes starting "PK"; .sd7 at least 1024
// bytes starting with the 7z signature; .sdp more than 4096 bytes.
bool IsValidMapArchive(const std::filesystem::path& path);

}  // namespace palvestrine
