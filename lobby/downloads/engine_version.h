#pragma once
// An engine version from a server: whether it may name a folder and stand on
// a command line, and the archive names it is published under.

#include <cstddef>
#include <string>
#include <vector>

namespace palvestrine {

// The longest version taken: its archive names must still be names a
// download may take.
inline constexpr size_t kMaxEngineVersionBytes = 100;

// At most kMaxEngineVersionBytes letters, digits and ._+-, not starting with
// '.' or '-': a version that may name a folder and stand on a command line.
bool IsSafeEngineVersion(const std::string& version);
// The log line that refuses a version IsSafeEngineVersion does not take.
std::string EngineVersionRefusal(const std::string& version);

// The archive names an engine version is published under, best first, for
// the current Windows switch.
std::vector<std::string> EngineArchiveNames(const std::string& version);

}  // namespace palvestrine
