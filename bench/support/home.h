#pragma once
// A private home for a lobby benchmark: HOME and the XDG folders point into a
// fresh folder removed at exit (the window saves its settings, never into the
// user's), and the map mirror is a loopback address where nothing listens.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

inline void PrepareHome() {
  // Never destroyed: the exit handler, registered while it is made, runs
  // after the statics made before it are gone.
  static const std::string* folder = [] {
    std::string f = (std::filesystem::temp_directory_path() / "marvolund-bench-XXXXXX").string();
    if (!::mkdtemp(f.data())) std::abort();
    ::setenv("HOME", f.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (f + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (f + "/data").c_str(), 1);
    // The lobby window refreshes the map mirror at start.
    ::setenv("SPRING_MAP_MIRROR_URL", "http://127.0.0.1:1/maps", 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*folder, ignored);
    });
    return new std::string(f);
  }();
}

}  // namespace bench
