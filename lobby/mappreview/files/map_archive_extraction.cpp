#include "lobby/mappreview/files/map_archive_extraction.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "framework/core/ascii_text.h"
#include "framework/core/atomic_file.h"
#include "framework/core/paths.h"
#include "lobby/content/folder_walk.h"
#include "lobby/mappreview/files/city_hash.h"
#include "lobby/mappreview/files/map_archive_entries.h"
#include "lobby/mappreview/files/seven_zip_extract.h"
#include "lobby/mappreview/files/smf_map.h"
#include "lobby/session/user_folders.h"
#include "platform/private_folder.h"
#include "platform/regular_file.h"
#include "platform/unique_name.h"

namespace fs = std::filesystem;

namespace palvestrine {
namespace {

constexpr const char* kCancelledText = "stopped: the program is closing";
// A work folder older than this was left by a run that was killed.
constexpr auto kLeftoverAge = std::chrono::hours(1);

// Bytes of the regular files below `folder` (links not followed).
uint64_t FolderBytes(const fs::path& folder) {
  uint64_t total = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::error_code sizeError;
    if (it->is_regular_file(sizeError) && !it->is_symlink(sizeError)) {
      const uintmax_t size = it->file_size(sizeError);
      if (!sizeError) total += size;
    }
  }
  return total;
}

// Marks a cache folder as just used.
void Touch(const fs::path& folder) {
  std::error_code ec;
  fs::last_write_time(folder, fs::file_time_type::clock::now(), ec);
}

// The chosen entries in order, less those whose declared size passes the
// entry cap or would take the total past its cap: those are never unpacked.
// `total` grows by what is kept; `refusal` says why the first dropped one
// was dropped.
std::vector<size_t> WithinCaps(const std::vector<size_t>& chosen, const std::vector<uint64_t>& sizes,
                               const ArchiveLimits& limits, uint64_t& total, std::string& refusal) {
  std::vector<size_t> kept;
  for (const size_t i : chosen) {
    const uint64_t size = sizes[i];
    const uint64_t room = limits.maxTotalBytes > total ? limits.maxTotalBytes - total : 0;
    if (size > limits.maxEntryBytes || size > room) {
      if (refusal.empty()) refusal = DeclaredSizeRefusal(total + size, size, limits);
      continue;
    }
    total += size;
    kept.push_back(i);
  }
  return kept;
}

// What the preview reads of an archive, in two steps: the map with its
// settings, then (once the map is out and its table can be read) the tile
// files it names. Each step is judged by the sizes the archive declares
// before a byte of it is unpacked: against what the reader of each file
// takes, then against the archive caps. A map past its reader's limit
// refuses the archive; settings and tile files past theirs stay packed (the
// terrain is then coloured from the minimap).
class PreviewPicks {
 public:
  PreviewPicks(std::vector<std::string> paths, std::vector<uint64_t> sizes, const ArchiveLimits& limits)
      : paths_(std::move(paths)), sizes_(std::move(sizes)), limits_(limits), map_(PreviewMapEntry(paths_)) {}

  bool HasMap() const { return map_ != kNoMapEntry; }
  size_t MapIndex() const { return map_; }
  const std::string& MapPath() const { return paths_[map_]; }
  const std::string& Path(size_t i) const { return paths_[i]; }

  // The map and its settings that fit the caps; empty (the refusal said)
  // when the map does not.
  std::vector<size_t> First() {
    if (sizes_[map_] > SmfMap::kMaxSmfBytes) {
      refusal_ = "its map " + paths_[map_] + " would unpack to " + ArchiveSizeText(sizes_[map_]) + ", more than the " +
                 ArchiveSizeText(SmfMap::kMaxSmfBytes) + " a map may take";
      return {};
    }
    std::vector<size_t> chosen = {map_};
    for (const size_t i : PreviewSettingsEntries(paths_, map_))
      if (sizes_[i] <= SmfMap::kMaxSettingsBytes) chosen.push_back(i);
    std::string dropped;
    std::vector<size_t> kept = WithinCaps(chosen, sizes_, limits_, total_, dropped);
    if (kept.empty() || kept.front() != map_) {
      refusal_ = dropped;
      return {};
    }
    return kept;
  }
  // The tile files the first step takes along with the map, as it may name
  // them: those of its folder that `sameBlock` says share the map's solid
  // block (a later step would decode that block again), within the tile
  // reader's limit and the caps. Call after First.
  std::vector<size_t> Along(const std::function<bool(size_t)>& sameBlock) {
    std::vector<size_t> along;
    uint64_t tiles = 0;
    for (const size_t i : PreviewTileCandidates(paths_, map_)) {
      if (!sameBlock(i) || sizes_[i] > SmfMap::kMaxSmtBytes - tiles) continue;
      tiles += sizes_[i];
      along.push_back(i);
    }
    std::string dropped;
    along_ = WithinCaps(along, sizes_, limits_, total_, dropped);
    return along_;
  }
  // The tile files the unpacked map at `smfFile` names that still fit and
  // were not taken along. `unneeded` gets those taken along that the map
  // does not read after all; their room is given back.
  std::vector<size_t> Tiles(const std::string& smfFile, std::vector<size_t>& unneeded) {
    std::vector<size_t> readable;
    uint64_t tiles = 0;
    for (const size_t i : PreviewTileEntries(paths_, map_, ReadSmfTileFileNames(smfFile))) {
      if (sizes_[i] > SmfMap::kMaxSmtBytes - tiles) continue;
      tiles += sizes_[i];
      readable.push_back(i);
    }
    auto among = [](const std::vector<size_t>& list, size_t i) {
      return std::find(list.begin(), list.end(), i) != list.end();
    };
    for (const size_t i : along_) {
      if (among(readable, i)) continue;
      unneeded.push_back(i);
      total_ -= sizes_[i];
    }
    std::vector<size_t> more;
    for (const size_t i : readable)
      if (!among(along_, i)) more.push_back(i);
    std::string dropped;
    return WithinCaps(more, sizes_, limits_, total_, dropped);
  }
  // Why First chose nothing.
  const std::string& Refusal() const { return refusal_; }
  // Both steps into `folder` through `unpack` (false: stop), the tile files
  // that share the map's solid block (`sameBlock`, when given) in the
  // first. False with `refused` set and `why` said when the map passes the
  // caps.
  bool Unpack(const fs::path& folder, const std::function<bool(const std::vector<size_t>&)>& unpack, bool& refused,
              std::string& why, const std::function<bool(size_t)>& sameBlock = {}) {
    std::vector<size_t> first = First();
    if (first.empty()) {
      refused = true;
      why = refusal_;
      return false;
    }
    if (sameBlock) {
      const std::vector<size_t> along = Along(sameBlock);
      first.insert(first.end(), along.begin(), along.end());
    }
    if (!unpack(first)) return false;
    std::vector<size_t> unneeded;
    const std::vector<size_t> tiles = Tiles((folder / MapPath()).string(), unneeded);
    std::error_code ec;
    for (const size_t i : unneeded) fs::remove(folder / paths_[i], ec);
    return unpack(tiles);
  }

 private:
  std::vector<std::string> paths_;
  std::vector<uint64_t> sizes_;
  ArchiveLimits limits_;
  size_t map_;
  uint64_t total_ = 0;
  std::string refusal_;
  std::vector<size_t> along_;  // tile files the first step took along
};

// Writes one file below `folder` (which this extraction made and owns):
// parents are made as needed, nothing existing is replaced or followed.
// `larger` is set when the entry gave more than its header declares.
bool WriteEntry(const ZipArchive& zip, const ZipEntry& entry, const fs::path& target, const ArchiveLimits& limits,
                uint64_t& total, std::string& error, bool& larger) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  int fd = -1;
  const platform::FileCreateStatus created = platform::CreateNewPrivateFile(target.string(), &fd);
  // A second entry of the same name keeps the first.
  if (created == platform::FileCreateStatus::kExists) return true;
  if (created != platform::FileCreateStatus::kCreated) {
    error = "Cannot write zip map payload: " + target.string();
    return false;
  }
  const uint64_t room = limits.maxTotalBytes > total ? limits.maxTotalBytes - total : 0;
  bool writeFailed = false;
  uint64_t written = 0;
  const bool ok = zip.ReadEntry(
      entry, std::min(limits.maxEntryBytes, room),
      [&](const uint8_t* data, size_t length) {
        if (!platform::WriteFully(fd, data, length)) {
          writeFailed = true;
          return false;
        }
        written += length;
        return true;
      },
      &larger);
  if (!platform::CloseFile(fd)) writeFailed = true;
  if (writeFailed) {
    error = "Failed while writing zip map payload: " + target.string();
    return false;
  }
  if (!ok) {
    // A broken, oversized or lying entry is skipped like any other bad one.
    fs::remove(target, ec);
    return true;
  }
  total += written;
  return true;
}

// The zip stage: true when the map was written into `folder` with what else
// of the archive the preview reads. `tooLarge` is set when the map's
// declared size passes the caps, or the map unpacks to more than it declares.
bool ExtractZip(const std::string& archivePath, const fs::path& folder, const ArchiveLimits& limits,
                const std::function<bool()>& cancelled, std::string& note, bool& tooLarge) {
  tooLarge = false;
  ZipArchive zip;
  if (!zip.Open(archivePath, &note)) return false;
  const std::vector<ZipEntry>& entries = zip.Entries();
  std::vector<std::string> paths;
  std::vector<uint64_t> sizes;
  for (const ZipEntry& entry : entries) {
    paths.push_back(SafeArchiveEntryPath(entry.name));
    sizes.push_back(entry.uncompressedSize);
  }
  PreviewPicks picks(std::move(paths), std::move(sizes), limits);
  if (!picks.HasMap()) {
    note = "Zip map archive contains no extractable SMF/SMT payload";
    return false;
  }
  uint64_t total = 0;
  auto write = [&](const std::vector<size_t>& chosen) {
    for (const size_t i : chosen) {
      if (cancelled && cancelled()) {
        note = kCancelledText;
        return false;
      }
      bool larger = false;
      if (!WriteEntry(zip, entries[i], folder / picks.Path(i), limits, total, note, larger)) return false;
      // A map that lies about its size is a bomb or a trap: no tool gets it.
      if (larger && i == picks.MapIndex()) {
        tooLarge = true;
        note = "its map " + picks.MapPath() + " unpacks to more than the " +
               ArchiveSizeText(entries[i].uncompressedSize) + " its header declares";
        return false;
      }
    }
    return true;
  };
  if (!picks.Unpack(folder, write, tooLarge, note)) return false;
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(folder / picks.MapPath(), ec))) {
    note = "Zip map archive contains no extractable SMF/SMT payload";
    return false;
  }
  return true;
}

// Names the tool is handed as they are: a wildcard or a list-file mark
// would make it unpack something else.
bool PlainToolName(const std::string& path) {
  return !path.empty() && path.front() != '@' && path.find_first_of("*?") == std::string::npos;
}

// Every regular file below `folder` as a relative path, '/' between folders
// (links not followed).
std::vector<std::string> FilesBelow(const fs::path& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->symlink_status(ec).type() == fs::file_type::regular)
      files.push_back(it->path().lexically_relative(folder).generic_string());
  }
  return files;
}

// Removes from the tool's output what the preview does not read, for an
// archive that could not be listed and was unpacked whole. False (with
// `refusal` said) when its map is too large to read.
bool KeepOnlyPreviewFiles(const fs::path& folder, const ArchiveLimits& limits, std::string& refusal) {
  const std::vector<std::string> files = FilesBelow(folder);
  std::vector<uint64_t> sizes;
  std::error_code ec;
  for (const std::string& file : files) sizes.push_back(fs::file_size(folder / file, ec));
  PreviewPicks picks(files, sizes, limits);
  std::vector<bool> keep(files.size(), false);
  bool refused = false;
  if (picks.HasMap()) {
    const std::vector<size_t> first = picks.First();
    refused = first.empty();
    refusal = picks.Refusal();
    for (const size_t i : first) keep[i] = true;
    std::vector<size_t> none;
    if (!refused)
      for (const size_t i : picks.Tiles((folder / picks.MapPath()).string(), none)) keep[i] = true;
  }
  for (size_t i = 0; i < files.size(); ++i)
    if (!keep[i]) fs::remove(folder / files[i], ec);
  return !refused;
}

// The 7-Zip stage: the archive's listing chooses what the preview reads and
// is judged by its declared sizes; the tool then unpacks just those entries.
// An archive the tool cannot list is unpacked whole under the watch of the
// caps, and what the preview does not read goes before anything is kept.
// `refused` is set when the sizes pass the caps.
bool ExtractWithTool(SevenZipRun& run, bool& refused, std::string& error) {
  refused = false;
  std::vector<SevenZipListedEntry> listed;
  std::string listingError;
  if (!ListSevenZipArchive(run, listed, listingError)) {
    if (run.cancelled && run.cancelled()) {
      error = listingError;
      return false;
    }
    const bool ok = RunSevenZipExtract(run, error);
    refused = !ok && error.find("size limit") != std::string::npos;
    if (ok && !KeepOnlyPreviewFiles(run.outputFolder, run.limits, error)) {
      refused = true;
      return false;
    }
    return ok;
  }
  std::vector<std::string> paths;
  std::vector<uint64_t> sizes;
  for (const SevenZipListedEntry& entry : listed) {
    const bool usable =
        entry.named && !entry.link && PlainToolName(entry.path) && SafeArchiveEntryPath(entry.path) == entry.path;
    paths.push_back(usable ? entry.path : std::string());
    sizes.push_back(entry.size);
  }
  PreviewPicks picks(std::move(paths), std::move(sizes), run.limits);
  // A solid block is decoded from its start for each run that takes from
  // it: the map's tile files in its block come out in the map's run.
  auto sameBlock = [&](size_t i) {
    const std::string& block = listed[picks.MapIndex()].block;
    return !block.empty() && listed[i].block == block;
  };
  // Nothing to unpack: the caller finds no map in the empty output.
  if (!picks.HasMap()) return true;
  auto unpack = [&](const std::vector<size_t>& chosen) {
    run.entries.clear();
    for (const size_t i : chosen) run.entries.push_back(picks.Path(i));
    if (run.entries.empty()) return true;
    const bool ok = RunSevenZipExtract(run, error);
    refused = !ok && error.find("size limit") != std::string::npos;
    return ok;
  };
  return picks.Unpack(run.outputFolder, unpack, refused, error, sameBlock);
}

// A fresh private folder beside the cache folders for one extraction attempt
// ("<hash>.part-XXXXXX"); what is not published is removed with it.
bool MakeWorkFolder(const fs::path& cacheFolder, std::optional<StagedPath>& work, std::string& error) {
  work.emplace(cacheFolder.string(), StagedPath::Kind::Folder);
  if (work->Ok()) return true;
  error = work->Error();
  work.reset();
  return false;
}

// Moves a finished extraction into place. When another extraction of the
// same archive got there first, its result is used and ours goes.
std::string Publish(StagedPath& work, const fs::path& cacheFolder) {
  std::error_code ec;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (work.Commit()) return FindSmfInDirectory(cacheFolder.string());
    const std::string existing = FindSmfInDirectory(cacheFolder.string());
    if (!existing.empty()) {
      work.Discard();
      return existing;
    }
    // A folder of that name without a map is a leftover: replace it.
    fs::remove_all(cacheFolder, ec);
  }
  work.Discard();
  return {};
}

// Archives refused for their size are remembered by their cache key (path,
// size and modification time), so that no later run unpacks them again.
fs::path RefusalMark(const fs::path& root, const std::string& hash) { return root / (hash + ".refused"); }

void RememberRefusal(const fs::path& root, const std::string& hash, const std::string& why) {
  int fd = -1;
  if (platform::CreateNewPrivateFile(RefusalMark(root, hash).string(), &fd) != platform::FileCreateStatus::kCreated)
    return;
  platform::WriteFully(fd, why.data(), why.size());
  platform::CloseFile(fd);
}

// Why the archive was refused before; empty when it was not.
std::string RememberedRefusal(const fs::path& root, const std::string& hash) {
  const platform::FileContents read = platform::ReadRegularFile(RefusalMark(root, hash).string(), 4096);
  if (read.status != platform::FileOpenStatus::kOpened) return {};
  return read.bytes.empty() ? std::string("too large") : read.bytes;
}

}  // namespace

void RefuseMapArchive(const std::string& archivePath, const std::string& why, const MapArchiveOptions& options) {
  const fs::path folder = MapArchiveCacheFolder(archivePath, options);
  RememberRefusal(folder.parent_path(), folder.filename().string(), why);
}

std::string MapArchiveRefusal(const std::string& archivePath, const MapArchiveOptions& options) {
  const fs::path folder = MapArchiveCacheFolder(archivePath, options);
  return RememberedRefusal(folder.parent_path(), folder.filename().string());
}

std::string DefaultMapArchiveCacheRoot() { return (UserCacheDir() / "map-archives").string(); }

std::string FormerMapArchiveCacheRoot() { return Paths::GetArchivesDir(); }

void RemoveFormerMapArchiveCache(const std::string& root) {
  std::error_code ec;
  if (root.empty() || fs::symlink_status(root, ec).type() != fs::file_type::directory) return;
  // Ours are named by the key's hash: "<digits>", "<digits>.refused" and
  // "<digits>.part-XXXXXX".
  auto ours = [](const std::string& name) {
    const size_t digits = name.find_first_not_of("0123456789");
    if (digits == 0) return false;
    if (digits == std::string::npos) return true;
    const std::string rest = name.substr(digits);
    return rest == ".refused" || rest.rfind(".part-", 0) == 0;
  };
  std::vector<fs::path> doomed;
  for (auto it = fs::directory_iterator(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (ours(it->path().filename().string())) doomed.push_back(it->path());
  for (const fs::path& path : doomed) fs::remove_all(path, ec);  // a link goes as a link
  fs::remove(root, ec);                                          // only when empty
}

std::string MapArchiveVersionKey(const std::string& archivePath) {
  platform::FileStamp stamp;
  if (!platform::RegularFileStamp(archivePath, &stamp)) stamp = {};
  return MapArchiveCacheKey(archivePath, stamp.size, stamp.modifiedNs);
}

std::string MapArchiveCacheFolder(const std::string& archivePath, const MapArchiveOptions& options) {
  const std::string hash = std::to_string(CityHash64(MapArchiveVersionKey(archivePath)));
  const fs::path root =
      options.cacheRoot.empty() ? fs::path(DefaultMapArchiveCacheRoot()) : fs::path(options.cacheRoot);
  return (root / hash).string();
}

void PruneMapArchiveCache(const std::string& root, const std::string& keep, uint64_t maxBytes) {
  struct Folder {
    fs::path path;
    fs::file_time_type used;
    uint64_t bytes = 0;
  };
  std::vector<Folder> folders;
  uint64_t total = 0;
  const auto now = fs::file_time_type::clock::now();
  std::error_code ec;
  for (auto it = fs::directory_iterator(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code entryError;
    if (!it->is_directory(entryError) || it->is_symlink(entryError)) continue;
    const fs::path path = it->path();
    const fs::file_time_type used = fs::last_write_time(path, entryError);
    if (entryError) continue;
    if (path.filename().string().find(".part-") != std::string::npos) {
      if (now - used > kLeftoverAge) fs::remove_all(path, entryError);
      continue;
    }
    const uint64_t bytes = FolderBytes(path);
    total += bytes;
    if (path != fs::path(keep)) folders.push_back({path, used, bytes});
  }
  std::sort(folders.begin(), folders.end(), [](const Folder& a, const Folder& b) { return a.used < b.used; });
  for (const Folder& folder : folders) {
    if (total <= maxBytes) break;
    std::error_code removeError;
    fs::remove_all(folder.path, removeError);
    if (!removeError) total -= folder.bytes;
  }
}

std::string MapArchiveCacheKey(const std::string& archivePath, uint64_t size, int64_t mtimeNs) {
  return archivePath + ":" + std::to_string(size) + ":" + std::to_string(mtimeNs);
}

std::string FindSmfInDirectory(const std::string& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return {};
  std::string found;
  std::vector<std::string> messages;
  WalkFolder(
      folder,
      [&](const fs::path& entry, fs::file_type kind) {
        if (!found.empty()) return WalkStep::SkipContents;
        if (kind == fs::file_type::regular && LowerExtension(entry) == ".smf") found = entry.string();
        return WalkStep::Continue;
      },
      messages);
  return found;
}

bool ExtractMapArchive(const std::string& archivePath, std::string& smfPath, std::string& error,
                       const MapArchiveOptions& options, bool* reused) {
  smfPath.clear();
  error.clear();
  if (reused) *reused = false;
  platform::FileStamp stamp;
  if (!platform::RegularFileStamp(archivePath, &stamp)) {
    error = "Map archive does not exist: " + archivePath;
    return false;
  }
  const fs::path cacheFolder = MapArchiveCacheFolder(archivePath, options);
  const fs::path root = cacheFolder.parent_path();
  const std::string hash = cacheFolder.filename().string();

  smfPath = FindSmfInDirectory(cacheFolder.string());
  if (!smfPath.empty()) {
    Touch(cacheFolder);
    if (reused) *reused = true;
    return true;
  }
  if (const std::string refused = RememberedRefusal(root, hash); !refused.empty()) {
    error = "Map archive refused: " + refused + " (not unpacked again)";
    return false;
  }
  auto published = [&] {
    Touch(cacheFolder);
    PruneMapArchiveCache(root.string(), cacheFolder.string(), options.maxCacheBytes);
    return true;
  };
  auto refuse = [&](const std::string& why) {
    RememberRefusal(root, hash, why);
    error = "Map archive refused: " + why;
    return false;
  };

  std::string why;
  if (!platform::MakePrivateFolder(root.string(), &why)) {
    error = "Cannot create map archive cache: " + why;
    return false;
  }
  std::optional<StagedPath> work;
  if (!MakeWorkFolder(cacheFolder, work, why)) {
    error = "Cannot create map archive cache: " + why;
    return false;
  }

  std::string zipNote;
  bool tooLarge = false;
  if (ExtractZip(archivePath, work->TempPath(), options.limits, options.cancelled, zipNote, tooLarge)) {
    if (!FindSmfInDirectory(work->TempPath()).empty()) {
      smfPath = Publish(*work, cacheFolder);
      if (!smfPath.empty()) return published();
    }
    zipNote = "Zip map archive extracted but no Spring .smf map was found";
  }
  // The tool starts from an empty folder: nothing of the zip attempt stays.
  work.reset();
  if (options.cancelled && options.cancelled()) {
    error = kCancelledText;
    return false;
  }
  // A zip whose entries were skipped for their size is never handed to the
  // tool, which would unpack them.
  if (tooLarge) return refuse(zipNote);
  if (!MakeWorkFolder(cacheFolder, work, why)) {
    error = "Cannot create map archive cache: " + why;
    return false;
  }

  const std::string tool = options.findSevenZip ? options.findSevenZip() : FindSevenZipExecutable();
  bool toolOk = false;
  if (tool.empty()) {
    error = "Map archive extraction needs tools/7zr.exe in the MarvolundWin folder";
  } else {
    SevenZipRun run;
    run.tool = tool;
    run.archive = archivePath;
    run.outputFolder = work->TempPath();
    run.seconds = options.toolSeconds;
    run.limits = options.limits;
    run.cancelled = options.cancelled;
    bool refused = false;
    toolOk = ExtractWithTool(run, refused, error);
    // Sizes over the caps, declared or met while unpacking: remembered.
    if (refused) {
      work.reset();
      return refuse(error);
    }
  }
  if (toolOk) {
    if (!FindSmfInDirectory(work->TempPath()).empty()) smfPath = Publish(*work, cacheFolder);
    if (!smfPath.empty()) return published();
    error = "Archive contains no Spring .smf map";
    return false;
  }
  if (!zipNote.empty()) error += " (" + zipNote + ")";
  return false;
}

}  // namespace palvestrine
