#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace platform {

void* OpenDynamicLibrary(const std::string& path, std::string* error) {
  // A name without a slash would make the loader search its own folders.
  if (path.find('/') == std::string::npos) {
    if (error) *error = "not a path: " + path;
    return nullptr;
  }
  dlerror();
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library && error) {
    const char* why = dlerror();
    *error = why ? why : "the library could not be loaded";
  }
  return library;
}

void* FindLibrarySymbol(void* library, const char* name) {
  if (!library) return nullptr;
  return ::dlsym(library, name);
}

void CloseDynamicLibrary(void* library) {
  if (library) ::dlclose(library);
}

}  // namespace platform
