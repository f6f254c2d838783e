#pragma once
// Shared libraries loaded at run time by their full path.

#include <string>

namespace platform {

// Loads the library file at `path` with every symbol bound at once, so a
// library that lacks what it needs fails here rather than on a later call.
// Null on failure, with the loader's reason in `error` when given.
void* OpenDynamicLibrary(const std::string& path, std::string* error);

// The address of the exported symbol `name`; null when there is none.
void* FindLibrarySymbol(void* library, const char* name);

// Releases a library from OpenDynamicLibrary; null is ignored.
void CloseDynamicLibrary(void* library);

}  // namespace platform
