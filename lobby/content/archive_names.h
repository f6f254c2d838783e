#pragma once
// Archive file names as the engine compares them. It reads one archive per
// file name, compared without regard to case, across all its data folders:
// beside maps/Canyon.sd7 a maps/canyon.sd7, a games/CANYON.sd7 or a
// Canyon.sd7 in another data folder is ignored (or the other is), and a
// battle on the ignored archive's map does not start. Measured with Debian's
// engine and unitsync, the one it reads is, in this order:
//   - the one in the data folder it ranks first (EngineDataFolderPrecedence);
//   - within one data folder, the one in games/ over the one in maps/;
//   - within one of those, the deeper one;
//   - among equally deep ones, the one the folder listings give later.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lobby/content/content_records.h"

namespace palvestrine {

// The folders of a data folder whose archives the engine reads, in the order
// it reads them (of two archives of one name, the later folder's wins).
inline constexpr const char* kArchiveFolders[] = {"maps", "games"};

// The key file names are compared by: lower-case ASCII, as the engine does.
std::string ArchiveNameKey(std::string_view fileName);

// Whether a file name has the extension of an archive the engine reads
// (.sd7, .sdz, .sdd, .sdp; any case).
bool HasArchiveExtension(const std::filesystem::path& path);

// Sets `ignored_for` on each map and game archive of `database` that the
// engine ignores for another of the same name (the path of the one it
// reads); clears it on the others. `precedence` lists the data folders in
// the engine's order (EngineDataFolderPrecedence); a scanned folder missing
// from it ranks after them all, in the scan's order.
void MarkIgnoredArchives(LocalContentDatabase& database, const std::vector<std::filesystem::path>& precedence);

// What the archive folders of some data folders hold: every entry's name
// (any kind, at any depth) and the archive files among them, for a download
// to take a name none of them holds and to find its own bytes among them.
class LocalArchiveFiles {
 public:
  // Lists kArchiveFolders of each data folder.
  explicit LocalArchiveFiles(const std::vector<std::filesystem::path>& dataFolders);
  // Lists one more folder (once, however it is written).
  void AddFolder(const std::filesystem::path& folder);

  // Whether an entry of that name, compared without case, is there.
  bool NameTaken(const std::string& fileName) const;
  // A regular archive file (never a link) holding the bytes of `file`, the
  // only entry of its name (so that the engine reads it); empty when there
  // is none.
  std::filesystem::path WithSameBytes(const std::filesystem::path& file) const;

 private:
  struct ArchiveFile {
    std::filesystem::path path;
    uintmax_t size = 0;
  };
  std::set<std::filesystem::path> listed_;
  std::unordered_map<std::string, size_t> names_;  // entries of each name
  std::vector<ArchiveFile> files_;
};

// Whether two regular files (never links) hold the same bytes.
bool SameFileBytes(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace palvestrine
