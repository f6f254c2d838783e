#pragma once
// The content checksum: 64-bit FNV-1a over a file's bytes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace palvestrine {

inline constexpr std::uint64_t kFnv1a64OffsetBasis = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t kFnv1a64Prime = 0x100000001b3ULL;

// Folds `bytes` into `hash` (start from kFnv1a64OffsetBasis).
std::uint64_t Fnv1a64(std::uint64_t hash, std::string_view bytes);

// 16 lower-case hex digits of the hash of the whole file; empty when the file
// cannot be opened or a read fails part-way (a partial hash would look valid).
std::string FileChecksum(const std::filesystem::path& path);

// FileChecksum of each file, in the order given, computed by up to
// `threads` threads at once: the hash is serial within a file, so a scan of
// many archives is bound by one core per file, not by the disk.
std::vector<std::string> FileChecksums(const std::vector<std::filesystem::path>& paths, unsigned threads);

// The thread count the scan uses for FileChecksums: the hardware threads
// less one for the rest of the program, between 1 and 4.
unsigned ChecksumThreads();

}  // namespace palvestrine
