#pragma once
// The window-state file's text read as a document: the one rule that both
// the load and the exit save read it by.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Far above any real layout; a larger file is refused rather than read.
inline constexpr size_t kMaxWindowStateBytes = 8u << 20;
inline constexpr size_t kMaxWindowStateDepth = 64;

// The document of `bytes`; throws std::exception (its what() the reason) when
// the text does not parse or nests deeper than any layout: a document nested
// far deeper would exhaust the stack when it is copied and walked.
nlohmann::json ParseWindowStateText(std::string_view bytes);

// Before a save replaces the file at `path`: a file there that is no json
// object is moved aside as "<path>.bad" (json_file.h) so the player's text is
// not lost. False (nothing may be written) when something is there that
// cannot be read or kept aside; `why` then says why.
bool KeepUnparsedWindowState(const std::string& path, std::string& why);
