#pragma once
// A private scratch folder for a fuzz target that hands its input to a
// reader of files: made once per process in the temporary folder, removed
// when the process ends (libFuzzer ends its bounded runs with exit()).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tests/support/temp_dir.h"

namespace test {

inline const std::filesystem::path& FuzzScratch() {
  static const TempDir dir;
  return dir.path();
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
