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

// What MoveWithoutReplacing did.
enum class MoveOutcome { kMoved, kTargetTaken, kFailed };

// Moves the file or folder `from` to `to` in one step, unless something
// (anything, a link too) is at `to` already: nothing there is ever replaced,
// however near the two writers come. `error` (when given) says why it failed.
MoveOutcome MoveWithoutReplacing(const std::string& from, const std::string& to, std::string* error);

}  // namespace platform
