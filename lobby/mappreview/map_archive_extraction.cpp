#include "lobby/mappreview/map_archive_extraction.h"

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
#include "lobby/content/map_archive.h"
#include "lobby/mappreview/city_hash.h"
#include "lobby/mappreview/seven_zip_extract.h"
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

// What a map preview needs of an archive: the map and tile files, and the
// archive's own mapinfo.lua with the water settings.
bool WantedEntry(const std::string& safePath) {
  const std::string extension = LowerExtension(safePath);
  if (extension == ".smf" || extension == ".smt") return true;
  return safePath.find('/') == std::string::npos && AsciiLower(safePath) == "mapinfo.lua";
}

// Writes one file below `folder` (which this extraction made and owns):
// parents are made as needed, nothing existing is replaced or followed.
bool WriteEntry(const ZipArchive& zip, const ZipEntry& entry, const fs::path& target, const ArchiveLimits& limits,
                uint64_t& total, std::string& error) {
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
  const bool ok = zip.ReadEntry(entry, std::min(limits.maxEntryBytes, room), [&](const uint8_t* data, size_t length) {
    if (!platform::WriteFully(fd, data, length)) {
      writeFailed = true;
      return false;
    }
    written += length;
    return true;
  });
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

// The zip stage: true when at least one wanted entry was written into `folder`.
// `tooLarge` is set when the sizes the archive declares pass the caps (the
// entries over them are skipped).
bool ExtractZip(const std::string& archivePath, const fs::path& folder, const ArchiveLimits& limits,
                const std::function<bool()>& cancelled, std::string& note, bool& tooLarge) {
  tooLarge = false;
  ZipArchive zip;
  if (!zip.Open(archivePath, &note)) return false;
  uint64_t declared = 0;
  uint64_t largest = 0;
  for (const ZipEntry& entry : zip.Entries()) {
    declared += entry.uncompressedSize;
    largest = std::max<uint64_t>(largest, entry.uncompressedSize);
  }
  tooLarge = largest > limits.maxEntryBytes || declared > limits.maxTotalBytes;
  const std::string declaredNote = DeclaredSizeRefusal(declared, largest, limits);
  uint64_t total = 0;
  bool wroteAny = false;
  for (const ZipEntry& entry : zip.Entries()) {
    if (cancelled && cancelled()) {
      note = kCancelledText;
      return false;
    }
    const std::string safe = SafeArchiveEntryPath(entry.name);
    if (safe.empty() || !WantedEntry(safe)) continue;
    const fs::path target = folder / safe;
    std::error_code ec;
    const bool existed = fs::exists(fs::symlink_status(target, ec));
    if (!WriteEntry(zip, entry, target, limits, total, note)) return false;
    if (!existed && fs::is_regular_file(fs::symlink_status(target, ec))) wroteAny = true;
  }
  if (!wroteAny) {
    note = tooLarge ? declaredNote : "Zip map archive contains no extractable SMF/SMT payload";
    return false;
  }
  return true;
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

std::string MapArchiveCacheFolder(const std::string& archivePath, const MapArchiveOptions& options) {
  platform::FileStamp stamp;
  if (!platform::RegularFileStamp(archivePath, &stamp)) stamp = {};
  const std::string hash = std::to_string(CityHash64(MapArchiveCacheKey(archivePath, stamp.size, stamp.modifiedNs)));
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
                       const MapArchiveOptions& options) {
  smfPath.clear();
  error.clear();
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
    // The sizes the archive declares are read first: one over the caps is
    // refused without unpacking a byte. (An archive the tool cannot list is
    // left to the unpacking, which watches what it writes.)
    bool listedTooLarge = false;
    std::string listingError;
    if (CheckSevenZipListing(run, listedTooLarge, listingError) && listedTooLarge) {
      work.reset();
      return refuse(listingError);
    }
    toolOk = RunSevenZipExtract(run, error);
    // An archive whose sizes lie is caught while unpacking: remembered too.
    if (!toolOk && error.find("size limit") != std::string::npos) {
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
