#pragma once
// Files replaced in one step: a reader sees the old file or the whole new one.

#include <string>
#include <string_view>

namespace platform {

// Writes `bytes` to `tempPath` (created with `mode`, less the umask), flushes it
// to disk, renames it over `target` and flushes the folder. On failure the
// temporary file is removed, `target` is untouched and `error` (when given)
// says what failed.
bool ReplaceFileWith(const std::string& target, const std::string& tempPath, std::string_view bytes, unsigned mode,
                     std::string* error);

}  // namespace platform
