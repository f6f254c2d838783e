#include "lobby/content/file_checksum.h"

#include <cstdio>
#include <memory>

namespace palvestrine {

std::uint64_t Fnv1a64(std::uint64_t hash, std::string_view bytes) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnv1a64Prime;
  }
  return hash;
}

std::string FileChecksum(const std::filesystem::path& path) {
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
  if (!file) return {};
  // The stream's own buffer would only add a copy: the reads are already 8 KiB.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  std::uint64_t hash = kFnv1a64OffsetBasis;
  char buffer[8192];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    hash = Fnv1a64(hash, std::string_view(buffer, n));
    if (n < sizeof buffer) break;
  }
  if (std::ferror(file.get())) return {};
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace palvestrine
