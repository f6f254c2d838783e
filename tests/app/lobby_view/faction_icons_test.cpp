// Faction and rank icons without OpenGL: where the lookup finds a faction's
// picture and in which order, the name key as the only part of a path, the
// archive reads through the unitsync entry points, the keyed-out background,
// the generated emblem and the rank icon files.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/lobby_view/faction_icons.h"
#include "framework/render/image_decode.h"
#include "lobby/content/content_records.h"
#include "lobby/content/unitsync_library.h"
#include "lobby/session/name_keys.h"
#include "lobby/session/settings.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace palvestrine;

namespace {

using PixelFn = std::function<void(int x, int y, uint8_t* rgba)>;

IconPicture MakePicture(int width, int height, const PixelFn& fill) {
  IconPicture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) fill(x, y, &picture.pixels[(static_cast<size_t>(y) * width + x) * 4]);
  return picture;
}

// A picture file of one colour (PNG, or BMP for a ".bmp" name); its last
// corner has the opposite colour, so no background is keyed out of it.
void WritePicture(const fs::path& path, uint8_t r, uint8_t g, uint8_t b, int size = 8) {
  fs::create_directories(path.parent_path());
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(surface, nullptr);
  SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, r, g, b, 255));
  const SDL_Rect corner{size - 1, size - 1, 1, 1};
  SDL_FillRect(surface, &corner, SDL_MapRGBA(surface->format, 255 - r, 255 - g, 255 - b, 255));
  const int saved = path.extension() == ".bmp" ? SDL_SaveBMP(surface, path.string().c_str())
                                               : IMG_SavePNG(surface, path.string().c_str());
  SDL_FreeSurface(surface);
  ASSERT_EQ(saved, 0) << SDL_GetError();
}

std::string PngBytes(const fs::path& scratch, uint8_t r, uint8_t g, uint8_t b) {
  WritePicture(scratch, r, g, b);
  return test::ReadFile(scratch);
}

// Uploads hand out texture names 1, 2, ... and keep the pictures.
struct FakeUpload {
  std::vector<IconPicture> pictures;
  unsigned operator()(const IconPicture& picture) {
    pictures.push_back(picture);
    return static_cast<unsigned>(pictures.size());
  }
};

class FactionIconLookup : public ::testing::Test {
 protected:
  FactionIconLookup() {
    env.Set("HOME", (temp.path() / "home").string()).Unset("SPRING_DATADIR").Unset("SPRING_WRITEDIR");
    own = temp.path() / "assets" / "marvolund" / "factions";
    game.name = "Rebellion 1.2";
    game.archive_or_tag = "Rebellion";
    game.display_name = "Rebellion";
    game.path = temp.path() / "games" / "rebellion.sdd";
    fs::create_directories(game.path);
    data = temp.path() / "data";
    fs::create_directories(data);
    database.games = {game};
    database.data_dirs = {data};
    settings.content_paths = {data};
    sources.ownFolders = {own, temp.path() / "program" / "assets" / "marvolund" / "factions"};
    sources.gameName = "Rebellion 1.2";
    sources.database = &database;
  }

  FactionIconEntry Find(const std::string& faction) {
    return FindFactionIcon(
        sources, faction, [this](const IconPicture& p) { return upload(p); },
        [this](const std::string& line) { logged.push_back(line); }, warningShown);
  }

  test::TempDir temp;
  test::ScopedEnv env;
  fs::path own;
  fs::path data;
  GameRecord game;
  LocalContentDatabase database;
  Settings settings;
  FactionIconSources sources;
  FakeUpload upload;
  std::vector<std::string> logged;
  bool warningShown = false;
};

}  // namespace

TEST_F(FactionIconLookup, GameFolderThenDataFolderThenOwnIconThenTheEmblem) {
  const fs::path gamePicture = game.path / "sidepics" / "side_Rebels.bmp";
  const fs::path dataPicture = data / "luaui" / "icons" / "faction_REBELS.PNG";
  const fs::path ownPicture = own / "rebels.png";
  WritePicture(gamePicture, 200, 10, 10);
  WritePicture(dataPicture, 10, 200, 10);
  WritePicture(ownPicture, 10, 10, 200);

  const struct {
    std::string source;
    uint8_t red, green, blue;
  } expected[] = {
      {"file:" + gamePicture.string(), 200, 10, 10},
      {"file:" + dataPicture.string(), 10, 200, 10},
      {"asset:" + ownPicture.string(), 10, 10, 200},
  };
  for (const auto& step : expected) {
    const FactionIconEntry entry = Find("Rebels");
    EXPECT_EQ(entry.source, step.source);
    EXPECT_TRUE(entry.valid);
    EXPECT_EQ(entry.texture, upload.pictures.size());
    EXPECT_EQ(entry.width, 8);
    ASSERT_FALSE(upload.pictures.empty());
    const uint8_t* p = upload.pictures.back().pixels.data();
    EXPECT_EQ(p[0], step.red);
    EXPECT_EQ(p[1], step.green);
    EXPECT_EQ(p[2], step.blue);
    // The picture that won is removed: the next lookup finds the next source.
    fs::remove(step.source.substr(step.source.find(':') + 1));
  }
  const FactionIconEntry generated = Find("Rebels");
  EXPECT_EQ(generated.source, "generated");
  EXPECT_TRUE(generated.valid);
  EXPECT_EQ(generated.width, 32);
  EXPECT_EQ(logged.back(), "[Marvolund] faction icon 'Rebels' source=generated\n");
}

TEST_F(FactionIconLookup, OnlyGamesOfTheBattleAreSearchedAndAllWithoutABattle) {
  GameRecord other = game;
  other.name = other.archive_or_tag = other.display_name = "Other Game";
  other.path = temp.path() / "games" / "other.sdd";
  WritePicture(other.path / "unitpics" / "rebels.png", 1, 2, 3);
  database.games.push_back(other);
  EXPECT_EQ(Find("Rebels").source, "generated");
  sources.gameName.clear();
  EXPECT_EQ(Find("Rebels").source, "file:" + (other.path / "unitpics" / "rebels.png").string());
}

// Faction names come from game archives: whatever they hold, only files that
// the searched folder itself lists, with the name's key as their stem, are
// ever opened.
TEST_F(FactionIconLookup, TheNameKeyIsTheOnlyPartOfTheNameThatReachesAPath) {
  const fs::path folder = own;
  WritePicture(folder.parent_path() / "x.png", 1, 1, 1);  // beside the folder
  WritePicture(temp.path() / "x.png", 1, 1, 1);           // further up
  WritePicture(folder / "etcpasswd.png", 5, 5, 5);        // the key of "/etc/passwd"
  for (const std::string name : {"../x", "../../x", "..\\x", "/x", "a/../../x", "./x/..", "x/../.."}) {
    std::vector<fs::path> candidates;
    AddIconCandidates(candidates, folder, NormalizeName(name));
    for (const fs::path& candidate : candidates) EXPECT_EQ(candidate.parent_path(), folder) << name;
    EXPECT_TRUE(candidates.empty()) << name;
    EXPECT_EQ(Find(name).source, "generated") << name;
  }
  std::vector<fs::path> candidates;
  AddIconCandidates(candidates, folder, NormalizeName("/etc/passwd"));
  EXPECT_EQ(candidates, std::vector<fs::path>{folder / "etcpasswd.png"});
  // A name without letters or digits names no file at all.
  candidates.clear();
  WritePicture(folder / ".png", 1, 1, 1);
  AddIconCandidates(candidates, folder, NormalizeName("../"));
  EXPECT_TRUE(candidates.empty());
}

TEST_F(FactionIconLookup, CandidatesInExtensionThenPrefixOrderAnyCase) {
  for (const char* name : {"faction_rebels.png", "Rebels.JPG", "side_rebels.png", "REBELS.png", "side_rebels.bmp",
                           "side-rebels.png", "rebelsx.png", "side_rebels.txt", "faction_Re-bels.jpeg"}) {
    WritePicture(own / name, 1, 1, 1);
  }
  std::vector<fs::path> candidates;
  AddIconCandidates(candidates, own, "rebels");
  std::vector<std::string> names;
  for (const fs::path& c : candidates) names.push_back(c.filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"REBELS.png", "side_rebels.png", "faction_rebels.png", "Rebels.JPG",
                                             "faction_Re-bels.jpeg", "side_rebels.bmp"}));
  candidates.clear();
  AddIconCandidates(candidates, own / "missing", "rebels");
  EXPECT_TRUE(candidates.empty());
}

TEST_F(FactionIconLookup, WithoutAUnitsyncLibraryTheWarningIsLoggedOnce) {
  UnloadUnitsyncLibrary();
  UnitsyncLibrary::Instance().refused.clear();
  sources.settings = &settings;
  EXPECT_EQ(Find("Rebels").source, "generated");
  EXPECT_EQ(Find("Blues").source, "generated");
  int warnings = 0;
  for (const std::string& line : logged) {
    if (line.rfind("[Marvolund] unitsync faction icons unavailable: ", 0) == 0) ++warnings;
  }
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(warningShown);
  EXPECT_NE(logged.front().find("no unitsync library found"), std::string::npos) << logged.front();
}

// --- archive reads through the unitsync entry points -------------------------

namespace {

// A game archive as the library's virtual file system shows it.
struct FakeVfs {
  struct File {
    std::string bytes;
    int claimedSize = -1;       // FileSizeVFS's answer; -1: the real size
    bool overlongRead = false;  // ReadFileVFS claims more than it was asked for
  };
  std::map<std::string, File> files;
  std::map<std::string, std::vector<std::string>> listings;  // folder -> names
  std::vector<std::string> opened;
  std::vector<std::string> read;
  std::vector<std::string> errors;
  std::map<int, std::string> handles;
  std::map<int, size_t> positions;
  std::vector<std::string> listed;
  int nextHandle = 1;
};
FakeVfs* g_vfs = nullptr;

int FakeOpen(const char* name) {
  auto it = g_vfs->files.find(name);
  g_vfs->opened.push_back(name);
  if (it == g_vfs->files.end()) {
    g_vfs->errors.push_back(std::string("no file ") + name);
    return -1;
  }
  g_vfs->handles[g_vfs->nextHandle] = name;
  g_vfs->positions[g_vfs->nextHandle] = 0;
  return g_vfs->nextHandle++;
}
int FakeSize(int handle) {
  const FakeVfs::File& f = g_vfs->files[g_vfs->handles[handle]];
  return f.claimedSize >= 0 ? f.claimedSize : static_cast<int>(f.bytes.size());
}
int FakeRead(int handle, unsigned char* buffer, int length) {
  const std::string& name = g_vfs->handles[handle];
  g_vfs->read.push_back(name);
  const FakeVfs::File& f = g_vfs->files[name];
  size_t& pos = g_vfs->positions[handle];
  const size_t n = std::min(static_cast<size_t>(length), f.bytes.size() - pos);
  std::memcpy(buffer, f.bytes.data() + pos, n);
  pos += n;
  return f.overlongRead ? length + 1 : static_cast<int>(n);
}
void FakeClose(int handle) { g_vfs->handles.erase(handle); }
void FakeAddAll(const char*) {}
int FakeSideCount() { return 2; }
int FakeInitDirList(const char* folder, const char*, const char*) {
  g_vfs->listed.assign(g_vfs->listings[folder].begin(), g_vfs->listings[folder].end());
  return 0;
}
int FakeFindFiles(int index, char* name, int size) {
  if (index < 0 || static_cast<size_t>(index) >= g_vfs->listed.size()) return 0;
  std::snprintf(name, static_cast<size_t>(size), "%s", g_vfs->listed[static_cast<size_t>(index)].c_str());
  return index + 1;
}
const char* FakeNextError() {
  static std::string text;
  if (g_vfs->errors.empty()) return nullptr;
  text = g_vfs->errors.front();
  g_vfs->errors.erase(g_vfs->errors.begin());
  return text.c_str();
}

class ArchiveIcons : public ::testing::Test {
 protected:
  void SetUp() override {
    UnloadUnitsyncLibrary();
    g_vfs = &vfs;
    Install(true);
    game.name = "Rebellion 1.2";
    game.archive_or_tag = "rebellion.sdz";
  }
  void TearDown() override {
    Install(false);
    g_vfs = nullptr;
  }
  // The fake's entry points in the library's slots, or none.
  static void Install(bool on) {
    UnitsyncLibrary& lib = UnitsyncLibrary::Instance();
    lib.initialised = on;
    lib.AddAllArchives = on ? FakeAddAll : nullptr;
    lib.GetSideCount = on ? FakeSideCount : nullptr;
    lib.OpenFileVFS = on ? FakeOpen : nullptr;
    lib.FileSizeVFS = on ? FakeSize : nullptr;
    lib.ReadFileVFS = on ? FakeRead : nullptr;
    lib.CloseFileVFS = on ? FakeClose : nullptr;
    lib.InitDirListVFS = on ? FakeInitDirList : nullptr;
    lib.FindFilesVFS = on ? FakeFindFiles : nullptr;
    lib.GetNextError = on ? FakeNextError : nullptr;
  }
  test::TempDir temp;
  FakeVfs vfs;
  GameRecord game;
};

}  // namespace

TEST_F(ArchiveIcons, OversizedAndOverlongFilesAreSkippedAndListedNamesStayInTheirFolder) {
  const std::string green = PngBytes(temp.path() / "green.png", 0, 255, 0);
  vfs.files["sidepics/rebels.png"] = {green, kMaxArchiveIconBytes + 1, false};
  vfs.files["sidepics/side_rebels.png"] = {green, -1, true};
  vfs.files["sidepics/faction_rebels.png"] = {"not a picture", -1, false};
  vfs.files["sidepics/../secret.png"] = {green, -1, false};
  vfs.files["sidepics/any.png"] = {PngBytes(temp.path() / "blue.png", 0, 0, 255), -1, false};
  vfs.listings["sidepics"] = {"sidepics/../secret.png", "/abs.png", "other/any.png", "sidepics\\x.png",
                              "sidepics/any.png"};

  IconPicture picture;
  std::string error;
  ASSERT_TRUE(ReadArchiveFactionPicture(game, "rebels", picture, error));
  ASSERT_EQ(picture.width, 8);
  EXPECT_EQ(picture.pixels[2], 255) << "the listed picture, after the named ones";
  EXPECT_EQ(std::count(vfs.read.begin(), vfs.read.end(), "sidepics/rebels.png"), 0) << "larger than 8 MiB: unread";
  EXPECT_EQ(std::count(vfs.opened.begin(), vfs.opened.end(), "sidepics/../secret.png"), 0);
  EXPECT_EQ(std::count(vfs.opened.begin(), vfs.opened.end(), "other/any.png"), 0);
  EXPECT_TRUE(vfs.handles.empty()) << "every opened file is closed";
  // Named candidates are tried first, in order, all from the key.
  ASSERT_GE(vfs.opened.size(), 3u);
  EXPECT_EQ(vfs.opened[0], "sidepics/rebels.png");
  EXPECT_EQ(vfs.opened[1], "sidepics/side_rebels.png");
  EXPECT_EQ(vfs.opened[2], "sidepics/faction_rebels.png");
}

TEST_F(ArchiveIcons, AFileOfExactlyTheLimitIsReadAndNothingFoundReportsTheLibrarysErrors) {
  std::string atLimit = PngBytes(temp.path() / "red.png", 255, 0, 0);
  atLimit.resize(kMaxArchiveIconBytes, '\0');  // trailing bytes after the PNG's end are ignored
  vfs.files["sidepics/side_rebels.jpg"] = {atLimit, -1, false};
  IconPicture picture;
  std::string error;
  ASSERT_TRUE(ReadArchiveFactionPicture(game, "rebels", picture, error));
  EXPECT_EQ(picture.pixels[0], 255);

  vfs.files.clear();
  vfs.errors.clear();
  EXPECT_FALSE(ReadArchiveFactionPicture(game, "blues", picture, error));
  EXPECT_EQ(error.rfind("no file sidepics/blues.png; no file sidepics/side_blues.png; ", 0), 0u) << error;
  EXPECT_EQ(UnitsyncLibrary::Instance().lastError, error);
}

TEST(ArchiveIconNames, BuiltFromTheKeyFolderByFolder) {
  const std::vector<std::string> names = ArchiveIconNames("rebels");
  ASSERT_EQ(names.size(), 8u * 4u * 3u);
  EXPECT_EQ(names[0], "sidepics/rebels.png");
  EXPECT_EQ(names[1], "sidepics/side_rebels.png");
  EXPECT_EQ(names[2], "sidepics/faction_rebels.png");
  EXPECT_EQ(names[3], "sidepics/rebels.jpg");
  EXPECT_EQ(names.back(), "luaui/icons/faction_rebels.bmp");
  EXPECT_TRUE(ArchiveIconNames("").empty());
}

TEST(ArchiveIconNames, ListedNamesMustLieInTheirFolder) {
  const struct {
    const char* folder;
    const char* listed;
    bool ok;
  } cases[] = {
      {"sidepics", "sidepics/a.png", true},         {"sidepics", "SidePics/a.png", true},
      {"LuaUI/Icons", "luaui/icons/a.png", true},   {"sidepics", "sidepics/sub/a.png", true},
      {"sidepics", "sidepics/../a.png", false},     {"sidepics", "sidepics/./a.png", false},
      {"sidepics", "sidepics//a.png", false},       {"sidepics", "sidepics\\a.png", false},
      {"sidepics", "sidepics/a\\..\\b.png", false}, {"sidepics", "/sidepics/a.png", false},
      {"sidepics", "sidepicsx/a.png", false},       {"sidepics", "sidepics/", false},
      {"sidepics", "other/a.png", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsListedArchiveIcon(c.folder, c.listed), c.ok) << c.folder << " " << c.listed;
}

// --- pixels ------------------------------------------------------------------

TEST(KeyOutFlatBackground, AFlatOpaqueBackgroundFadesOutAndAnythingElseStays) {
  // White background, a black square in the middle, and four test pixels.
  auto white = [](int x, int y, uint8_t* p) {
    const bool figure = x >= 20 && x < 44 && y >= 20 && y < 44;
    const uint8_t v = figure ? 0 : 255;
    p[0] = p[1] = p[2] = v;
    p[3] = 255;
    if (y == 5 && x >= 5 && x < 9) p[0] = p[1] = p[2] = static_cast<uint8_t>(std::vector<int>{230, 215, 160, 0}[x - 5]);
  };
  IconPicture picture = MakePicture(64, 64, white);
  KeyOutFlatBackground(picture.pixels, 64, 64);
  auto at = [&](int x, int y) { return &picture.pixels[(static_cast<size_t>(y) * 64 + x) * 4]; };
  EXPECT_EQ(at(0, 0)[3], 0);
  EXPECT_EQ(at(63, 40)[3], 0);
  EXPECT_EQ(at(5, 5)[3], 0) << "d^2 = 1875: transparent";
  // d^2 = 4800: every channel times (sqrt(4800) - 44) / 26.
  const double factor = (std::sqrt(4800.0) - 44.0) / 26.0;
  EXPECT_EQ(at(6, 5)[0], static_cast<uint8_t>(215 * factor));
  EXPECT_EQ(at(6, 5)[3], static_cast<uint8_t>(255 * factor));
  EXPECT_EQ(at(7, 5)[0], 160) << "far from the background: kept";
  EXPECT_EQ(at(7, 5)[3], 255);
  EXPECT_EQ(at(30, 30)[3], 255);
  EXPECT_EQ(at(30, 30)[0], 0);

  // The same picture on a transparent background, a photo with unlike
  // corners, and pictures too small: untouched.
  const std::vector<std::pair<const char*, IconPicture>> untouched = {
      {"transparent corners", MakePicture(64, 64,
                                          [&](int x, int y, uint8_t* p) {
                                            white(x, y, p);
                                            p[3] = x < 20 ? 0 : 255;
                                          })},
      {"unlike corners", MakePicture(64, 64,
                                     [&](int x, int y, uint8_t* p) {
                                       white(x, y, p);
                                       if (x == 63 && y == 63) p[0] = 100;
                                     })},
      {"one column", MakePicture(1, 8, white)},
      {"one colour: the icon itself", MakePicture(16, 16,
                                                  [](int, int, uint8_t* p) {
                                                    p[0] = 200;
                                                    p[3] = 255;
                                                  })},
  };
  for (const auto& [what, original] : untouched) {
    std::vector<uint8_t> pixels = original.pixels;
    KeyOutFlatBackground(pixels, original.width, original.height);
    EXPECT_EQ(pixels, original.pixels) << what;
  }
}

TEST(BleedIntoTransparentPixels, TransparentNeighboursTakeTheMeanColourAndStayTransparent) {
  // A red and a blue pixel on a transparent row of four.
  IconPicture picture = MakePicture(4, 2, [](int x, int y, uint8_t* p) {
    if (y == 0 && x == 1) {
      p[0] = 200;
      p[3] = 255;
    }
    if (y == 0 && x == 2) {
      p[2] = 100;
      p[3] = 128;
    }
  });
  BleedIntoTransparentPixels(picture.pixels, 4, 2);
  auto at = [&](int x, int y) { return &picture.pixels[(static_cast<size_t>(y) * 4 + x) * 4]; };
  EXPECT_EQ(at(0, 0)[0], 200);
  EXPECT_EQ(at(0, 0)[3], 0);
  EXPECT_EQ(at(0, 1)[0], 200) << "diagonal neighbours count";
  EXPECT_EQ(at(1, 1)[0], 100);
  EXPECT_EQ(at(1, 1)[2], 50) << "mean of red and blue";
  EXPECT_EQ(at(3, 0)[2], 100);
  EXPECT_EQ(at(3, 0)[0], 0);
  EXPECT_EQ(at(1, 0)[0], 200) << "visible pixels keep their colour";
}

TEST(GeneratedFactionEmblem, RingAndShapeInTheFactionsColour) {
  auto shaded = [](double c, int x, int y) {
    const double d = std::hypot(x - 15.5, y - 15.5);
    return static_cast<int>(std::clamp((0.7 + 0.3 * (1.0 - std::min(d / 13.76, 1.0))) * c * 255.0, 0.0, 255.0));
  };
  struct Case {
    const char* name;
    int x, y;
    int r, g, b, a;
  };
  const Case cases[] = {
      {"rebels", 15, 15, shaded(0.3, 15, 15), shaded(0.72, 15, 15), shaded(1.0, 15, 15), 255},
      {"rebels", 5, 15, shaded(0.3, 5, 15), shaded(0.72, 5, 15), shaded(1.0, 5, 15), 255},
      {"rebels", 28, 15, 255, 245, 80, 255},
      {"rebels", 0, 0, 0, 0, 0, 0},
      {"core", 8, 15, shaded(1.0, 8, 15), shaded(0.2, 8, 15), shaded(0.12, 8, 15), 255},
      {"core", 5, 15, 0, 0, 0, 0},
      {"core", 28, 15, 255, 245, 80, 255},
      {"vex", 1, 15, shaded(0.15, 1, 15), shaded(0.95, 1, 15), shaded(0.3, 1, 15), 255},
      {"keshi", 8, 8, 0, 0, 0, 0},
      {"keshi", 15, 6, shaded(0.95, 15, 6), shaded(0.38, 15, 6), shaded(0.9, 15, 6), 255},
      {"orvan", 7, 23, 0, 0, 0, 0},
      {"rebels", 7, 23, shaded(0.3, 7, 23), shaded(0.72, 7, 23), shaded(1.0, 7, 23), 255},
      {"orvan", 15, 15, shaded(0.98, 15, 15), shaded(0.75, 15, 15), shaded(0.1, 15, 15), 255},
  };
  for (const Case& c : cases) {
    const IconPicture emblem = GeneratedFactionEmblem(c.name);
    ASSERT_EQ(emblem.width, 32);
    ASSERT_EQ(emblem.pixels.size(), 32u * 32u * 4u);
    const uint8_t* p = &emblem.pixels[(static_cast<size_t>(c.y) * 32 + c.x) * 4];
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{c.r, c.g, c.b, c.a}))
        << c.name << " at " << c.x << "," << c.y;
  }
  // Stripes: (row + column) mod 9 below 5 inside the disc.
  const IconPicture zub = GeneratedFactionEmblem("zub");
  EXPECT_EQ(zub.pixels[(15 * 32 + 15) * 4 + 3], 255) << "30 mod 9 = 3";
  EXPECT_EQ(zub.pixels[(15 * 32 + 17) * 4 + 3], 0) << "32 mod 9 = 5";
}

TEST(RankIconPath, RanksOutsideZeroToSevenUseTheUnknownIcon) {
  const struct {
    int rank;
    const char* file;
  } cases[] = {{0, "rank0.png"},        {7, "rank7.png"},         {3, "rank3.png"},        {8, "rank_unknown.png"},
               {9, "rank_unknown.png"}, {-1, "rank_unknown.png"}, {-3, "rank_unknown.png"}};
  for (const auto& c : cases) {
    EXPECT_EQ(RankIconPath("/a", c.rank), std::string("/a/marvolund/ranks/24/") + c.file) << c.rank;
  }
}

// The program ships its rank icons: every one decodes as a small picture.
TEST(RankIconPath, TheShippedIconsAreThere) {
  const char* source = std::getenv("MARVOLUND_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  for (int rank = -1; rank <= 7; ++rank) {
    const std::string path = RankIconPath(std::string(source) + "/assets", rank);
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    std::string error;
    ASSERT_TRUE(LoadImageRGBA(path, pixels, width, height, &error)) << path << ": " << error;
    EXPECT_EQ(width, 24);
    EXPECT_EQ(height, 24);
  }
}

TEST(FactionIconKey, GameAndFactionNameKeys) {
  EXPECT_EQ(FactionIconKey("Rebellion 1.2", "Side One!"), "rebellion12:sideone");
  EXPECT_EQ(FactionIconKey("", "../x"), ":x");
}
