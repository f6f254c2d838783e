/*
 * Walks the data folders one after the other and appends the engines, maps and games found to one
 * database. Within a folder, the archive walks only make records and note which files need a
 * checksum; the checksums then run together, records of vanished files are dropped, and the maps
 * left get their own names. Rapid packages join the games last. Once all folders are in, archives
 * the engine ignores are marked and engines met twice are merged and sorted, since both need the
 * whole list.
 */
#include "lobby/content/content_scanner.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <system_error>

#include "lobby/content/archive_names.h"
#include "lobby/content/data_folders.h"
#include "lobby/content/engine_data_folder.h"
#include "lobby/content/engine_files.h"
#include "lobby/content/engine_trust.h"
#include "lobby/content/file_checksum.h"
#include "lobby/content/folder_walk.h"
#include "lobby/content/game_factions.h"
#include "lobby/content/map_name_keys.h"
#include "lobby/content/rapid_packages.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/settings.h"
#include "platform/regular_file.h"

namespace palvestrine {
namespace {

namespace fs = std::filesystem;

fs::path WeaklyCanonicalOr(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(path, ec);
  return ec ? path : canonical;
}

// The last named component: "a/engine/" is "engine" too.
std::string LastComponent(const fs::path& path) {
  std::string name = path.filename().string();
  if (name.empty()) name = path.parent_path().filename().string();
  return name;
}

// Cuts at the last dot only: "Canyon.v1.sd7" gives "Canyon.v1", and a name without a dot stays
// whole.
std::string StemOf(const std::string& fileName) {
  const auto dot = fileName.rfind('.');
  return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

void ScanEngines(const fs::path& dataDir, LocalContentDatabase& db) {
  std::vector<fs::path> roots = {dataDir / "engine", dataDir / "engines"};
  const std::string own = AsciiLower(LastComponent(dataDir));
  // A data folder may itself be the engine folder, as the "Spring/engine" candidates under Program
  // Files are; its engines then lie right in it, not in another engine/ below.
  if (own == "engine" || own == "engines") roots.push_back(dataDir);
  const std::vector<std::string> names = EngineExecutableNames();
  auto add = [&db](const fs::path& exe) {
    db.engines.push_back(EngineRecord{EngineVersionFromPath(exe), exe, EnginePlatformOf(exe), InUnverifiedEngine(exe)});
  };
  for (const fs::path& root : roots) {
    WalkFolder(
        root,
        [&](const fs::path& entry, fs::file_type kind) {
          // An engine still unpacking (or left half unpacked by a killed run)
          // waits in a hidden staging folder: no engine, whatever its age.
          if (IsHiddenName(entry)) return WalkStep::SkipContents;
          if (kind == fs::file_type::directory) {
            // The first name in the list that is an executable here stands for the folder, so a
            // folder holding several of them still gives one record.
            for (const std::string& name : names) {
              const fs::path candidate = entry / name;
              if (IsExecutableFile(candidate)) {
                add(candidate);
                // An engine's folder is one engine: the tools and copies
                // inside it (bin/, x64/) are not engines of their own.
                return WalkStep::SkipContents;
              }
            }
          } else if (kind == fs::file_type::regular) {
            // Catches executables that no folder check above found, such as one spelled in another
            // case on a case-sensitive file system.
            const std::string lower = AsciiLower(entry.filename().string());
            if (std::find(names.begin(), names.end(), lower) != names.end() && IsExecutableFile(entry)) add(entry);
          }
          return WalkStep::Continue;
        },
        db.messages);
  }
}

// A file that the walk listed but that is gone now.
bool Vanished(const fs::path& path) {
  // Only a clear "not found" counts: a file whose status cannot be read for another reason is not
  // taken for gone. status() follows links, so a link to a missing file counts as gone.
  std::error_code ec;
  return fs::status(path, ec).type() == fs::file_type::not_found;
}

// A record of the walks whose file still needs its checksum.
struct PendingChecksum {
  bool map;
  // The record's place in db.maps or db.games, as `map` says. An index, not a pointer, because
  // those vectors still grow during the walks and may move their records.
  std::size_t index;
  fs::path path;
};

void ScanArchives(const fs::path& folder, bool maps, LocalContentDatabase& db, std::vector<PendingChecksum>& pending) {
  WalkFolder(
      folder,
      [&](const fs::path& entry, fs::file_type kind) {
        const bool isFile = kind == fs::file_type::regular;
        if (!isFile && kind != fs::file_type::directory) return WalkStep::Continue;
        // Hidden entries are work in progress (a download's staging) or no
        // content at all: neither they nor what they hold count.
        if (IsHiddenName(entry)) return WalkStep::SkipContents;
        const ArchiveKind* archive = ArchiveKindOf(entry);
        const bool unpacked = archive && archive->form == ArchiveForm::Folder;
        if (isFile && !archive) return WalkStep::Continue;
        // The engine reads an unpacked map only from an .sdd folder; other
        // folders merely hold maps.
        if (maps && !isFile && !unpacked) return WalkStep::Continue;
        // A file deleted since the walk listed it fails this check too, so Vanished picks the
        // message that fits. Only maps are checked by content; a game file is taken by its
        // extension alone.
        if (maps && isFile && !LooksLikeItsArchiveKind(entry, entry)) {
          if (Vanished(entry))
            db.messages.push_back("skipped file that vanished during the scan: " + entry.string());
          else
            db.messages.push_back("ignored invalid map archive: " + entry.string());
          return WalkStep::Continue;
        }
        const std::string fileName = entry.filename().string();
        const std::string stem = StemOf(fileName);
        // Must come before the push_back below: with 3 maps recorded, size() is 3, the index the
        // new record is about to get. Folders have no checksum and are not queued.
        if (isFile) pending.push_back({maps, maps ? db.maps.size() : db.games.size(), entry});
        if (maps) {
          db.maps.push_back(MapRecord{stem, fileName, "", entry});
        } else {
          // In games/ a folder without an archive extension gets a record too, and the walk goes
          // on inside it, so archives it holds are recorded beside it.
          db.games.push_back(GameRecord{stem, fileName, stem, "", entry, ReadGameFactions(entry, stem)});
        }
        // An unpacked archive is one item: its own folders are not content.
        return (!isFile && unpacked) ? WalkStep::SkipContents : WalkStep::Continue;
      },
      db.messages);
}

// Fills in the checksums of the files the walks met. A file that is gone by
// now loses its record; one that cannot be read keeps it without a checksum.
void ComputeChecksums(const std::vector<PendingChecksum>& pending, LocalContentDatabase& db) {
  std::vector<fs::path> paths;
  for (const PendingChecksum& p : pending) paths.push_back(p.path);
  const std::vector<std::string> sums = FileChecksums(paths, ChecksumThreads());
  // Sized for all records so far, those of earlier data folders included, because the pending
  // indexes count from the start of the vectors.
  std::vector<bool> dropMap(db.maps.size()), dropGame(db.games.size());
  for (std::size_t i = 0; i < pending.size(); ++i) {
    const PendingChecksum& p = pending[i];
    if (sums[i].empty()) {
      if (Vanished(p.path)) {
        // Only flagged here: erasing at once would shift the later records away from the indexes
        // still pending.
        db.messages.push_back("skipped file that vanished during the scan: " + p.path.string());
        (p.map ? dropMap : dropGame)[p.index] = true;
        continue;
      }
      db.messages.push_back("cannot read file for its checksum: " + p.path.string());
    }
    (p.map ? db.maps[p.index].checksum : db.games[p.index].checksum) = sums[i];
  }
  // Closes the gaps in one pass and keeps the order: of A, B, C with B dropped, C moves to slot 1
  // and the size becomes 2. The test of `out` against `i` avoids moving a record onto itself.
  auto erase = [](auto& records, const std::vector<bool>& drop) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (drop[i]) continue;
      if (out != i) records[out] = std::move(records[i]);
      ++out;
    }
    records.resize(out);
  };
  erase(db.maps, dropMap);
  erase(db.games, dropGame);
}

// Each map's own name from its map info; an archive unchanged since the last
// scan (same size and time) keeps the name read then.
void ReadMapNames(std::vector<MapRecord>& maps, std::size_t first, const MapInfoReader& readArchive,
                  const MapRefusalReader& readRefusal, const KnownMapNames& known, KnownMapNames& found) {
  for (std::size_t i = first; i < maps.size(); ++i) {
    MapRecord& map = maps[i];
    std::error_code ec;
    if (fs::is_directory(map.path, ec)) {
      map.map_name = MapOwnNameFromMapInfo(ReadFolderMapInfo(map.path));
      continue;
    }
    // Asked again on every scan, even for an unchanged archive, since a refusal can change while
    // the file does not.
    if (readRefusal) map.refusal = readRefusal(map.path);
    if (!readArchive) continue;
    // Taken before the archive is read: should the file change during the read, the name is stored
    // under the old stamp, which no longer matches at the next scan, and the archive is read
    // again.
    platform::FileStamp stamp;
    const bool stamped = platform::RegularFileStamp(map.path.string(), &stamp);
    const auto it = known.find(map.path.string());
    // Both must match: a known size 5000 and time 100 against 5000 and 200 now means reading the
    // archive again.
    if (stamped && it != known.end() && it->second.size == stamp.size && it->second.modified_ns == stamp.modifiedNs)
      map.map_name = it->second.map_name;
    else
      map.map_name = MapOwnNameFromMapInfo(readArchive(map.path));
    // Stores reused names as well as new ones, so the next scan knows every stamped archive met
    // here, while those of deleted archives fall away.
    if (stamped) found[map.path.string()] = {stamp.size, stamp.modifiedNs, map.map_name};
  }
}

void ScanRapidPackages(const fs::path& dataDir, LocalContentDatabase& db) {
  const fs::path rapid = dataDir / "rapid";
  if (!PathExists(rapid)) return;
  const fs::path packages = dataDir / "packages";
  // Goes exactly two levels down, to rapid/<host>/<repo>/versions.gz; all the lists share the one
  // packages folder of this data folder.
  ListFolder(
      rapid,
      [&](const fs::path& host, fs::file_type hostKind) {
        if (hostKind != fs::file_type::directory) return WalkStep::SkipContents;
        ListFolder(
            host,
            [&](const fs::path& repo, fs::file_type repoKind) {
              if (repoKind != fs::file_type::directory) return WalkStep::SkipContents;
              const fs::path list = repo / "versions.gz";
              if (!PathExists(list)) return WalkStep::SkipContents;
              std::vector<GameRecord> games = ReadRapidPackageList(list, packages, db.messages);
              for (GameRecord& game : games) db.games.push_back(std::move(game));
              return WalkStep::SkipContents;
            },
            db.messages);
        return WalkStep::SkipContents;
      },
      db.messages);
}

bool BytesLess(const std::string& a, const std::string& b) {
  // Unsigned byte order, a prefix first.
  const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0) return c < 0;
  return a.size() < b.size();
}

}  // namespace

std::string ReadFolderMapInfo(const fs::path& folder) {
  // 1 MiB, or 1048576 bytes: of a 3 MiB file only the first third is read.
  constexpr std::uintmax_t kMaxBytes = 1u << 20;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (AsciiLower(it->path().filename().string()) != "mapinfo.lua") continue;
    const std::uintmax_t size = fs::file_size(it->path(), ec);
    if (ec) return {};
    std::FILE* file = std::fopen(it->path().c_str(), "rb");
    if (!file) return {};
    // A longer text is read up to the cap: the name stands near the top.
    std::string text(static_cast<std::size_t>(std::min(size, kMaxBytes)), '\0');
    // Cut to what was really read, so a file that shrank after its size was taken leaves no zero
    // bytes at the end.
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    return text;
  }
  return {};
}

// Versions compare as text, not as numbers: "105.0" comes before "98.0" because '1' is less than
// '9'. The path settles equal versions, so the order does not depend on the walk.
bool EngineRecordLess(const EngineRecord& a, const EngineRecord& b) {
  const std::string va = AsciiLower(a.version);
  const std::string vb = AsciiLower(b.version);
  if (va != vb) return BytesLess(va, vb);
  return BytesLess(a.executable.string(), b.executable.string());
}

void LocalContentScanner::ScanDataDirectory(const fs::path& dataDir, LocalContentDatabase& database) const {
  ScanEngines(dataDir, database);
  std::vector<PendingChecksum> pending;
  // Maps from here on belong to this data folder. The mark stays right after ComputeChecksums,
  // which can drop only records queued in this call, all of them behind it.
  const std::size_t firstMap = database.maps.size();
  ScanArchives(dataDir / "maps", true, database, pending);
  ScanArchives(dataDir / "games", false, database, pending);
  ComputeChecksums(pending, database);
  // After the checksums, so that archives already found to be gone are not opened for their names.
  ReadMapNames(database.maps, firstMap, readMapInfo_, readRefusal_, knownMapNames_, database.known_map_names);
  ScanRapidPackages(dataDir, database);
}

LocalContentDatabase LocalContentScanner::Scan(const Settings& settings) const {
  return ScanFolders(settings.content_paths);
}

LocalContentDatabase LocalContentScanner::ScanFolders(const std::vector<fs::path>& contentPaths) const {
  LocalContentDatabase db;
  for (const fs::path& folder : ContentDataFolders(contentPaths)) {
    db.data_dirs.push_back(folder);
    ScanDataDirectory(folder, db);
  }
  MarkIgnoredArchives(db, EngineDataFolderPrecedence(EngineUserDataDirectory(contentPaths)));

  std::set<std::string> seen;
  std::vector<EngineRecord> engines;
  for (EngineRecord& engine : db.engines) {
    // The first path met is kept as written. With data folders /d and /d/engine, an engine in
    // /d/engine/105 is found under both but listed once; links are resolved for the comparison
    // too.
    if (seen.insert(WeaklyCanonicalOr(engine.executable).string()).second) engines.push_back(std::move(engine));
  }
  std::sort(engines.begin(), engines.end(), EngineRecordLess);
  db.engines = std::move(engines);
  return db;
}

}  // namespace palvestrine
