/*
 * Hashes files in small blocks and spreads a list of files over several threads. FileChecksum
 * feeds each block through Fnv1a64, carrying the hash along, so the block size does not affect the
 * result. FileChecksums lets its threads draw indexes from one shared counter, which keeps them
 * busy when file sizes differ.
 */
#include "lobby/content/file_checksum.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/regular_file.h"

namespace palvestrine {

std::uint64_t Fnv1a64(std::uint64_t hash, std::string_view bytes) {
  for (const char c : bytes) {
    // The cast keeps bytes from 0x80 up from being sign-extended into the upper hash bits where
    // char is signed.
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnv1a64Prime;
  }
  return hash;
}

std::string FileChecksum(const std::filesystem::path& path) {
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  int fd = -1;
  if (platform::OpenRegularFileForReading(path.string(), &fd) != platform::FileOpenStatus::kOpened) return {};
  // From here the stream owns the descriptor; only when fdopen fails must it be closed by hand.
  std::unique_ptr<std::FILE, Closer> file(::fdopen(fd, "rb"));
  if (!file) {
    platform::CloseFile(fd);
    return {};
  }
  // The stream's own buffer would only add a copy: the reads are already 8 KiB.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  std::uint64_t hash = kFnv1a64OffsetBasis;
  char buffer[8192];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    hash = Fnv1a64(hash, std::string_view(buffer, n));
    // A short read means end of file or an error, which ferror tells apart below. An empty file
    // gives the offset basis, "cbf29ce484222325".
    if (n < sizeof buffer) break;
  }
  if (std::ferror(file.get())) return {};
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::vector<std::string> FileChecksums(const std::vector<std::filesystem::path>& paths, unsigned threads) {
  // Sized before any thread starts, so no slot moves while others are being written.
  std::vector<std::string> sums(paths.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // Each slot is written by exactly one thread; the joins publish them.
    for (std::size_t i = next++; i < paths.size(); i = next++) sums[i] = FileChecksum(paths[i]);
  };
  // The count includes the calling thread, hence the loop from 1: 4 threads for 2 files start one
  // extra. A request for 0 counts as 1.
  const std::size_t helpers = std::min<std::size_t>(std::max(threads, 1u), paths.size());
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < helpers; ++t) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer helpers; the calling thread still does all that is left
    }
  }
  work();
  for (std::thread& t : pool) t.join();
  return sums;
}

unsigned ChecksumThreads() {
  // May be 0 when the count is unknown, which gives 1 thread; 2 also gives 1, and 16 gives 4.
  const unsigned hardware = std::thread::hardware_concurrency();
  return std::clamp(hardware > 1 ? hardware - 1 : 1u, 1u, 4u);
}

}  // namespace palvestrine
