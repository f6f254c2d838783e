#pragma once
// Files and folders made under a fresh, unguessable name, so that work in
// progress never sits at the name a reader or another run expects.

#include <string>

namespace platform {

// Replaces the trailing "XXXXXX" of `pattern` in place and creates an empty
// owner-only file there. Returns its close-on-exec descriptor, or -1 with the
// reason in `error`.
int CreateUniqueFile(std::string& pattern, std::string* error);

// The same for a folder (owner-only). False with the reason in `error`.
bool CreateUniqueFolder(std::string& pattern, std::string* error);

}  // namespace platform
