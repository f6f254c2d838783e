/*
 * Saves json state by serialising in memory and handing the bytes to an atomic file replacement,
 * moves unreadable files aside under a free name, and measures nesting by scanning text without
 * parsing it.
 */
#include "framework/core/json_file.h"

#include <algorithm>

#include "framework/core/atomic_file.h"

bool WriteJsonFileAtomic(const std::string& path, const nlohmann::json& document, std::string* error, unsigned mode) {
  if (path.empty()) {
    if (error) *error = "empty file name";
    return false;
  }
  // Serialise first: a document that cannot be written leaves no trace on disk.
  std::string bytes = document.dump(2, ' ', false);
  bytes += '\n';
  return WriteFileAtomic(path, bytes, error, mode);
}

std::string KeepBrokenJsonFile(const std::string& path, std::string* error) {
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return std::string();
  };
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return fail("'" + path + "' is not a regular file");
  for (int n = 1; n < 100; ++n) {
    const std::string kept = path + ".bad" + (n == 1 ? "" : "." + std::to_string(n));
    // Does not follow links, so a dangling link also counts as a taken name. Without this test the
    // rename could replace an earlier kept copy on POSIX systems.
    if (std::filesystem::symlink_status(kept, ec).type() != std::filesystem::file_type::not_found) continue;
    std::filesystem::rename(path, kept, ec);
    if (ec) return fail("cannot move '" + path + "' to '" + kept + "': " + ec.message());
    return kept;
  }
  return fail("no free name left for a copy of '" + path + "'");
}

size_t JsonNestingDepth(std::string_view text) {
  size_t depth = 0;
  size_t deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skips the escaped character, so that \" does not end the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // For [{"a":[1]}] the depth reaches 3.
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Unmatched closers at depth 0 are ignored, which keeps the unsigned count from wrapping.
      --depth;
    }
  }
  return deepest;
}
