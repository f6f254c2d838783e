// Where a faction's picture comes from, and the pixel work on icons; no
// OpenGL here (the view uploads).
#include <algorithm>
#include <cmath>
#include <mutex>
#include <system_error>

#include "app/lobby_view/faction_icons.h"
#include "framework/core/ascii_text.h"
#include "framework/render/image_decode.h"
#include "lobby/content/content_records.h"
#include "lobby/content/side_lists.h"
#include "lobby/content/unitsync_library.h"
#include "lobby/session/name_keys.h"

namespace palvestrine {
namespace fs = std::filesystem;
namespace {

// The order is a search preference: AddIconCandidates and ArchiveIconNames both walk it outermost
// within a folder, so side_x.png comes before x.jpg. Entries must stay lower case, because only
// the file's own extension is lowered before the comparison.
const char* const kExtensions[] = {".png", ".jpg", ".jpeg", ".bmp"};
const char* const kPrefixes[] = {"", "side_", "faction_"};
// The same four formats as kExtensions in wildcard form; a format added to one list has to be
// added to the other, or named and listed archive pictures would cover different formats.
const char* const kListPatterns[] = {"*.png", "*.jpg", "*.jpeg", "*.bmp"};
// A listing longer than this is cut: no archive has that many icons.
constexpr int kMaxListedFiles = 4096;

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  // The length test comes first so that a text shorter than the prefix fails outright. An empty
  // prefix matches every text, which lets the "" entry of kPrefixes accept a plain file name.
  return text.size() >= prefix.size() && AsciiLower(text.substr(0, prefix.size())) == AsciiLower(prefix);
}

// The regular files of a folder, sorted by name; empty when it cannot be read.
std::vector<fs::path> FolderFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return files;
  // The error_code forms keep the walk from throwing: a folder that fails midway ends the loop
  // with the files gathered so far.
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // Kept apart from ec, so one entry whose type cannot be read is skipped without ending the
    // walk.
    std::error_code fileError;
    if (it->is_regular_file(fileError)) files.push_back(it->path());
  }
  // Directory iteration has no specified order; sorting makes the choice between two equally
  // matching files the same on each run.
  std::sort(files.begin(), files.end());
  return files;
}

bool LoadPicture(const fs::path& path, IconPicture& picture) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  // Decoded into a local first, so the caller's picture changes only on success.
  IconPicture loaded;
  if (!LoadImageRGBA(path.string(), loaded.pixels, loaded.width, loaded.height, nullptr)) return false;
  picture = std::move(loaded);
  return true;
}

// One archive file read whole through the library, within the size limit.
bool ReadArchiveFile(UnitsyncLibrary& lib, const std::string& name, std::vector<unsigned char>& bytes) {
  const int handle = lib.OpenFileVFS(name.c_str());
  if (handle < 1) return false;
  const int size = lib.FileSizeVFS(handle);
  // Checked before the buffer is sized, so a bad or huge reported size never becomes an
  // allocation. From here on each way out has to close the handle.
  if (size < 1 || size > kMaxArchiveIconBytes) {
    lib.CloseFileVFS(handle);
    return false;
  }
  bytes.assign(static_cast<size_t>(size), 0);
  int got = 0;
  // The library may hand over fewer bytes than asked for, so reading goes on from the offset
  // reached. A file that stops early fails as a whole, since got then stays below size.
  while (got < size) {
    const int n = lib.ReadFileVFS(handle, bytes.data() + got, size - got);
    // A read that claims more than was asked for is not trusted either.
    if (n < 1 || n > size - got) break;
    got += n;
  }
  lib.CloseFileVFS(handle);
  return got == size;
}

// The pictures the archive lists in one folder, kept only inside it.
void AddListedArchiveIcons(UnitsyncLibrary& lib, const std::string& folder, std::vector<std::string>& names) {
  // Each pattern gets its own listing and its own kMaxListedFiles limit. Names rejected by
  // IsListedArchiveIcon count towards that limit too, but do not end the listing.
  for (const char* pattern : kListPatterns) {
    int handle = lib.InitDirListVFS(folder.c_str(), pattern, "M");
    for (int listed = 0; handle >= 0 && listed < kMaxListedFiles; ++listed) {
      char buffer[1024] = {};
      handle = lib.FindFilesVFS(handle, buffer, static_cast<int>(sizeof buffer));
      // Forces a terminator, so the std::string built below cannot read past the buffer even if
      // the library filled all 1024 bytes.
      buffer[sizeof buffer - 1] = '\0';
      if (handle < 1 || buffer[0] == '\0') break;
      const std::string name(buffer);
      if (IsListedArchiveIcon(folder, name)) names.push_back(name);
    }
  }
}

std::string LibraryErrors(UnitsyncLibrary& lib) {
  std::string joined;
  if (!lib.GetNextError) return joined;
  // Bounded: a library that never ends its error list cannot hang the frame.
  for (int i = 0; i < 64; ++i) {
    const char* text = lib.GetNextError();
    if (!text) break;
    // An empty message is passed over rather than taken as the end; only a null pointer ends the
    // list. Skipped messages still use up one of the 64 turns.
    if (!*text) continue;
    if (!joined.empty()) joined += "; ";
    joined += text;
  }
  return joined;
}

void Shade(IconPicture& emblem, int c, int r, double d, const double colour[3]) {
  const double f = 0.7 + 0.3 * (1.0 - std::min(d / 13.76, 1.0));
  uint8_t* p = &emblem.pixels[(static_cast<size_t>(r) * 32 + static_cast<size_t>(c)) * 4];
  for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(std::clamp(f * colour[k] * 255.0, 0.0, 255.0));
  p[3] = 255;
}

}  // namespace

std::string FactionIconKey(const std::string& gameName, const std::string& factionName) {
  // The name keys hold only letters and digits, so the colon cannot occur in either half and two
  // different pairs cannot run together into one key. Without a game the key starts with the
  // colon.
  return NormalizeName(gameName) + ":" + NormalizeName(factionName);
}

void AddIconCandidates(std::vector<fs::path>& list, const fs::path& folder, const std::string& nameKey) {
  if (nameKey.empty()) return;
  // The folder is read once and the list reused for all twelve pairs of extension and prefix.
  // Matching against listed names, instead of probing built paths, is what makes it work
  // regardless of case on a case-sensitive file system.
  const std::vector<fs::path> files = FolderFiles(folder);
  if (files.empty()) return;
  for (const char* extension : kExtensions) {
    for (const char* prefix : kPrefixes) {
      for (const fs::path& file : files) {
        if (AsciiLower(file.extension().string()) != extension) continue;
        const std::string stem = file.stem().string();
        if (!StartsWithIgnoringCase(stem, prefix)) continue;
        // StartsWithIgnoringCase has shown that the stem is at least as long as the prefix;
        // otherwise substr could throw.
        if (NormalizeName(stem.substr(std::char_traits<char>::length(prefix))) == nameKey) list.push_back(file);
      }
    }
  }
}

const std::vector<std::string>& GameIconFolders() {
  // Order is priority. Both spellings of LuaUI are listed because paths may be case-sensitive;
  // where they are not, the same file merely appears twice among the candidates. Only this list
  // has unitpics.
  static const std::vector<std::string> folders = {
      "sidepics",    "sidedata",     "LuaUI/Images",          "LuaUI/Images/factions",
      "LuaUI/Icons", "luaui/images", "luaui/images/factions", "luaui/icons",
      "unitpics"};
  return folders;
}

const std::vector<std::string>& DataIconFolders() {
  static const std::vector<std::string> folders = {"sidepics", "LuaUI/Images/factions", "LuaUI/Icons",
                                                   "luaui/images/factions", "luaui/icons"};
  return folders;
}

const std::vector<std::string>& ArchiveIconFolders() {
  static const std::vector<std::string> folders = {
      "sidepics",    "sidedata",     "LuaUI/Images",          "LuaUI/Images/factions",
      "LuaUI/Icons", "luaui/images", "luaui/images/factions", "luaui/icons"};
  return folders;
}

std::vector<std::string> ArchiveIconNames(const std::string& nameKey) {
  std::vector<std::string> names;
  if (nameKey.empty()) return names;
  for (const std::string& folder : ArchiveIconFolders()) {
    for (const char* extension : kExtensions) {
      // Eight folders, four extensions and three prefixes give 96 names. For "rebels" the first
      // are sidepics/rebels.png, sidepics/side_rebels.png and sidepics/faction_rebels.png.
      for (const char* prefix : kPrefixes) names.push_back(folder + "/" + prefix + nameKey + extension);
    }
  }
  return names;
}

bool IsListedArchiveIcon(const std::string& folder, const std::string& listed) {
  // The slash belongs to the comparison: without it, sidepics2/a.png would pass as lying in
  // sidepics.
  if (!StartsWithIgnoringCase(listed, folder + "/")) return false;
  if (listed.find('\\') != std::string::npos) return false;
  size_t start = 0;
  // Running while start equals the size is deliberate: a name ending in a slash, such as
  // "sidepics/", then yields a last empty part and is refused. With no further slash, start
  // becomes size + 1 and the loop ends.
  while (start <= listed.size()) {
    size_t end = listed.find('/', start);
    if (end == std::string::npos) end = listed.size();
    const std::string part = listed.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

bool ReadArchiveFactionPicture(const GameRecord& game, const std::string& nameKey, IconPicture& picture,
                               std::string& error) {
  UnitsyncLibrary& lib = UnitsyncLibrary::Instance();
  // Held until return, across mounting, listing and reading, so no other user of this mutex can
  // change the library's state in between. The mutex is not recursive: a caller must not already
  // hold it.
  std::lock_guard<std::mutex> lock(lib.mutex);
  if (!lib.AddAllArchives || !lib.OpenFileVFS || !lib.ReadFileVFS || !lib.FileSizeVFS || !lib.initialised ||
      !lib.CloseFileVFS)
    return false;
  if (!MountGameArchive(game)) return false;
  std::vector<std::string> names = ArchiveIconNames(nameKey);
  // Listing is optional: without these two functions the built names are still tried. Listed names
  // are appended after them, so a picture named for the faction wins over one that merely lies in
  // an icon folder.
  if (lib.InitDirListVFS && lib.FindFilesVFS) {
    for (const std::string& folder : ArchiveIconFolders()) AddListedArchiveIcons(lib, folder, names);
  }
  std::vector<unsigned char> bytes;
  for (const std::string& name : names) {
    if (!ReadArchiveFile(lib, name, bytes)) continue;
    IconPicture decoded;
    if (!DecodeImageRGBA(bytes.data(), bytes.size(), decoded.pixels, decoded.width, decoded.height, nullptr)) continue;
    picture = std::move(decoded);
    return true;
  }
  // Reached only after mounting succeeded and no name gave a picture; the earlier returns leave
  // error untouched.
  error = LibraryErrors(lib);
  lib.lastError = error;
  return false;
}

void KeyOutFlatBackground(std::vector<uint8_t>& pixels, int width, int height) {
  // The size test guards the unchecked indexing below, and the minimum of two pixels each way
  // makes the four corners distinct.
  if (width < 2 || height < 2 || pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4) return;
  const size_t w = static_cast<size_t>(width);
  const size_t corners[4] = {0, w - 1, (static_cast<size_t>(height) - 1) * w,
                             (static_cast<size_t>(height) - 1) * w + w - 1};
  int alphaSum = 0;
  int sum[3] = {};
  for (size_t corner : corners) {
    const uint8_t* p = &pixels[corner * 4];
    alphaSum += p[3];
    for (int k = 0; k < 3; ++k) sum[k] += p[k];
  }
  // 880 over four corners is a mean alpha of 220; below that the picture counts as already having
  // a transparent background and stays unchanged.
  if (alphaSum < 880) return;
  const int mean[3] = {sum[0] / 4, sum[1] / 4, sum[2] / 4};
  auto distance2 = [&](const uint8_t* p) {
    int d2 = 0;
    for (int k = 0; k < 3; ++k) d2 += (p[k] - mean[k]) * (p[k] - mean[k]);
    return d2;
  };
  for (size_t corner : corners) {
    // 784 is 28 squared: each corner must lie within 28 colour steps of the corners' mean, or
    // there is no single background colour to remove.
    if (distance2(&pixels[corner * 4]) > 784) return;
  }
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Foretells the alpha the last loop will leave, so its limits have to match that loop's. Squared
  // distances below 1937 (up to 44 steps) vanish, those above 4900 (70 steps) stay, and those
  // between fade over 26 steps.
  auto keptAlpha = [&](const uint8_t* p, int d2) {
    if (d2 < 1937) return 0.0;
    if (d2 > 4900) return static_cast<double>(p[3]);
    return std::clamp(p[3] * (std::sqrt(static_cast<double>(d2)) - 44.0) / 26.0, 0.0, 255.0);
  };
  // A picture all of one colour would vanish whole: it is the icon, not a
  // background, and stays as it is.
  bool anyKept = false;
  for (size_t i = 0; i < count && !anyKept; ++i) anyKept = keptAlpha(&pixels[i * 4], distance2(&pixels[i * 4])) >= 1.0;
  if (!anyKept) return;
  // Judged by colour alone, wherever the pixel lies. In the soft band, colour and alpha shrink
  // together: a squared distance of 3249 is 57 steps, so the factor is 13 / 26 = 0.5 and an alpha
  // of 255 becomes 127.
  for (size_t i = 0; i < count; ++i) {
    uint8_t* p = &pixels[i * 4];
    const int d2 = distance2(p);
    if (d2 < 1937) {
      p[0] = p[1] = p[2] = p[3] = 0;
    } else if (d2 <= 4900) {
      const double factor = (std::sqrt(static_cast<double>(d2)) - 44.0) / 26.0;
      for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(std::clamp(p[k] * factor, 0.0, 255.0));
    }
  }
}

void BleedIntoTransparentPixels(std::vector<uint8_t>& pixels, int width, int height) {
  if (width < 2 || height < 2 || pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4) return;
  // Neighbours are read from this copy, never from the picture being changed, so the result does
  // not depend on scan order.
  const std::vector<uint8_t> source = pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
      if (p[3] != 0) continue;
      int sum[3] = {};
      int count = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx;
          const int ny = y + dy;
          if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          const uint8_t* n = &source[(static_cast<size_t>(ny) * width + nx) * 4];
          if (n[3] == 0) continue;
          for (int k = 0; k < 3; ++k) sum[k] += n[k];
          ++count;
        }
      }
      // A pixel with no visible neighbour keeps its colour. Otherwise each channel is a plain
      // mean: two neighbours with red 200 and 100 give 150.
      if (count == 0) continue;
      for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(sum[k] / count);
    }
  }
}

IconPicture GeneratedFactionEmblem(const std::string& nameKey) {
  IconPicture emblem;
  emblem.width = 32;
  emblem.height = 32;
  emblem.pixels.assign(32 * 32 * 4, 0);
  enum class Shape { Disc, Diamond, Stripes, Wedge, Cross, Square };
  struct Style {
    const char* name;
    double colour[3];
    Shape shape;
  };
  static const Style kStyles[] = {
      {"vex", {0.15, 0.95, 0.3}, Shape::Diamond}, {"zub", {0.68, 0.34, 1.0}, Shape::Stripes},
      {"orvan", {0.98, 0.75, 0.1}, Shape::Wedge}, {"keshi", {0.95, 0.38, 0.9}, Shape::Cross},
      {"core", {1.0, 0.2, 0.12}, Shape::Square},
  };
  // The fallback for a key not in the table, the empty key included: a blue disc. Table names are
  // compared exactly, so they must be written as name keys.
  Style style{"", {0.3, 0.72, 1.0}, Shape::Disc};
  for (const Style& known : kStyles) {
    if (nameKey == known.name) style = known;
  }
  for (int r = 0; r < 32; ++r) {
    for (int c = 0; c < 32; ++c) {
      // The centre of a 32-pixel grid falls between pixels 15 and 16, hence 15.5; this keeps the
      // ring symmetric.
      const double dx = c - 15.5;
      const double dy = r - 15.5;
      const double d = std::sqrt(dx * dx + dy * dy);
      // The ring, two pixels wide, is settled first and skips the shape test, so shapes reaching
      // this far, such as the square's corners, pass beneath it. The diamond's tips reach 14.5 and
      // show outside it.
      if (d >= 11.76 && d <= 13.76) {
        uint8_t* p = &emblem.pixels[(static_cast<size_t>(r) * 32 + static_cast<size_t>(c)) * 4];
        p[0] = 255;
        p[1] = 245;
        p[2] = 80;
        p[3] = 255;
        continue;
      }
      const bool disc = d <= 11.76;
      bool inside = false;
      switch (style.shape) {
        case Shape::Disc: inside = disc; break;
        case Shape::Diamond: inside = std::abs(dx) + std::abs(dy) <= 15.136; break;
        case Shape::Stripes: inside = disc && (r + c) % 9 < 5; break;
        case Shape::Wedge:
          // Widest at the middle rows and narrower towards top and bottom alike: the half-width is
          // about 11.0 at dy = 0.5 and 6.0 at dy = 9.5.
          inside = std::abs(dy) < 9.632 && std::abs(dx) < 13.76 * (0.82 - std::abs(dy) / 24.768);
          break;
        case Shape::Cross: inside = disc && (std::abs(dx) < 4.6784 || std::abs(dy) < 4.6784); break;
        case Shape::Square: inside = std::max(std::abs(dx), std::abs(dy)) <= 9.9072; break;
      }
      if (inside) Shade(emblem, c, r, d, style.colour);
    }
  }
  return emblem;
}

std::string RankIconPath(const std::string& assetsDir, int rank) {
  const fs::path folder = fs::path(assetsDir) / "marvolund" / "ranks" / "24";
  if (rank < 0 || rank > 7) return (folder / "rank_unknown.png").string();
  return (folder / ("rank" + std::to_string(rank) + ".png")).string();
}

FactionIconEntry FindFactionIcon(const FactionIconSources& sources, const std::string& factionName,
                                 const IconUpload& upload, const IconLog& log, bool& unitsyncWarningShown) {
  const std::string key = NormalizeName(factionName);
  FactionIconEntry entry;
  // A picture becomes the entry once its texture exists.
  auto take = [&](IconPicture picture, const std::string& source, bool keyOut) {
    if (keyOut) KeyOutFlatBackground(picture.pixels, picture.width, picture.height);
    // Without an upload function, or when it returns 0, the picture counts as not found and the
    // search moves on, leaving entry untouched.
    const unsigned texture = upload ? upload(picture) : 0;
    if (texture == 0) return false;
    entry.texture = texture;
    entry.width = picture.width;
    entry.height = picture.height;
    entry.valid = true;
    entry.source = source;
    return true;
  };
  auto tryFiles = [&](const std::vector<fs::path>& files, const char* label) {
    for (const fs::path& file : files) {
      IconPicture picture;
      if (LoadPicture(file, picture) && take(std::move(picture), std::string(label) + ":" + file.string(), true))
        return true;
    }
    return false;
  };

  std::vector<fs::path> ownFiles;
  // Gathered here but tried last, after game files and archives, so a game's own picture takes
  // precedence over these.
  for (const fs::path& folder : sources.ownFolders) AddIconCandidates(ownFiles, folder, key);
  std::vector<fs::path> gameFiles;
  std::vector<const GameRecord*> games;
  if (sources.database) {
    for (const GameRecord& game : sources.database->games) {
      if (!sources.gameName.empty() && !GameRecordMatchesName(game, sources.gameName)) continue;
      // Added before the folder test on purpose: a game whose path is not a folder has no files to
      // search here but is still needed for the archive step. The pointers refer into the
      // database, which must not change during this call.
      games.push_back(&game);
      std::error_code ec;
      if (!fs::is_directory(game.path, ec)) continue;
      for (const std::string& folder : GameIconFolders()) AddIconCandidates(gameFiles, game.path / folder, key);
    }
    for (const fs::path& data : sources.database->data_dirs) {
      for (const std::string& folder : DataIconFolders()) AddIconCandidates(gameFiles, data / folder, key);
    }
  }
  bool found = tryFiles(gameFiles, "file");

  if (!found && sources.settings && sources.database && !games.empty()) {
    if (!EnsureUnitsyncLoaded(*sources.settings, *sources.database)) {
      if (!unitsyncWarningShown) {
        std::string reason;
        {
          UnitsyncLibrary& lib = UnitsyncLibrary::Instance();
          std::lock_guard<std::mutex> lock(lib.mutex);
          // Copied under the lock, which is released before log is called, so the callback never
          // runs while the library is locked.
          reason = lib.lastError;
        }
        if (log) log("[Marvolund] unitsync faction icons unavailable: " + reason + "\n");
        unitsyncWarningShown = true;
      }
    } else {
      for (const GameRecord* game : games) {
        IconPicture picture;
        std::string error;
        // A picture that decodes but gets no texture does not end the search; the next game is
        // tried.
        if (ReadArchiveFactionPicture(*game, key, picture, error) &&
            take(std::move(picture), "unitsync:" + game->name, true)) {
          found = true;
          break;
        }
      }
    }
  }
  if (!found) found = tryFiles(ownFiles, "asset");
  if (!found) {
    // Transparent corners: keying out would change nothing.
    take(GeneratedFactionEmblem(key), "generated", false);
    // Set again because take leaves the entry empty when no texture could be made. Such an entry
    // is returned with valid unset but still names its source.
    entry.source = "generated";
  }
  if (log) log("[Marvolund] faction icon '" + factionName + "' source=" + entry.source + "\n");
  return entry;
}

}  // namespace palvestrine
