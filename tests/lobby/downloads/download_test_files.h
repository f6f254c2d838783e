#pragma once
// Archive-like test files, the listing of a download folder and the ways
// of fetching.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace test {

inline const std::string kSevenZipHead("7z\xBC\xAF\x27\x1C", 6);

// The ways the program fetches a file: curl, wget, its own download.
enum class Way { Curl, Wget, Builtin };
inline const char* WayName(Way way) { return way == Way::Curl ? "curl" : way == Way::Wget ? "wget" : "built-in"; }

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

// The bytes in a folder at any depth: what a download has brought so far,
// its staging included.
inline uintmax_t ArrivedBytes(const std::filesystem::path& folder) {
  uintmax_t total = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code sizeError;
    if (it->is_regular_file(sizeError)) total += std::filesystem::file_size(it->path(), sizeError);
  }
  return total;
}

}  // namespace test
