/*
 * Turns command-line options, environment variables and built-in defaults into one table of
 * folders, files, window sessions and window size. Init runs the steps in order: ReadOptions
 * gathers raw text, ResolveFolders derives the paths, ResolveWindowSize picks the size and
 * collects warnings, and CreateFolders touches the disk. The results live in a single State, which
 * the getters copy from after EnsureInit. SetCreateDirectories and SetBaseDirs clear the
 * initialised flag, so they belong before Init(argc, argv): a getter called after them would
 * recompute everything without the command line.
 */
#include "framework/core/paths.h"
#include "framework/core/environment.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "framework/core/text_and_time.h"

namespace fs = std::filesystem;

namespace Paths {
namespace {

// Nothing reads the video file in this program; the option keeps a default.
constexpr const char* kSampleVideo = "ostrel-sample.mkv";

// The enumerators index kOptions as well as the values and fromEnv arrays of OptionValues, so
// kOptionCount must stay last.
enum Option {
  kProjectRoot,
  kAssetsDir,
  kRuntimeDir,
  kLogsDir,
  kVideo,
  kObj,
  kObjFilter,
  kMenuJson,
  kDemoImage,
  kRuntimeImage,
  kFont,
  kWindowState,
  kInfoLog,
  kWindowSession,
  kWindows,
  kGfxPreset,
  kWindowSize,
  kOptionCount
};

struct OptionName {
  const char* flag;
  const char* env;
};

// Rows are matched to Option by position alone. Insert a row at the same place as its enumerator;
// a row too few leaves null pointers at the end, which ReadOptions would turn into strings.
constexpr OptionName kOptions[kOptionCount] = {
    {"--project-root", "OSTREL_PROJECT_ROOT"},
    {"--assets-dir", "OSTREL_ASSETS_DIR"},
    {"--runtime-dir", "OSTREL_RUNTIME_DIR"},
    {"--logs-dir", "OSTREL_LOGS_DIR"},
    {"--video", "OSTREL_VIDEO_FILE"},
    {"--obj", "OSTREL_OBJ_FILE"},
    {"--obj-filter", "OSTREL_OBJ_FILTER_FILE"},
    {"--menu-json", "OSTREL_MENU_JSON_FILE"},
    {"--demo-image", "OSTREL_DEMO_IMAGE_FILE"},
    {"--runtime-image", "OSTREL_RUNTIME_IMAGE_FILE"},
    {"--font", "OSTREL_FONT_FILE"},
    {"--window-state", "OSTREL_WINDOW_STATE_FILE"},
    {"--info-log", "OSTREL_INFO_LOG_FILE"},
    {"--window-session", "OSTREL_WINDOW_SESSION"},
    {"--windows", "OSTREL_WINDOWS"},
    {"--gfxpreset", "OSTREL_GFX_PRESET"},
    {"--window-size", "OSTREL_WINDOW_SIZE"},
};

// The base folders and createDirectories are inputs that survive a repeated Init; the path,
// session, window and warning fields are recomputed by it.
struct State {
  bool initialized = false;
  bool createDirectories = true;
  fs::path baseRoot, baseAssets, baseRuntime;
  fs::path root, assets, runtime, cache, data, projects, audioEnvelope, videoThumbnails, springMaps, archives, logs,
      recordings;
  fs::path video, pictures, obj, objFilter, menuJson, demoImage, runtimeImage, font, windowState, appConfig,
      keyBindings, infoLog;
  std::vector<std::string> sessions;
  std::string currentSession = "all";
  std::string windows;
  std::string presetName = "1440p";
  int width = 2560;
  int height = 1440;
  std::vector<std::string> warnings;
};

// Built on first use, so it is ready even when a static initialiser elsewhere asks for a path.
State& S() {
  static State state;
  return state;
}

// Runs without a command line, so the environment, the base folders and the defaults decide. Code
// inside Init must not call a getter: the flag is still false there and the call would recurse.
void EnsureInit() {
  if (!S().initialized) Init(0, nullptr);
}

// Looks at the entry itself without following a link, so a dangling link counts as existing. An
// entry that cannot be examined counts as missing.
bool ExistsAsAnything(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// Converts like std::stoi: leading blanks and a sign allowed, stops at the
// first non-digit. False without digits or outside the 32-bit range.
bool ParseLeadingInt(const std::string& text, int& value) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long magnitude = 0;
  size_t digits = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
    magnitude = magnitude * 10 + (text[i] - '0');
    // Stops long before long long could overflow. One more than INT_MAX is let through because
    // "-2147483648" has that magnitude; without the minus sign, the range check below rejects it.
    if (magnitude > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (digits == 0) return false;
  const long long signedValue = negative ? -magnitude : magnitude;
  if (signedValue < INT_MIN || signedValue > INT_MAX) return false;
  value = static_cast<int>(signedValue);
  return true;
}

// Splits at the first ',', 'x' or 'X' and parses each side leniently: "1920 x 1080px" gives 1920
// and 1080. The outputs are written only on success, so the caller's values survive a bad text.
bool ParseWindowSize(const std::string& text, int& width, int& height) {
  const size_t sep = text.find_first_of(",xX");
  if (sep == std::string::npos) return false;
  int w = 0;
  int h = 0;
  if (!ParseLeadingInt(text.substr(0, sep), w) || !ParseLeadingInt(text.substr(sep + 1), h)) return false;
  if (w < 320 || h < 240) return false;
  width = w;
  height = h;
  return true;
}

// Failure is deliberately silent here; whoever later opens a file in the folder meets the error.
// The empty check matters for callers that pass parent_path(), which is empty for a bare file
// name.
void CreateFolder(const fs::path& p) {
  if (p.empty()) return;
  std::error_code ec;
  fs::create_directories(p, ec);
}

// Backslash-escapes quotes and backslashes, so a name such as a"b prints as "a\"b" and its end
// stays recognisable in the message.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A link to a folder does not count, which keeps the merge in MigrateMapCacheEntry from descending
// into a linked tree.
bool IsRealFolder(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() == fs::file_type::directory;
}

// Moves the entries of the "spring-map-archives" folder under the cache into the archives folder.
// Once the old folder is gone, later runs return at the first check.
void MigrateOldMapCache(const State& s) {
  const fs::path old = s.cache / "spring-map-archives";
  if (s.cache.empty() || s.archives.empty() || old == s.archives || !ExistsAsAnything(old)) return;
  CreateFolder(s.archives);
  std::error_code ec;
  fs::directory_iterator it(old, ec);
  if (ec) return;
  // The names are collected before anything moves, because renaming entries during a directory
  // iteration makes it unspecified what the iterator still reports.
  std::vector<fs::path> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    entries.push_back(it->path());
  }
  for (const fs::path& entry : entries) MigrateMapCacheEntry(entry.string(), (s.archives / entry.filename()).string());
  // Removes the folder only if it is empty, so entries that could not be moved stay for the next
  // run to try again.
  fs::remove(old, ec);
}

}  // namespace

void SetCreateDirectories(bool create) {
  S().createDirectories = create;
  S().initialized = false;
}

// An empty argument erases an earlier base folder. Relative paths are resolved against the current
// folder at this moment, not when Init runs.
void SetBaseDirs(const std::string& projectRoot, const std::string& assetsDir, const std::string& runtimeDir) {
  State& s = S();
  s.baseRoot = projectRoot.empty() ? fs::path() : fs::path(Normalize(projectRoot));
  s.baseAssets = assetsDir.empty() ? fs::path() : fs::path(Normalize(assetsDir));
  s.baseRuntime = runtimeDir.empty() ? fs::path() : fs::path(Normalize(runtimeDir));
  s.initialized = false;
}

// On failure the earlier base folders and the initialised flag are left untouched. An empty assets
// or runtime name stores no base, so ResolveFolders falls back to "assets" or "runtime" under the
// root.
bool SetBaseDirs(const std::string& start, const std::string& marker, const std::string& assetsName,
                 const std::string& runtimeName) {
  const std::string root = FindFolderWithMarker(start, marker);
  if (root.empty()) return false;
  const fs::path r(root);
  SetBaseDirs(root, assetsName.empty() ? std::string() : (r / assetsName).string(),
              runtimeName.empty() ? std::string() : (r / runtimeName).string());
  return true;
}

std::string Normalize(const std::string& path) {
  std::error_code ec;
  // Made absolute first, since weakly_canonical can leave a relative path relative when no part of
  // it exists.
  const fs::path absolute = fs::absolute(fs::path(path), ec);
  if (ec) return path;
  const fs::path canonical = fs::weakly_canonical(absolute, ec);
  if (ec) return path;
  return canonical.string();
}

bool IsAbsolutePath(const std::string& path) {
  auto separator = [](char c) { return c == '/' || c == '\\'; };
  // The character before the colon is not checked. "C:/maps" passes, while "C:maps" does not, as
  // it lacks the separator.
  if (path.size() >= 3 && path[1] == ':' && separator(path[2])) return true;
  if (path.size() >= 2 && separator(path[0]) && separator(path[1])) return true;
  // A POSIX absolute path: the root of this platform's file system.
  return !path.empty() && path[0] == '/';
}

std::string FindFolderWithMarker(const std::string& start, const std::string& marker) {
  if (marker.empty()) return {};
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  fs::path from;
  if (start.empty())
    from = cwd;
  else if (IsAbsolutePath(start))
    from = start;
  else
    from = cwd / start;
  fs::path folder = Normalize(from.string());
  // A start that is a file, or does not exist, begins the search at its parent. With a marker in
  // /w/app, the start /w/app/src/main.cpp tries /w/app/src, then returns /w/app.
  if (!fs::is_directory(folder, ec)) folder = folder.parent_path();
  while (!folder.empty()) {
    if (ExistsAsAnything(folder / marker)) return Normalize(folder.string());
    const fs::path parent = folder.parent_path();
    // The parent of "/" is "/" itself, so without this test the loop would not end at the root.
    if (parent == folder) break;
    folder = parent;
  }
  return {};
}

// Looks a single level up, so a run from a build folder directly beneath the root finds it, but
// one from a deeper folder does not. With the file in both places, or in neither, the current
// folder is the result.
std::string FindProjectRoot() {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (!ExistsAsAnything(cwd / "CMakeLists.txt") && ExistsAsAnything(cwd.parent_path() / "CMakeLists.txt"))
    return cwd.parent_path().string();
  return cwd.string();
}

// Tries a rename, and falls back to copy and delete. When the target exists, two real folders are
// merged by calling this again for each child; in other cases the target is kept and the source
// deleted.
void MigrateMapCacheEntry(const std::string& source, const std::string& target) {
  if (source.empty() || target.empty() || source == target) return;
  const fs::path from(source);
  const fs::path to(target);
  if (!ExistsAsAnything(from)) return;
  CreateFolder(to.parent_path());
  std::error_code ec;
  if (ExistsAsAnything(to)) {
    if (IsRealFolder(from) && IsRealFolder(to)) {
      std::vector<fs::path> entries;
      for (fs::directory_iterator it(from, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        entries.push_back(it->path());
      for (const fs::path& entry : entries) MigrateMapCacheEntry(entry.string(), (to / entry.filename()).string());
      // Works only on an empty folder, so children that failed to move are not lost with it.
      fs::remove(from, ec);
    } else {
      // The archives folder already has this entry: it wins over the old copy.
      fs::remove_all(from, ec);
    }
    return;
  }
  fs::rename(from, to, ec);
  if (!ec) return;
  ec.clear();
  // Reached when the rename fails, for instance because the two folders are on different file
  // systems.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) {
    const std::string line = "Ostrel: failed to migrate Spring map cache entry from " + Quoted(source) + " to " +
                             Quoted(target) + ": " + ec.message() + "\n";
    std::fputs(line.c_str(), stderr);
    return;
  }
  // Must stay after the error check: the source may go only once the whole copy has succeeded.
  fs::remove_all(from, ec);
}

namespace {

// The options as given: command line first, then the environment.
struct OptionValues {
  // An empty string means "not given", so "--font=" on the command line still lets the environment
  // supply the font.
  std::string values[kOptionCount];
  // Lets ResolveWindowSize name the variable or the flag a bad value came from.
  bool fromEnv[kOptionCount] = {};
  std::vector<std::string> sessions;
};

// Accepts "--flag value" and "--flag=value". Unknown arguments are skipped without a message, and
// a repeated option overwrites the earlier value, except that sessions accumulate.
OptionValues ReadOptions(int argc, const char* const* argv) {
  OptionValues read;
  std::string* values = read.values;
  bool* fromEnv = read.fromEnv;
  std::string& sessionText = values[kWindowSession];
  std::vector<std::string>& sessions = read.sessions;

  if (argc >= 2 && argv) {
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i] ? argv[i] : "";
      if (arg == kOptions[kWindowSession].flag) {
        // This option takes several values: "--window-session a b --font f" yields sessions a and
        // b, then the outer loop reads --font. Empty values are consumed but not stored.
        while (i + 1 < argc) {
          const std::string next = argv[i + 1] ? argv[i + 1] : "";
          if (StartsWith(next, "--")) break;
          ++i;
          if (next.empty()) continue;
          sessions.push_back(next);
          if (sessionText.empty()) sessionText = next;
        }
        continue;
      }
      bool matched = false;
      for (int o = 0; o < kOptionCount && !matched; ++o) {
        if (o == kWindowSession || arg != kOptions[o].flag) continue;
        matched = true;
        // The next argument is taken whatever it looks like. A flag that ends the command line has
        // no value and leaves the option as it was.
        if (i + 1 < argc) {
          values[o] = argv[i + 1] ? argv[i + 1] : "";
          ++i;
        }
      }
      for (int o = 0; o < kOptionCount && !matched; ++o) {
        // The "=" belongs to the prefix so that one flag cannot match a longer one: "--obj=" does
        // not fit "--obj-filter=x".
        const std::string prefix = std::string(kOptions[o].flag) + "=";
        if (!StartsWith(arg, prefix)) continue;
        matched = true;
        values[o] = arg.substr(prefix.size());
        if (o == kWindowSession && !values[o].empty()) sessions.push_back(values[o]);
      }
    }
  }

  // Runs after the whole command line has been read, so a variable fills only what is still empty.
  for (int o = 0; o < kOptionCount; ++o) {
    if (!values[o].empty()) continue;
    if (const std::optional<std::string> env = EnvironmentValue(kOptions[o].env)) {
      values[o] = *env;
      fromEnv[o] = !values[o].empty();
    }
  }

  return read;
}

// The folders and files: options win over the base folders, which win over
// the defaults under the project root and HOME.
void ResolveFolders(State& s, const OptionValues& read) {
  const std::string* values = read.values;
  const std::string home = EnvironmentValue("HOME").value_or("");
  // Only a given option is normalised here; the fallback is used as built.
  auto optionPath = [&](Option o, const fs::path& fallback) {
    return values[o].empty() ? fallback : fs::path(Normalize(values[o]));
  };

  // The root comes first because the default assets and runtime folders hang from it; moving the
  // root moves both unless they have their own option or base folder.
  if (!values[kProjectRoot].empty())
    s.root = Normalize(values[kProjectRoot]);
  else if (!s.baseRoot.empty())
    s.root = Normalize(s.baseRoot.string());
  else
    s.root = FindProjectRoot();
  if (!values[kAssetsDir].empty())
    s.assets = Normalize(values[kAssetsDir]);
  else if (!s.baseAssets.empty())
    s.assets = Normalize(s.baseAssets.string());
  else
    s.assets = s.root / "assets";
  if (!values[kRuntimeDir].empty())
    s.runtime = Normalize(values[kRuntimeDir]);
  else if (!s.baseRuntime.empty())
    s.runtime = Normalize(s.baseRuntime.string());
  else
    s.runtime = s.root / "runtime";

  // From here on, paths derive from the runtime and assets folders settled above. With runtime
  // /w/runtime and HOME /home/u, the cache is /w/runtime/cache but data is
  // /home/u/.local/share/ostrel.
  s.cache = s.runtime / "cache";
  s.data = home.empty() ? s.runtime / "data" : fs::path(home) / ".local" / "share" / "ostrel";
  s.projects = s.runtime / "projects";
  s.audioEnvelope = s.cache / "audio-envelope";
  s.videoThumbnails = s.cache / "video-thumbnails";
  // The map previews' cache lives in the program's own per-user folder.
  s.springMaps = s.runtime / "spring-maps";
  s.archives = s.springMaps / "archives";
  s.logs = optionPath(kLogsDir, s.runtime / "logs");
  s.recordings = s.runtime / "recordings";
  s.video = optionPath(kVideo, home.empty() ? fs::path(kSampleVideo) : fs::path(home) / "Videos" / kSampleVideo);
  s.pictures = Normalize(home.empty() ? std::string("$HOME/Pictures") : (fs::path(home) / "Pictures").string());
  s.obj = optionPath(kObj, s.assets / "blender-282.obj");
  s.objFilter = optionPath(kObjFilter, s.assets / "blender-282.filter.txt");
  s.menuJson = optionPath(kMenuJson, s.assets / "menu_window2.json");
  s.demoImage = optionPath(kDemoImage, s.assets / "window2_image_button.jpg");
  s.runtimeImage = optionPath(kRuntimeImage, s.root / "image.png");
  s.font = optionPath(kFont, s.assets / "JetBrainsMono-Medium.ttf");
  s.windowState = optionPath(kWindowState, s.runtime / "state" / "window-state.json");
  // Has no option of its own: it stays under the runtime folder even when --window-state moves the
  // window-state file elsewhere.
  s.appConfig = s.runtime / "state" / "app-config.json";
  s.keyBindings = s.runtime / "state" / "keybindings.json";
  // Its default follows the logs folder, so --logs-dir moves this file too unless --info-log is
  // given.
  s.infoLog = optionPath(kInfoLog, s.logs / "infolog.txt");
}

// The window size: a graphics preset, then an explicit WIDTHxHEIGHT; bad
// values are reported as warnings.
void ResolveWindowSize(State& s, const OptionValues& read) {
  const std::string* values = read.values;
  const bool* fromEnv = read.fromEnv;
  // Cleared so that a second Init does not report the warnings of the first again.
  s.warnings.clear();
  auto source = [&](Option o) { return std::string(fromEnv[o] ? kOptions[o].env : kOptions[o].flag); };
  // Lower-cased for the comparison only; the warning quotes the text as it was given. "4K" selects
  // 2160p, whereas "8k" warns and yields 2560x1440.
  const std::string preset = AsciiLower(values[kGfxPreset]);
  if (preset == "2160p" || preset == "4k") {
    s.presetName = "2160p";
    s.width = 3840;
    s.height = 2160;
  } else if (preset == "1080p") {
    s.presetName = "1080p";
    s.width = 1920;
    s.height = 1080;
  } else {
    if (!preset.empty() && preset != "1440p")
      s.warnings.push_back("(WW) Paths::Init() unknown graphics preset '" + values[kGfxPreset] + "' from " +
                           source(kGfxPreset) + "; using 1440p\n");
    s.presetName = "1440p";
    s.width = 2560;
    s.height = 1440;
  }
  // Comes after the preset so that an explicit size overrides it; a bad size keeps the preset's
  // width, height and name.
  const std::string& sizeText = values[kWindowSize];
  if (!sizeText.empty()) {
    int w = 0;
    int h = 0;
    if (ParseWindowSize(sizeText, w, h)) {
      s.width = w;
      s.height = h;
      // The name is the raw option text, so "1280,720" stays with its comma, unlike the "x" form
      // SetWindowSize builds.
      s.presetName = sizeText;
    } else {
      s.warnings.push_back("(WW) Paths::Init() ignored window size '" + sizeText + "' from " + source(kWindowSize) +
                           ": expected WIDTHxHEIGHT of at least 320x240\n");
    }
  }
}

// Needs the paths ResolveFolders has set. A folder that cannot be made does not stop the rest.
void CreateFolders(State& s) {
  if (s.createDirectories) {
    CreateFolder(s.runtime);
    if (!s.runtime.empty()) CreateFolder(s.runtime / "state");
    for (const fs::path* p :
         {&s.cache, &s.data, &s.projects, &s.audioEnvelope, &s.videoThumbnails, &s.springMaps, &s.archives})
      CreateFolder(*p);
    if (!s.runtime.empty()) {
      CreateFolder(s.runtime / "temp");
      CreateFolder(s.runtime / "snapshots");
      CreateFolder(s.runtime / "screenshots");
    }
    CreateFolder(s.recordings);
    CreateFolder(s.logs);
    MigrateOldMapCache(s);
  }
  // Outside the condition because options can place these two files beyond the runtime tree, where
  // nothing above would create their folders.
  CreateFolder(s.windowState.parent_path());
  CreateFolder(s.infoLog.parent_path());
}

}  // namespace

void Init(int argc, const char* const* argv) {
  State& s = S();
  OptionValues read = ReadOptions(argc, argv);
  ResolveFolders(s, read);
  std::vector<std::string>& sessions = read.sessions;
  const std::string& sessionText = read.values[kWindowSession];
  // The list is empty when the command line named no session. A value from the environment then
  // becomes one session, unsplit; otherwise the list is "all". It therefore has at least one
  // element for front() below.
  if (sessions.empty()) sessions.push_back(sessionText.empty() ? "all" : sessionText);
  s.sessions = sessions;
  s.currentSession = s.sessions.front();
  s.windows = read.values[kWindows];

  ResolveWindowSize(s, read);
  CreateFolders(s);
  // Set last, once every field is filled. A later Init also replaces what SetWindowSize,
  // SetVideoFile and SetPicturesDir changed.
  s.initialized = true;
}

// Each getter returns a fresh string, so callers hold no reference into the State. A new location
// needs a State field, an assignment in ResolveFolders, a line here and a declaration in the
// header.
#define PATHS_GETTER(name, field) \
  std::string name() {            \
    EnsureInit();                 \
    return S().field.string();    \
  }
PATHS_GETTER(GetProjectRoot, root)
PATHS_GETTER(GetAssetsDir, assets)
PATHS_GETTER(GetRuntimeDir, runtime)
PATHS_GETTER(GetCacheDir, cache)
PATHS_GETTER(GetDataDir, data)
PATHS_GETTER(GetProjectsDir, projects)
PATHS_GETTER(GetAudioEnvelopeDir, audioEnvelope)
PATHS_GETTER(GetVideoThumbnailsDir, videoThumbnails)
PATHS_GETTER(GetSpringMapsDir, springMaps)
PATHS_GETTER(GetArchivesDir, archives)
PATHS_GETTER(GetLogsDir, logs)
PATHS_GETTER(GetRecordingsDir, recordings)
PATHS_GETTER(GetVideoFile, video)
PATHS_GETTER(GetPicturesDir, pictures)
PATHS_GETTER(GetObjFile, obj)
PATHS_GETTER(GetObjFilterFile, objFilter)
PATHS_GETTER(GetMenuJsonFile, menuJson)
PATHS_GETTER(GetDemoImageFile, demoImage)
PATHS_GETTER(GetRuntimeImageFile, runtimeImage)
PATHS_GETTER(GetFontFile, font)
PATHS_GETTER(GetWindowStateFile, windowState)
PATHS_GETTER(GetAppConfigFile, appConfig)
PATHS_GETTER(GetKeyBindingsFile, keyBindings)
PATHS_GETTER(GetInfoLogFile, infoLog)
#undef PATHS_GETTER

std::vector<std::string> GetWindowSessions() {
  EnsureInit();
  return S().sessions;
}

std::string GetCurrentWindowSession() {
  EnsureInit();
  return S().currentSession;
}

// The text of --windows or its variable, unparsed; "" when neither was given.
std::string GetWindowsOption() {
  EnsureInit();
  return S().windows;
}

// Either a preset such as "1080p" or, once an explicit size has been applied, the text of that
// size.
std::string GetGfxPresetName() {
  EnsureInit();
  return S().presetName;
}

bool GetWindowSize(int& width, int& height) {
  EnsureInit();
  width = S().width;
  height = S().height;
  return width > 0 && height > 0;
}

void SetWindowSize(int width, int height) {
  EnsureInit();
  if (width < 320 || height < 240) return;
  State& s = S();
  s.width = width;
  s.height = height;
  s.presetName = std::to_string(width) + "x" + std::to_string(height);
}

// An empty path leaves the current file in place. Whether the file exists is not checked.
void SetVideoFile(const std::string& path) {
  EnsureInit();
  if (!path.empty()) S().video = Normalize(path);
}

void SetPicturesDir(const std::string& path) {
  EnsureInit();
  if (!path.empty()) S().pictures = Normalize(path);
}

std::vector<std::string> GetOptionWarnings() {
  EnsureInit();
  return S().warnings;
}

}  // namespace Paths
