/*
 * Decides by extension, then size, then at most eight leading bytes; nothing is unpacked, so a
 * pass tells nothing about the rest of the archive.
 */
#include "lobby/content/map_archive.h"

#include <cstdio>
#include <cstring>
#include <system_error>

#include "lobby/content/folder_walk.h"

namespace palvestrine {

bool IsValidMapArchive(const std::filesystem::path& path) {
  const std::string ext = LowerExtension(path);
  if (ext == ".sdd") return true;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size < 1024) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  unsigned char head[8] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  static const unsigned char k7z[6] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
  // Testing got first keeps a short read from being compared against the zeros that head starts
  // with.
  if (ext == ".sdz") return got >= 4 && head[0] == 0x50 && head[1] == 0x4B;
  if (ext == ".sd7") return got >= 6 && std::memcmp(head, k7z, sizeof k7z) == 0;
  if (ext == ".sdp") return size > 4096;
  return false;
}

}  // namespace palvestrine
