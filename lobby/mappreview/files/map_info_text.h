#pragma once
// The mapinfo.lua of a map archive, read without unpacking the archive: zip
// archives here, others through the 7-Zip tool's standard output. The local
// content scan names each map from it.

#include <filesystem>
#include <string>

namespace palvestrine {

// The most of a map info read (a real one is a few KiB); a longer one is
// read up to this, which holds its name.
inline constexpr size_t kMaxMapInfoBytes = 1u << 20;

// The text of the archive's top-level mapinfo.lua (its name in any case);
// empty when it has none or it cannot be read. `sevenZipTool` (a full path,
// may be empty) reads the archives that are not zip files.
std::string ReadArchiveMapInfo(const std::filesystem::path& archive, const std::string& sevenZipTool);

}  // namespace palvestrine
