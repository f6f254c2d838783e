#pragma once
// Archive-like test files and the listing of a download folder.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace test {

inline const std::string kSevenZipHead("7z\xBC\xAF\x27\x1C", 6);

// `size` bytes beginning with `head`.
inline std::string ArchiveBytes(const std::string& head, size_t size) {
  return head + std::string(size - head.size(), 'm');
}

// The names in a folder, sorted: what a download left behind.
inline std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace test
