#include "lobby/downloads/pr_downloader_staging.h"

#include <atomic>
#include <system_error>
#include <utility>

#include "framework/core/ascii_text.h"
#include "framework/core/atomic_file.h"
#include "lobby/content/archive_names.h"
#include "lobby/content/folder_walk.h"
#include "lobby/downloads/download_text.h"
#include "lobby/downloads/map_file_placement.h"
#include "lobby/downloads/stop_flag.h"
#include "lobby/session/user_folders.h"
#include "platform/durable_file.h"
#include "platform/private_folder.h"
#include "platform/process_status.h"
#include "platform/secure_random.h"

namespace palvestrine {
namespace fs = std::filesystem;
namespace {

constexpr const char* kPrefix = ".pr-downloader-";
// The marker that makes a run's folder provably this program's: it holds
// the run's token, and its lock is held while the run lives.
constexpr const char* kMarker = ".marvolund-run";
constexpr std::size_t kTokenBytes = 16;
// The certificates pr-downloader fetches into its write folder when missing.
constexpr const char* kCertificates = "cacert.pem";
// The repository lists copied into a run's folder, at most.
constexpr std::size_t kMaxListFiles = 10000;
constexpr std::uintmax_t kMaxListBytes = 256u << 20;
// A record holds a folder's path.
constexpr std::size_t kMaxRecordBytes = 8192;

std::atomic<unsigned long long> g_sequence{0};

bool IsPlainFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec));
}

bool Missing(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::not_found;
}

bool AllDigits(std::string_view text, std::size_t maxLength) {
  if (text.empty() || text.size() > maxLength) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Hex(const std::uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

bool IsToken(std::string_view text) {
  if (text.size() != 2 * kTokenBytes) return false;
  for (const char c : text)
    if (HexValue(c) < 0 || (c >= 'A' && c <= 'F')) return false;
  return true;
}

// The hash a pool file is named by: "ab/cdef....gz" is ab + cdef...
bool PoolFileHash(const std::string& bucket, const std::string& file, std::array<std::uint8_t, 16>& hash) {
  if (bucket.size() != 2 || file.size() != 33 || file.compare(30, 3, ".gz") != 0) return false;
  const std::string hex = bucket + file.substr(0, 30);
  for (std::size_t i = 0; i < hash.size(); ++i) {
    const int high = HexValue(hex[2 * i]);
    const int low = HexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    hash[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return true;
}

fs::path PoolFilePath(const std::array<std::uint8_t, 16>& hash) {
  const std::string hex = Hex(hash.data(), hash.size());
  return fs::path("pool") / hex.substr(0, 2) / (hex.substr(2) + ".gz");
}

// Removes a run's folder, its marker last (links go as links): a kill part
// way leaves the marker, by which a later start knows the folder for a run's
// and removes the rest. An entry that cannot be removed keeps the marker too.
void RemoveRunFolder(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename() != kMarker) entries.push_back(it->path());
  if (ec) return;
  for (const fs::path& entry : entries) {
    fs::remove_all(entry, ec);
    if (ec) return;
  }
  if (fs::remove(folder / kMarker, ec) || !ec) fs::remove(folder, ec);
}

}  // namespace

fs::path PrDownloaderRunRecords() { return UserCacheDir() / "pr-downloader-runs"; }

bool IsPrDownloaderStagingName(const std::string& name) {
  if (!StartsWith(name, kPrefix)) return false;
  const std::string_view rest = std::string_view(name).substr(std::string_view(kPrefix).size());
  const std::size_t dash = rest.find('-');
  return dash != std::string_view::npos && AllDigits(rest.substr(0, dash), 10) && AllDigits(rest.substr(dash + 1), 20);
}

PrDownloaderStaging::PrDownloaderStaging(fs::path installDir, fs::path records)
    : installDir_(std::move(installDir)), records_(std::move(records)) {
  const std::string prefix = kPrefix + std::to_string(platform::CurrentProcessId()) + "-";
  // A name taken is one another run left: the next one.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const fs::path candidate = installDir_ / (prefix + std::to_string(g_sequence.fetch_add(1)));
    std::error_code ec;
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate;
      break;
    }
    if (ec && ec != std::errc::file_exists) {
      error_ = "cannot make " + candidate.string() + ": " + ec.message();
      return;
    }
  }
  if (path_.empty()) {
    error_ = "no free name for a work folder in " + installDir_.string();
    return;
  }
  if (!Mark()) {
    RemoveRunFolder(path_);
    path_.clear();
    return;
  }
  Prefill();
}

PrDownloaderStaging::~PrDownloaderStaging() {
  if (path_.empty()) return;
  RemoveRunFolder(path_);
  // The record last: a folder is never left without one.
  std::error_code ec;
  if (!record_.empty() && Missing(path_)) fs::remove(record_, ec);
}

bool PrDownloaderStaging::Mark() {
  std::string error;
  if (!platform::MakePrivateFolder(records_.string(), &error)) {
    error_ = "cannot keep a record of the run: " + error;
    return false;
  }
  std::uint8_t random[kTokenBytes];
  if (!platform::SecureRandomBytes(random, sizeof random)) {
    error_ = "the system gave no random token for the run";
    return false;
  }
  const std::string token = Hex(random, sizeof random);
  // Marker first, locked; the record then names a folder that is provably
  // the run's, and a clean-up that sees the record finds the lock held.
  if (!marker_.Create((path_ / kMarker).string(), token + "\n", &error)) {
    error_ = "cannot mark " + path_.string() + " as the run's: " + error;
    return false;
  }
  if (!WriteFileAtomic((records_ / token).string(), path_.string() + "\n", &error, 0600)) {
    error_ = "cannot keep a record of the run: " + error;
    return false;
  }
  record_ = records_ / token;
  return true;
}

void PrDownloaderStaging::Prefill() {
  LinkPool();
  CopyLists();
}

void PrDownloaderStaging::LinkPool() {
  std::error_code ec;
  // The pool as links: pr-downloader fetches only the files it lacks, and
  // never writes into one it has.
  std::size_t linked = 0;
  bool hardLinks = true;
  for (fs::directory_iterator bucket(installDir_ / "pool", ec), end; !ec && bucket != end; bucket.increment(ec)) {
    if (!IsPlainFolder(bucket->path()) || IsHiddenName(bucket->path())) continue;
    const fs::path own = path_ / "pool" / bucket->path().filename();
    std::error_code entryError;
    fs::create_directories(own, entryError);
    if (entryError) return;
    for (fs::directory_iterator it(bucket->path(), entryError); !entryError && it != end; it.increment(entryError)) {
      std::error_code fileError;
      if (!fs::is_regular_file(it->symlink_status(fileError)) || it->path().extension() == ".tmp") continue;
      // A stop ends the run before it starts: no use linking on.
      if (++linked > kMaxLinkedPoolFiles || (linked % 4096 == 0 && StopRequested())) return;
      // A pool on another disk (a linked folder) is shown through symbolic links.
      if (hardLinks) fs::create_hard_link(it->path(), own / it->path().filename(), fileError);
      if (!hardLinks || fileError) {
        hardLinks = false;
        fileError.clear();
        fs::create_symlink(it->path(), own / it->path().filename(), fileError);
      }
      // A file system without links: the rest is fetched again.
      if (fileError) return;
      // Which file it was, to tell after the run whether pr-downloader
      // found it damaged.
      LinkedPoolFile file{};
      if (PoolFileHash(bucket->path().filename().string(), it->path().filename().string(), file.hash) &&
          platform::RegularFileIdentity(it->path().string(), false, &file.file))
        linked_.push_back(file);
    }
  }
}

void PrDownloaderStaging::CopyLists() {
  std::error_code certificateError;
  const fs::path certificates = installDir_ / kCertificates;
  if (fs::is_regular_file(fs::symlink_status(certificates, certificateError)))
    fs::copy_file(certificates, path_ / kCertificates, certificateError);
  // The repository lists as copies with their times, which say whether
  // pr-downloader fetches them again (it may rewrite them in place).
  std::size_t files = 0;
  std::uintmax_t bytes = 0;
  const fs::path lists = installDir_ / "rapid";
  std::error_code ec;
  for (fs::recursive_directory_iterator it(lists, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entryError;
    const fs::file_status status = it->symlink_status(entryError);
    const fs::path own = path_ / "rapid" / it->path().lexically_relative(lists);
    if (entryError || IsHiddenName(it->path())) {
      if (fs::is_directory(status)) it.disable_recursion_pending();
      continue;
    }
    if (fs::is_directory(status)) {
      fs::create_directories(own, entryError);
    } else if (fs::is_regular_file(status)) {
      bytes += it->file_size(entryError);
      if (entryError || ++files > kMaxListFiles || bytes > kMaxListBytes) return;
      const fs::file_time_type written = it->last_write_time(entryError);
      if (!entryError && fs::copy_file(it->path(), own, entryError)) fs::last_write_time(own, written, entryError);
    }
  }
}

std::size_t PrDownloaderStaging::RemoveDamagedPoolFiles(std::vector<std::string>& log) {
  std::size_t removed = 0;
  for (const LinkedPoolFile& linked : linked_) {
    const fs::path relative = PoolFilePath(linked.hash);
    const fs::path own = path_ / relative;
    std::error_code ec;
    // Untouched: the link is still there (a symbolic one, or the very file).
    if (fs::is_symlink(fs::symlink_status(own, ec))) continue;
    platform::FileIdentity now;
    if (platform::RegularFileIdentity(own.string(), false, &now) && now == linked.file) continue;
    // The install folder's name may hold another file since.
    const fs::path installed = installDir_ / relative;
    platform::FileIdentity there;
    if (!platform::RegularFileIdentity(installed.string(), false, &there) || !(there == linked.file)) continue;
    if (fs::remove(installed, ec)) {
      ++removed;
      log.push_back("sync: pr-downloader found the pool file " + relative.generic_string() +
                    " damaged; it is removed so that it is fetched again");
    } else {
      log.push_back("sync: cannot remove the damaged pool file " + installed.string() + ": " + ec.message());
    }
  }
  return removed;
}

bool PrDownloaderStaging::Fail(std::string error, std::vector<std::string>& log) {
  error_ = std::move(error);
  log.push_back("sync: " + error_);
  return false;
}

bool PrDownloaderStaging::Merge(const fs::path& from, const fs::path& to, WhenTaken rule,
                                std::vector<std::string>& log) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(from, ec);
  // Links are the pool this run was shown, never work of its own.
  if (fs::is_symlink(status)) return true;
  if (rule == WhenTaken::FreeName && fs::is_regular_file(status)) return PlaceArchiveFile(from, to, log);
  if (rule == WhenTaken::FreeName && fs::is_directory(status)) {
    // A folder that is no archive only holds archives: each takes its own
    // name. An unpacked archive takes a name free by the placement rule.
    const ArchiveKind* kind = ArchiveKindOf(from);
    if (!kind) {
      fs::create_directories(to, ec);
      if (ec) return Fail("cannot make " + to.string() + ": " + ec.message(), log);
      return MergeInto(from, to, rule, log);
    }
    const std::string name = StripControlCharacters(from.filename().string());
    std::string problem;
    if (kind->File() || !IsSafeDownloadName(from.filename().string(), &problem))
      return Fail("cannot put " + name + " in " + to.parent_path().string() + ": " +
                      (problem.empty() ? "a folder is no " + std::string(kind->extension) + " archive"
                                       : "its name is refused: " + problem),
                  log);
    LocalArchiveFiles local(places_.dataFolders, places_.precedence);
    local.AddFolder(to.parent_path());
    if (local.NameTaken(from.filename().string()))
      return Fail("cannot put " + name + " in " + to.parent_path().string() +
                      ": its name is held by another entry in a data folder the engine reads, compared without case",
                  log);
  }
  std::string error;
  switch (platform::MoveWithoutReplacing(from.string(), to.string(), &error)) {
    case platform::MoveOutcome::kMoved: return true;
    // A content folder linked to another disk: copied there, then moved.
    case platform::MoveOutcome::kFailed: return CopyInto(from, to, rule, error, log);
    case platform::MoveOutcome::kTargetTaken: return Taken(from, to, rule, log);
  }
  return false;
}

bool PrDownloaderStaging::Taken(const fs::path& from, const fs::path& to, WhenTaken rule,
                                std::vector<std::string>& log) {
  std::error_code ec;
  // A content folder may be a link to another disk.
  const bool toFolder = fs::is_directory(to, ec);
  if (IsPlainFolder(from)) {
    // An archive folder of the player's never takes in another's files.
    if (!toFolder || rule == WhenTaken::FreeName)
      return Fail("cannot put " + to.string() + " in place: something else has its name", log);
    return MergeInto(from, to, rule, log);
  }
  switch (rule) {
    case WhenTaken::Keep: return true;
    case WhenTaken::Replace:
      if (toFolder) return Fail("cannot put " + to.string() + " in place: a folder has its name", log);
      fs::rename(from, to, ec);
      if (ec) return Fail("cannot replace " + to.string() + ": " + ec.message(), log);
      return true;
    case WhenTaken::FreeName: return PlaceArchiveFile(from, to, log);
  }
  return false;
}

bool PrDownloaderStaging::MergeInto(const fs::path& from, const fs::path& to, WhenTaken rule,
                                    std::vector<std::string>& log) {
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  if (ec) return Fail("cannot read " + from.string() + ": " + ec.message(), log);
  for (const fs::path& entry : entries)
    if (!Merge(entry, to / entry.filename(), rule, log)) return false;
  return true;
}

bool PrDownloaderStaging::PlaceArchiveFile(const fs::path& from, const fs::path& to, std::vector<std::string>& log) {
  const std::string name = to.filename().string();
  const fs::path folder = to.parent_path();
  if (const std::string problem = ArchiveFileNameProblem(name); !problem.empty())
    return Fail("cannot put " + StripControlCharacters(name) + " in " + folder.string() + ": " + problem, log);
  // Beside its place under a hidden name first (copied, when the folder is
  // linked to another disk), then under the name the placement rule gives.
  StagedPath staged(to.string(), StagedPath::Kind::File, true);
  if (!staged.Ok() || !staged.CloseDescriptor())
    return Fail("cannot put " + name + " in " + folder.string() + ": " + staged.Error(), log);
  std::error_code ec;
  fs::rename(from, staged.TempPath(), ec);
  if (ec) {
    ec.clear();
    fs::copy_file(from, staged.TempPath(), fs::copy_options::overwrite_existing, ec);
  }
  if (ec) return Fail("cannot copy " + from.string() + " to " + folder.string() + ": " + ec.message(), log);
  PlacedArchive placed;
  std::string error;
  if (!PlaceMapFile(staged.TempPath(), ArchiveShelf{folder, places_.dataFolders, places_.precedence}, name, "", placed,
                    error))
    return Fail("cannot put " + StripControlCharacters(name) + " in " + folder.string() + ": " + error, log);
  if (placed.alreadyThere)
    log.push_back("sync: " + name + " is here already, as " + placed.path.string());
  else if (placed.name != name)
    log.push_back("sync: " + name + " is saved as " + placed.name + ": its name is taken");
  // A map the run brought is checked before the verdict calls it here.
  const fs::path below = to.lexically_relative(installDir_);
  if (!below.empty() && *below.begin() == "maps") placedMaps_.push_back(placed);
  return true;
}

bool PrDownloaderStaging::CopyInto(const fs::path& from, const fs::path& to, WhenTaken rule,
                                   const std::string& moveError, std::vector<std::string>& log) {
  const bool folder = IsPlainFolder(from);
  // Under a hidden name beside its place until it is whole.
  StagedPath staged(to.string(), folder ? StagedPath::Kind::Folder : StagedPath::Kind::File, true);
  if (!staged.Ok()) return Fail(moveError + "; " + staged.Error(), log);
  std::error_code ec;
  if (folder) {
    fs::copy(from, staged.TempPath(), fs::copy_options::recursive | fs::copy_options::skip_symlinks, ec);
  } else if (staged.CloseDescriptor()) {
    fs::copy_file(from, staged.TempPath(), fs::copy_options::overwrite_existing, ec);
  } else {
    ec = std::make_error_code(std::errc::io_error);
  }
  std::error_code modeError;
  if (!ec) fs::permissions(staged.TempPath(), fs::status(from, modeError).permissions(), modeError);
  if (ec) return Fail("cannot copy " + from.string() + " to " + to.parent_path().string() + ": " + ec.message(), log);
  std::string error;
  switch (platform::MoveWithoutReplacing(staged.TempPath(), to.string(), &error)) {
    case platform::MoveOutcome::kMoved: return true;
    case platform::MoveOutcome::kTargetTaken: return Taken(staged.TempPath(), to, rule, log);
    case platform::MoveOutcome::kFailed: return Fail(error, log);
  }
  return false;
}

bool PrDownloaderStaging::Install(std::vector<std::string>& log, const ArchiveShelf& places) {
  if (path_.empty()) return false;
  places_ = places;
  placedMaps_.clear();
  struct Installed {
    const char* folder;
    WhenTaken rule;
  };
  // In this order: a package never arrives before its pool files, nor a
  // list before its packages.
  static constexpr Installed kInstalled[] = {
      {"pool", WhenTaken::Keep},        {"packages", WhenTaken::Keep}, {"games", WhenTaken::FreeName},
      {"maps", WhenTaken::FreeName},    {"engine", WhenTaken::Keep},   {"rapid", WhenTaken::Replace},
      {kCertificates, WhenTaken::Keep},
  };
  for (const Installed& installed : kInstalled) {
    const fs::path from = path_ / installed.folder;
    const fs::path to = installDir_ / installed.folder;
    if (Missing(from)) continue;
    // Each archive takes its name by the placement rule, never the folder whole.
    if (installed.rule == WhenTaken::FreeName && IsPlainFolder(from)) {
      std::error_code ec;
      fs::create_directories(to, ec);
      if (ec) return Fail("cannot make " + to.string() + ": " + ec.message(), log);
      if (!MergeInto(from, to, installed.rule, log)) return false;
    } else if (!Merge(from, to, installed.rule, log)) {
      return false;
    }
  }
  return true;
}

void RemovePrDownloaderStagingLeftovers(const fs::path& records) {
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::directory_iterator it(records, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  for (const fs::path& record : entries) {
    const std::string token = record.filename().string();
    if (!IsToken(token)) continue;
    const platform::FileContents contents = platform::ReadRegularFile(record.string(), kMaxRecordBytes);
    if (contents.status != platform::FileOpenStatus::kOpened) continue;
    const fs::path folder(AsciiTrim(contents.bytes));
    if (!folder.is_absolute() || !IsPrDownloaderStagingName(folder.filename().string())) continue;
    std::error_code entryError;
    if (Missing(folder)) {
      fs::remove(record, entryError);
      continue;
    }
    if (!IsPlainFolder(folder)) continue;
    // The run's marker, with the record's token and no lock on it: a live
    // run of any copy of the program holds its lock. Without its marker, a
    // run's folder is one a kill left empty as it was removed (the marker
    // goes last): nothing is lost by removing an empty folder.
    platform::LockedFile marker;
    std::string text;
    if (Missing(folder / kMarker)) {
      fs::remove(folder, entryError);
    } else if (marker.Open((folder / kMarker).string(), 2 * kTokenBytes + 1, text, nullptr) ==
                   platform::InstanceLockStatus::kHeld &&
               AsciiTrim(text) == token) {
      RemoveRunFolder(folder);
    }
    if (Missing(folder)) fs::remove(record, entryError);
  }
}

}  // namespace palvestrine
