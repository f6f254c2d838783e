#include "lobby/content/archive_names.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <tuple>
#include <unordered_map>

#include "framework/core/ascii_text.h"
#include "lobby/content/folder_walk.h"

namespace palvestrine {
namespace fs = std::filesystem;
namespace {

fs::path Resolved(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : resolved;
}

// Where the engine meets an archive: the lower its rank, the later it reads
// it, and the later one of a name is the one it keeps.
struct ArchivePlace {
  size_t folderRank = 0;  // 0: the data folder it ranks first
  size_t archiveFolder = 0;
  long depth = 0;
  size_t order = 0;  // in the walk of its folder

  // Whether the engine keeps this archive over `other` of the same name.
  bool Wins(const ArchivePlace& other) const {
    if (folderRank != other.folderRank) return folderRank < other.folderRank;
    return std::tie(archiveFolder, depth, order) > std::tie(other.archiveFolder, other.depth, other.order);
  }
};

// Where `path` lies: in which data folder (by its rank) and archive folder,
// how deep; nothing when it lies in none of them.
std::optional<ArchivePlace> PlaceOf(const fs::path& path, const std::vector<fs::path>& dataDirs,
                                    const std::vector<size_t>& ranks, size_t order) {
  const std::string text = path.string();
  for (size_t i = 0; i < dataDirs.size(); ++i) {
    for (size_t a = 0; a < std::size(kArchiveFolders); ++a) {
      const std::string root = (dataDirs[i] / kArchiveFolders[a]).string() + "/";
      if (text.compare(0, root.size(), root) != 0) continue;
      const fs::path below = fs::path(text.substr(root.size()));
      return ArchivePlace{ranks[i], a, std::distance(below.begin(), below.end()), order};
    }
  }
  return std::nullopt;
}

// Each scanned data folder's rank: its place in `precedence`, else after
// all of those, in the scan's order.
std::vector<size_t> FolderRanks(const std::vector<fs::path>& dataDirs, const std::vector<fs::path>& precedence) {
  std::vector<fs::path> ranked;
  for (const fs::path& folder : precedence) ranked.push_back(Resolved(folder));
  std::vector<size_t> ranks;
  for (size_t i = 0; i < dataDirs.size(); ++i) {
    const auto found = std::find(ranked.begin(), ranked.end(), Resolved(dataDirs[i]));
    ranks.push_back(found != ranked.end() ? static_cast<size_t>(found - ranked.begin()) : ranked.size() + i);
  }
  return ranks;
}

struct NamedArchive {
  std::string key;
  ArchivePlace place;
  const fs::path* path;
  std::string* ignoredFor;
};

template <typename Records>
void CollectArchives(Records& records, const std::vector<fs::path>& dataDirs, const std::vector<size_t>& ranks,
                     std::vector<NamedArchive>& archives) {
  for (size_t i = 0; i < records.size(); ++i) {
    auto& record = records[i];
    record.ignored_for.clear();
    if (const std::optional<ArchivePlace> place = PlaceOf(record.path, dataDirs, ranks, i))
      archives.push_back({ArchiveNameKey(record.path.filename().string()), *place, &record.path, &record.ignored_for});
  }
}

}  // namespace

std::string ArchiveNameKey(std::string_view fileName) { return AsciiLower(std::string(fileName)); }

bool HasArchiveExtension(const fs::path& path) {
  const std::string extension = LowerExtension(path);
  return extension == ".sd7" || extension == ".sdz" || extension == ".sdd" || extension == ".sdp";
}

void MarkIgnoredArchives(LocalContentDatabase& database, const std::vector<fs::path>& precedence) {
  const std::vector<size_t> ranks = FolderRanks(database.data_dirs, precedence);
  std::vector<NamedArchive> archives;
  CollectArchives(database.maps, database.data_dirs, ranks, archives);
  CollectArchives(database.games, database.data_dirs, ranks, archives);
  std::unordered_map<std::string, size_t> kept;
  for (size_t i = 0; i < archives.size(); ++i) {
    const auto [held, first] = kept.try_emplace(archives[i].key, i);
    if (!first && archives[i].place.Wins(archives[held->second].place)) held->second = i;
  }
  for (size_t i = 0; i < archives.size(); ++i) {
    const size_t keeper = kept.at(archives[i].key);
    if (keeper != i) *archives[i].ignoredFor = archives[keeper].path->string();
  }
}

LocalArchiveFiles::LocalArchiveFiles(const std::vector<fs::path>& dataFolders) {
  for (const fs::path& data : dataFolders)
    for (const char* folder : kArchiveFolders) AddFolder(data / folder);
}

void LocalArchiveFiles::AddFolder(const fs::path& folder) {
  if (!listed_.insert(Resolved(folder)).second) return;
  std::vector<std::string> messages;
  WalkFolder(
      folder,
      [&](const fs::path& entry, fs::file_type) {
        // The engine reads no hidden entry, nor does a download take such a name.
        if (IsHiddenName(entry)) return WalkStep::SkipContents;
        ++names_[ArchiveNameKey(entry.filename().string())];
        std::error_code ec;
        if (HasArchiveExtension(entry) && fs::is_regular_file(fs::symlink_status(entry, ec))) {
          const uintmax_t size = fs::file_size(entry, ec);
          if (!ec) files_.push_back({entry, size});
        }
        return WalkStep::Continue;
      },
      messages);
}

bool LocalArchiveFiles::NameTaken(const std::string& fileName) const {
  return names_.count(ArchiveNameKey(fileName)) > 0;
}

fs::path LocalArchiveFiles::WithSameBytes(const fs::path& file) const {
  std::error_code ec;
  const uintmax_t size = fs::file_size(file, ec);
  if (ec) return {};
  for (const ArchiveFile& local : files_) {
    if (local.size != size || names_.at(ArchiveNameKey(local.path.filename().string())) > 1) continue;
    if (SameFileBytes(local.path, file)) return local.path;
  }
  return {};
}

bool SameFileBytes(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(a, ec)) || ec) return false;
  if (!fs::is_regular_file(fs::symlink_status(b, ec)) || ec) return false;
  const uintmax_t size = fs::file_size(a, ec);
  if (ec || size != fs::file_size(b, ec) || ec) return false;
  std::ifstream left(a, std::ios::binary);
  std::ifstream right(b, std::ios::binary);
  if (!left || !right) return false;
  constexpr std::streamsize kChunk = 1 << 16;
  std::vector<char> x(kChunk);
  std::vector<char> y(kChunk);
  for (;;) {
    left.read(x.data(), kChunk);
    right.read(y.data(), kChunk);
    const std::streamsize got = left.gcount();
    if (got != right.gcount() || !std::equal(x.begin(), x.begin() + got, y.begin())) return false;
    if (got < kChunk) return left.eof() && right.eof();
  }
}

}  // namespace palvestrine
