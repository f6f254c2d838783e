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
#include <functional>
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

// The archives the engine reads, known by their file name's extension in any
// case; measured with Debian's engine and unitsync, which read no other
// (".7z" and ".zip" are ignored whatever they hold). The one list every
// route asks: the scan, the map name keys, the mirror's listing and the
// names asked for there, the downloads' check and what pr-downloader brings.
enum class ArchiveForm {
  SevenZip,  // a 7z file
  Zip,       // a zip file
  Folder,    // an unpacked folder
  Package,   // a rapid package list, its files in the pool
};
struct ArchiveKind {
  const char* extension;  // lower case, with its dot
  ArchiveForm form;
  // A map whole in one file (a 7z or a zip): what a mirror is asked for
  // and may hand.
  constexpr bool OneFile() const { return form == ArchiveForm::SevenZip || form == ArchiveForm::Zip; }
  // A file, not a folder.
  constexpr bool File() const { return form != ArchiveForm::Folder; }
};
inline constexpr ArchiveKind kArchiveKinds[] = {
    {".sd7", ArchiveForm::SevenZip},
    {".sdz", ArchiveForm::Zip},
    {".sdd", ArchiveForm::Folder},
    {".sdp", ArchiveForm::Package},
};

// The kind a file name's extension names; null when the engine reads no
// archive of that name (".sd7" alone has no extension).
const ArchiveKind* ArchiveKindOf(const std::filesystem::path& path);
// Whether a file name has the extension of an archive the engine reads.
bool HasArchiveExtension(const std::filesystem::path& path);
// Whether it names an archive of a kind that is one file (ArchiveKind::OneFile).
bool IsOneFileArchive(const std::filesystem::path& path);

// The extensions of the kinds `keep` takes, for the player: ".sd7, .sdz or
// .sdp".
std::string ArchiveExtensionsText(const std::function<bool(const ArchiveKind&)>& keep);

// Whether `file` looks like an archive of the kind `name`'s extension names:
// a folder for an unpacked one; a file of at least 1024 bytes starting "PK"
// for a zip, with the 7z signature for a 7z, of more than 4096 bytes for a
// package. False for a name of no kind.
bool LooksLikeItsArchiveKind(const std::filesystem::path& file, const std::filesystem::path& name);

// Where the engine meets an archive: of two archives of one name it reads
// the one that Wins.
struct ArchivePlace {
  size_t folderRank = 0;     // 0: the data folder it ranks first
  size_t archiveFolder = 0;  // in kArchiveFolders
  long depth = 0;            // 1: right in its archive folder
  size_t order = 0;          // in the walk of its folder

  bool Wins(const ArchivePlace& other) const;
};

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
  // Lists kArchiveFolders of each data folder, each ranked as the engine
  // ranks it: `precedence` as in MarkIgnoredArchives.
  explicit LocalArchiveFiles(const std::vector<std::filesystem::path>& dataFolders,
                             const std::vector<std::filesystem::path>& precedence = {});
  // Lists one more folder (once, however it is written), ranked after them.
  void AddFolder(const std::filesystem::path& folder);

  // Whether an entry of that name, compared without case, is there.
  bool NameTaken(const std::string& fileName) const;
  // A regular archive file (never a link) holding the bytes of `file` that
  // the engine reads: of the entries of its name, the one it reads (another
  // data folder may hold its name too); empty when there is none.
  std::filesystem::path WithSameBytes(const std::filesystem::path& file) const;

 private:
  void List(const std::filesystem::path& folder, size_t folderRank, size_t archiveFolder);

  struct ArchiveFile {
    std::filesystem::path path;
    uintmax_t size = 0;
  };
  // The entries of a name, and the one the engine reads.
  struct Name {
    ArchivePlace place;
    std::filesystem::path path;
  };
  std::set<std::filesystem::path> listed_;
  std::unordered_map<std::string, Name> names_;
  std::vector<ArchiveFile> files_;
  size_t ranked_ = 0;  // folder ranks given out
  size_t order_ = 0;
};

// Whether two regular files (never links) hold the same bytes.
bool SameFileBytes(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace palvestrine
