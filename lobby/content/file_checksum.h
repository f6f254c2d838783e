#pragma once
// The content checksum: 64-bit FNV-1a over a file's bytes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace palvestrine {

inline constexpr std::uint64_t kFnv1a64OffsetBasis = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t kFnv1a64Prime = 0x100000001b3ULL;

// Folds `bytes` into `hash` (start from kFnv1a64OffsetBasis).
std::uint64_t Fnv1a64(std::uint64_t hash, std::string_view bytes);

// 16 lower-case hex digits of the hash of the whole file; empty when the file
// cannot be opened or a read fails part-way (a partial hash would look valid).
std::string FileChecksum(const std::filesystem::path& path);

}  // namespace palvestrine
