/*
 * Decides which archive counts when several share a file name, ASCII case aside, and tells archive
 * kinds and contents apart. Data folders get ranks, a path becomes an ArchivePlace, and
 * ArchivePlace::Wins picks the keeper among equal name keys. MarkIgnoredArchives applies this to a
 * scanned database and writes the keeper's path into each loser. LocalArchiveFiles walks the
 * folders on disk itself, holding one winner per name and a list of archive files for later name
 * and byte comparisons.
 */
#include "lobby/content/archive_names.h"

#include <algorithm>
#include <cstring>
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

// Serves comparisons of folders: two spellings of one folder, or a link to it, come out equal. A
// path that cannot be resolved is only normalised as text.
fs::path Resolved(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : resolved;
}

// Where `path` lies: in which data folder (by its rank) and archive folder,
// how deep; nothing when it lies in none of them.
std::optional<ArchivePlace> PlaceOf(const fs::path& path, const std::vector<fs::path>& dataDirs,
                                    const std::vector<size_t>& ranks, size_t order) {
  const std::string text = path.string();
  for (size_t i = 0; i < dataDirs.size(); ++i) {
    for (size_t a = 0; a < std::size(kArchiveFolders); ++a) {
      // The closing slash keeps out a sibling folder whose name merely begins the same. The match
      // is on text, so the path must be spelled as its data folder is.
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
    // With two folders in `precedence`, an unlisted folder scanned first gets 2 + 0 = 2 and one
    // scanned second 2 + 1 = 3, behind the listed 0 and 1.
    ranks.push_back(found != ranked.end() ? static_cast<size_t>(found - ranked.begin()) : ranked.size() + i);
  }
  return ranks;
}

// The pointers lead into the database's records, so its maps and games must not grow or move while
// these are in use.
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
    // Cleared before the place is looked up, so an earlier mark also goes from a record outside
    // the folders, which then takes no part.
    record.ignored_for.clear();
    if (const std::optional<ArchivePlace> place = PlaceOf(record.path, dataDirs, ranks, i))
      archives.push_back({ArchiveNameKey(record.path.filename().string()), *place, &record.path, &record.ignored_for});
  }
}

}  // namespace

// The lower its folder's rank, the later the engine reads an archive, and
// the later one of a name is the one it keeps.
bool ArchivePlace::Wins(const ArchivePlace& other) const {
  if (folderRank != other.folderRank) return folderRank < other.folderRank;
  // Within one rank the larger value wins: archive folder, then depth, then order. The comparison
  // is strict, so on a full tie the one already held stays.
  return std::tie(archiveFolder, depth, order) > std::tie(other.archiveFolder, other.depth, other.order);
}

std::string ArchiveNameKey(std::string_view fileName) { return AsciiLower(std::string(fileName)); }

const ArchiveKind* ArchiveKindOf(const fs::path& path) {
  const std::string extension = LowerExtension(path);
  for (const ArchiveKind& kind : kArchiveKinds)
    if (extension == kind.extension) return &kind;
  return nullptr;
}

bool HasArchiveExtension(const fs::path& path) { return ArchiveKindOf(path) != nullptr; }

bool IsOneFileArchive(const fs::path& path) {
  const ArchiveKind* kind = ArchiveKindOf(path);
  return kind && kind->OneFile();
}

std::string ArchiveExtensionsText(const std::function<bool(const ArchiveKind&)>& keep) {
  std::vector<std::string> kept;
  for (const ArchiveKind& kind : kArchiveKinds)
    if (keep(kind)) kept.push_back(kind.extension);
  std::string text;
  // Three kept extensions read "a, b or c", two read "a or b", and none gives an empty text.
  for (size_t i = 0; i < kept.size(); ++i) text += (i == 0 ? "" : i + 1 == kept.size() ? " or " : ", ") + kept[i];
  return text;
}

bool LooksLikeItsArchiveKind(const fs::path& file, const fs::path& name) {
  const ArchiveKind* kind = ArchiveKindOf(name);
  if (!kind) return false;
  std::error_code ec;
  if (kind->form == ArchiveForm::Folder) return fs::is_directory(file, ec);
  // Anything but a regular file counts as size 0 and so fails the minimum below.
  const uintmax_t size = fs::is_regular_file(file, ec) ? fs::file_size(file, ec) : 0;
  if (ec || size < 1024) return false;
  if (kind->form == ArchiveForm::Package) return size > 4096;
  std::ifstream in(file, std::ios::binary);
  unsigned char head[6] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  const std::streamsize got = in.gcount();
  if (kind->form == ArchiveForm::Zip) return got >= 2 && head[0] == 'P' && head[1] == 'K';
  static const unsigned char kSevenZip[6] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
  return got >= 6 && std::memcmp(head, kSevenZip, sizeof kSevenZip) == 0;
}

void MarkIgnoredArchives(LocalContentDatabase& database, const std::vector<fs::path>& precedence) {
  const std::vector<size_t> ranks = FolderRanks(database.data_dirs, precedence);
  std::vector<NamedArchive> archives;
  CollectArchives(database.maps, database.data_dirs, ranks, archives);
  CollectArchives(database.games, database.data_dirs, ranks, archives);
  // Maps and games share this table, so a map and a game with the same file name compete too. It
  // holds the index of the best archive so far.
  std::unordered_map<std::string, size_t> kept;
  for (size_t i = 0; i < archives.size(); ++i) {
    const auto [held, first] = kept.try_emplace(archives[i].key, i);
    if (!first && archives[i].place.Wins(archives[held->second].place)) held->second = i;
  }
  // Needs its own pass: the keeper of a name is settled only once all archives have been compared.
  for (size_t i = 0; i < archives.size(); ++i) {
    const size_t keeper = kept.at(archives[i].key);
    if (keeper != i) *archives[i].ignoredFor = archives[keeper].path->string();
  }
}

LocalArchiveFiles::LocalArchiveFiles(const std::vector<fs::path>& dataFolders,
                                     const std::vector<fs::path>& precedence) {
  const std::vector<size_t> ranks = FolderRanks(dataFolders, precedence);
  for (size_t i = 0; i < dataFolders.size(); ++i) {
    // Stays one past the highest rank in use, so folders added later rank behind these: ranks 2
    // and 1 leave 3 for the first one added.
    ranked_ = std::max(ranked_, ranks[i] + 1);
    for (size_t a = 0; a < std::size(kArchiveFolders); ++a) List(dataFolders[i] / kArchiveFolders[a], ranks[i], a);
  }
}

void LocalArchiveFiles::AddFolder(const fs::path& folder) { List(folder, ranked_++, 0); }

void LocalArchiveFiles::List(const fs::path& folder, size_t folderRank, size_t archiveFolder) {
  if (!listed_.insert(Resolved(folder)).second) return;
  std::vector<std::string> messages;
  WalkFolder(
      folder,
      [&](const fs::path& entry, fs::file_type) {
        // The engine reads no hidden entry, nor does a download take such a name.
        if (IsHiddenName(entry)) return WalkStep::SkipContents;
        const fs::path below = entry.lexically_relative(folder);
        const ArchivePlace place{folderRank, archiveFolder, std::distance(below.begin(), below.end()), order_++};
        // Folders and files of other kinds claim their names here too, not just archives.
        const auto [name, first] = names_.try_emplace(ArchiveNameKey(entry.filename().string()), Name{place, entry});
        if (!first && place.Wins(name->second.place)) name->second = {place, entry};
        std::error_code ec;
        // symlink_status does not follow links, so a linked archive claims its name but is left
        // out of the byte comparisons.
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
    // The cheap size test comes first. A file that lost its name to another entry is skipped, so
    // the path returned is one that holds its name. The lookup finds an entry because List records
    // the name before it adds the file.
    if (local.size != size || names_.at(ArchiveNameKey(local.path.filename().string())).path != local.path) continue;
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
    // A short read ends the loop, and eof tells a real end from a read error. A file of exactly
    // 65536 bytes takes a second round that reads 0 bytes and ends here; an empty one ends in the
    // first.
    if (got < kChunk) return left.eof() && right.eof();
  }
}

}  // namespace palvestrine
