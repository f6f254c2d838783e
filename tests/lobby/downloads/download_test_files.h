#pragma once
// Archive-like test files, the listing of a download folder and the ways
// of fetching.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "lobby/downloads/tool_transfer.h"

namespace test {

inline const std::string kSevenZipHead("7z\xBC\xAF\x27\x1C", 6);

// The ways the program fetches a file: its own list (curl, wget, its own
// download), so that a test over them all covers the next one too.
using Way = palvestrine::FetchWay;
inline const char* WayName(Way way) { return palvestrine::FetchWayName(way); }

// `size` bytes beginning with `head`.
inline std::string ArchiveBytes(const std::string& head, size_t size) {
  return head + std::string(size - head.size(), 'm');
}

// 7-Zip's variable-length number: one byte below 0x80, else 0xFF and eight
// little-endian bytes.
inline std::string SevenZipNumber(uint64_t value) {
  if (value < 0x80) return std::string(1, static_cast<char>(value));
  std::string bytes(1, '\xFF');
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

inline std::string LittleEndian(uint64_t value, int size) {
  std::string bytes;
  for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

inline uint32_t Crc(const std::string& bytes) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A small .7z (2 KiB of stored data) whose one entry, maps/<name>.smf,
// declares `declared` unpacked bytes: what a bomb's listing says, without
// the time and room a real one takes to make. Its user links zlib.
inline std::string SevenZipBomb(const std::string& name, uint64_t declared) {
  const std::string data(2048, '\0');
  std::string path;
  for (char c : "maps/" + name + ".smf") path += std::string(1, c) + '\0';
  path += std::string(2, '\0');
  std::string header = "\x01\x04\x06" + SevenZipNumber(0) + SevenZipNumber(1) + "\x09" + SevenZipNumber(data.size());
  header += std::string("\x00\x07\x0B", 3) + SevenZipNumber(1) + std::string("\x00", 1) + SevenZipNumber(1) +
            std::string("\x01\x00\x0C", 3) + SevenZipNumber(declared) + std::string("\x00\x00", 2);
  header += "\x05" + SevenZipNumber(1) + "\x11" + SevenZipNumber(path.size() + 1) + std::string("\x00", 1) + path;
  header += std::string("\x00\x00", 2);
  const std::string start =
      LittleEndian(data.size(), 8) + LittleEndian(header.size(), 8) + LittleEndian(Crc(header), 4);
  return kSevenZipHead + std::string("\x00\x04", 2) + LittleEndian(Crc(start), 4) + start + data + header;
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
