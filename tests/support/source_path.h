#pragma once
// A file of the source tree, for tests that run its scripts: under
// MARVOLUND_SOURCE_DIR (the build hands it to every test), else found from
// this header's own place (a benchmark or a test program run by hand).

#include <cstdlib>
#include <filesystem>
#include <string>

namespace test {

inline std::filesystem::path SourcePath(const std::string& relative) {
  const char* source = std::getenv("MARVOLUND_SOURCE_DIR");
  const std::filesystem::path root = source && *source
                                         ? std::filesystem::path(source)
                                         : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  return root / relative;
}

}  // namespace test
