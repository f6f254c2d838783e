#pragma once
// What an engine archive's listing says before it is unpacked: whether each
// entry stays inside the folder it is unpacked into, and how large the whole
// would be.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace palvestrine {

// An unpacked engine larger than this is taken for an archive bomb.
inline constexpr uintmax_t kMaxUnpackedEngineBytes = 4ull << 30;

// Reads a listing: `tar -tf` (a name a line) or `7z l -slt` (names after the
// "----------" line, their sizes added to `total`, links noted in `links`).
void ReadArchiveListing(const std::string& listing, bool sevenZip, std::vector<std::string>& names,
                        std::vector<std::string>& links, uintmax_t& total);

// Why an entry name in an engine archive's listing is refused (control
// characters, a backslash, an absolute name or a ".." part); empty when it
// stays inside the folder it is unpacked into.
std::string EngineEntryNameProblem(const std::string& name);

// Adds up the sizes in a verbose tar listing (tar --numeric-owner -tvf);
// false with the reason when an entry is a special file (device, fifo),
// a line cannot be read, or the total passes `maxTotal`.
bool SumTarListing(const std::string& listing, uintmax_t maxTotal, uintmax_t& total, std::string& problem);

// Why the archive, listed by the `tool` that will unpack it (tar when `tar`,
// else 7-Zip), is unfit to unpack: it cannot be listed, an entry name leaves
// the folder, an entry goes through a link the archive made, an entry is a
// special file, or the whole passes kMaxUnpackedEngineBytes. Empty when it
// is fine.
std::string EngineArchiveListingProblem(const std::string& tool, const std::filesystem::path& archive, bool tar);

}  // namespace palvestrine
