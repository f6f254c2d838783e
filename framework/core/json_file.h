#pragma once
// The framework's json state files are replaced whole, never written in place.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Writes `document` (two-space indentation, one trailing newline) to a
// temporary file beside `path` and moves it over `path`. Returns true when the
// target now holds the document; on false the old target is untouched and
// `error` (when given) says why. A document holding text that is not valid
// UTF-8 throws nlohmann::json::type_error before anything is written.
// `mode` is the new file's permission bits (less the umask); use 0600 for
// files that must stay private to the user.
bool WriteJsonFileAtomic(const std::string& path, const nlohmann::json& document, std::string* error = nullptr,
                         unsigned mode = 0666);

// Moves a json state file that could not be read out of the way, to the first
// free name of "<path>.bad", "<path>.bad.2", ... "<path>.bad.99", so that the
// defaults can replace it without losing what the user wrote. Returns the new
// name, or "" (the file stays where it is) when `path` is not a regular file,
// every name is taken or the move fails; `error` (when given) then says why.
std::string KeepBrokenJsonFile(const std::string& path, std::string* error = nullptr);

// The deepest nesting of arrays and objects in a json text (strings skipped),
// read before parsing: a parsed document is copied and walked recursively, so
// a reader refuses one nested deeper than it can ever need.
size_t JsonNestingDepth(std::string_view text);
