#pragma once
// Writes a test file with the given bytes, creating its folders first.

#include <filesystem>
#include <fstream>
#include <string>

namespace test {

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace test
