#pragma once
// A private scratch folder for a fuzz target that hands its input to a
// reader of files, made once per process (removed with /tmp's cleaning).

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace test {

inline const std::filesystem::path& FuzzScratch() {
  static const std::filesystem::path path = [] {
    char pattern[] = "/tmp/marvolund-fuzz-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    return std::filesystem::path(pattern);
  }();
  return path;
}

// Writes the bytes to `path` (its folders made), replacing what was there.
inline void WriteFuzzInput(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
}

}  // namespace test
