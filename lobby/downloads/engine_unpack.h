#pragma once
// Unpacking an engine archive into its engine folder: checked before, while
// and after it is unpacked, and put in place only whole.

#include <filesystem>
#include <string>
#include <vector>

namespace palvestrine {

// Unpacks the archive (tar for .tar.gz/.tgz/.tar.xz/.tar, 7-Zip otherwise)
// into a fresh private folder beside `target`, refuses it when an entry is
// absolute, climbs out with "..", holds a backslash or control bytes, is a
// link that leaves the folder, or the whole is too large, and only then moves
// the result to `target` (replacing what was there).
// `refusal` (when given) gets why an archive was refused or could not be
// unpacked; `diskFull` (when given) tells that the disk was full.
bool ExtractEngineArchive(const std::filesystem::path& archive, const std::filesystem::path& target,
                          const std::string& sevenZip, std::vector<std::string>& log, std::string* refusal = nullptr,
                          bool* diskFull = nullptr);

}  // namespace palvestrine
