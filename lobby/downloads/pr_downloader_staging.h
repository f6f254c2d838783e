#pragma once
// pr-downloader writes wherever it is told and leaves what it had when it is
// stopped, so each run writes into a hidden folder of this program's own in
// the install folder (the same file system). The folder starts with links to
// the rapid pool (what is there is not fetched again) and copies of the
// repository lists. A finished run's work is moved into place; whatever
// else, the folder is removed whole, so an unfinished run takes back only
// what it made itself. A folder is the program's own by a marker with a
// random token, recorded in the program's private cache and locked while
// the run lives, so a killed program's folder can be told from the player's
// and from a live run of another copy of the program.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "lobby/downloads/map_file_placement.h"
#include "platform/instance_lock.h"
#include "platform/regular_file.h"

namespace palvestrine {

// Pool files linked into one run's folder, at most; past it, pr-downloader
// fetches again what it needs.
inline constexpr std::size_t kMaxLinkedPoolFiles = 1000000;

// Where the runs' records are kept: <user cache>/pr-downloader-runs.
std::filesystem::path PrDownloaderRunRecords();

class PrDownloaderStaging {
 public:
  // Makes "<installDir>/.pr-downloader-<pid>-<n>", marks it as this run's
  // (the marker locked, its token recorded in `records`) and fills it; Ok()
  // tells whether it was made, Error() why not.
  explicit PrDownloaderStaging(std::filesystem::path installDir,
                               std::filesystem::path records = PrDownloaderRunRecords());
  // Removes the folder with whatever is still in it, and its record.
  ~PrDownloaderStaging();
  PrDownloaderStaging(const PrDownloaderStaging&) = delete;
  PrDownloaderStaging& operator=(const PrDownloaderStaging&) = delete;

  bool Ok() const { return !path_.empty(); }
  const std::string& Error() const { return error_; }
  // The folder pr-downloader is given as its write path.
  const std::filesystem::path& Path() const { return path_; }

  // pr-downloader removes a pool file that fails its check, so that a later
  // run fetches it again; here it removes only the link. The install
  // folder's files whose links the run removed or replaced are removed too,
  // unless something else has taken their names since. Returns how many;
  // each is logged.
  std::size_t RemoveDamagedPoolFiles(std::vector<std::string>& log);

  // Moves what the finished run made into the install folder: the pool
  // first, so that no package is there before its files. A pool file or
  // package already there stays (they are named by their content); the
  // repository lists replace the old ones (they are the repository's word,
  // and a game published since is only in the new); an archive in games or
  // maps is put in place by the placement rule (map_file_placement.h): it
  // never replaces a file, takes a name free without regard to case in the
  // install folder and in every data folder, and is the archive already
  // when one the engine reads holds its bytes. False when something could
  // not be put in place; Error() says what, and it is logged.
  // `places` gives the data folders and the engine's order of them (its
  // folder is not used).
  bool Install(std::vector<std::string>& log, const ArchiveShelf& places = {});
  // Where Install put each map archive the run brought (or found it there
  // already), for the program's check before the verdict.
  const std::vector<PlacedArchive>& PlacedMaps() const { return placedMaps_; }

 private:
  // What a finished run's file does when its name is taken in the install
  // folder.
  enum class WhenTaken { Keep, Replace, FreeName };
  // A pool file linked into the run's folder, named by its hash, and the
  // file it was linked to.
  struct LinkedPoolFile {
    std::array<std::uint8_t, 16> hash;
    platform::FileIdentity file;
  };

  bool Mark();
  void Prefill();
  // Each stops at its bound, or at the first failure: pr-downloader then
  // fetches the rest again.
  void LinkPool();
  void CopyLists();  // the certificates and the repository lists
  // Moves `from` to `to`; a folder already there takes what it lacks, a
  // file there is dealt with as `rule` says.
  bool Merge(const std::filesystem::path& from, const std::filesystem::path& to, WhenTaken rule,
             std::vector<std::string>& log);
  bool MergeInto(const std::filesystem::path& from, const std::filesystem::path& to, WhenTaken rule,
                 std::vector<std::string>& log);
  bool Taken(const std::filesystem::path& from, const std::filesystem::path& to, WhenTaken rule,
             std::vector<std::string>& log);
  bool PlaceArchiveFile(const std::filesystem::path& from, const std::filesystem::path& to,
                        std::vector<std::string>& log);
  // For a `to` on another file system than `from`.
  bool CopyInto(const std::filesystem::path& from, const std::filesystem::path& to, WhenTaken rule,
                const std::string& moveError, std::vector<std::string>& log);
  bool Fail(std::string error, std::vector<std::string>& log);

  std::filesystem::path installDir_;
  std::filesystem::path records_;
  std::filesystem::path path_;
  std::filesystem::path record_;
  platform::LockedFile marker_;
  std::vector<LinkedPoolFile> linked_;
  ArchiveShelf places_;  // the data folders whose archive names Install keeps clear of
  std::vector<PlacedArchive> placedMaps_;
  std::string error_;
};

// Whether `name` is one a run above gives its folder.
bool IsPrDownloaderStagingName(const std::string& name);

// Removes the folders of runs a killed program left: each that a record in
// `records` names and whose marker holds the record's token, unless a live
// run (of any copy of the program, seen or not) holds its lock. A folder of
// the player's, whatever its name, has no such record and stays. Records of
// folders that are gone go too.
void RemovePrDownloaderStagingLeftovers(const std::filesystem::path& records = PrDownloaderRunRecords());

}  // namespace palvestrine
