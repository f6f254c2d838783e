// The view's faction and rank icon caches and the faction badge drawn from
// them.
#include <SDL2/SDL_opengl.h>

#include <filesystem>
#include <system_error>

#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/faction_icons.h"
#include "app/lobby_view/view_controls.h"
#include "app/lobby_view/view_icons.h"
#include "app/lobby_view/view_palette.h"
#include "framework/core/ascii_text.h"
#include "framework/core/core.h"
#include "framework/core/paths.h"
#include "framework/render/gl_color.h"
#include "framework/render/image_decode.h"
#include "framework/render/rend.h"
#include "framework/render/texture.h"
#include "lobby/client/lobby_client.h"
#include "lobby/session/name_keys.h"
#include "platform/executable_path.h"

namespace draw = palvestrine::view_draw;
namespace fs = std::filesystem;

namespace {

// A texture only while the renderer (and so a GL context) is there.
unsigned CreateIconTexture(const palvestrine::IconPicture& picture) {
  // 0 stands for "no texture" here and in the functions that draw or delete icons, so an empty
  // picture needs no error path.
  if (picture.width <= 0 || picture.height <= 0 || picture.pixels.empty()) return 0;
  // Four bytes per pixel: a 64x64 picture needs 16384. A shorter buffer would be read past its end
  // by the upload. Each factor is widened before multiplying, so large sizes do not overflow int.
  if (picture.pixels.size() < static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 4) return 0;
  if (!palvestrine::view_draw::Renderer()) return 0;
  return CreateTextureRGBA(picture.pixels.data(), picture.width, picture.height, GL_LINEAR);
}

// Resets the entry after deleting, so the deleted texture id cannot be drawn or deleted again
// through it. glDeleteTextures needs the GL context still current.
void DeleteIconTexture(palvestrine::FactionIconEntry& entry) {
  if (entry.texture != 0) {
    const GLuint texture = entry.texture;
    glDeleteTextures(1, &texture);
  }
  entry = palvestrine::FactionIconEntry();
}

// The folder of the running program (the current folder when unknown).
fs::path ProgramFolder() {
  const std::string executable = platform::ExecutablePath();
  if (!executable.empty()) return fs::path(executable).parent_path();
  std::error_code ec;
  return fs::current_path(ec);
}

// The line goes in as an argument, not as the format, so a percent sign in a path is printed as it
// is.
void PrintLine(const std::string& line) { CorePrint("%s", line.c_str()); }

}  // namespace

namespace palvestrine {

void DrawIconTexture(unsigned texture, double x1, double y1, double x2, double y2) {
  Rend* rend = view_draw::Renderer();
  if (texture == 0 || !rend) return;
  static const GLColor white(1.0f, 1.0f, 1.0f, 1.0f);
  rend->DrawTexturedQuad(texture, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                         static_cast<float>(y2), 0.0f, 0.0f, 1.0f, 1.0f, &white, 0.0f, false);
}

// Whole-name matches are tried before the substring ones, and of those "zub" wins over "keshi"
// when a key holds both. The last branch takes every other name, the empty one included, so rgb is
// always filled.
void SideBadgeColour(const std::string& side, float rgb[3]) {
  const std::string key = NormalizeName(side);
  auto set = [&](float r, float g, float b) {
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
  };
  if (key == "vex" || key == "lumrex") {
    set(0.12f, 0.78f, 0.24f);
  } else if (key == "core" || key == "drelm") {
    set(0.92f, 0.12f, 0.08f);
  } else if (key == "pilth" || key == "orvan") {
    set(0.95f, 0.66f, 0.08f);
  } else if (Contains(key, "zub")) {
    set(0.56f, 0.26f, 0.95f);
  } else if (Contains(key, "keshi")) {
    set(0.92f, 0.24f, 0.78f);
  } else {
    set(0.2f, 0.55f, 0.95f);
  }
}

ViewIcons::ViewIcons(ViewControls& controls, const LobbyClient& client) : controls_(controls), client_(client) {}

// Must run while the GL context is alive, as both caches delete textures. ClearFactionCache leaves
// the rank icons alone, so they are deleted here.
ViewIcons::~ViewIcons() {
  ClearFactionCache();
  for (auto& [rank, entry] : caches_.rank) DeleteIconTexture(entry);
  caches_.rank.clear();
}

// The game is part of the key's input, so a change of battle can change the key of the same
// faction name. Without a current battle the game is the empty string.
std::string ViewIcons::FactionKey(const std::string& factionName, std::string* gameName) const {
  const BattleInfo* battle = client_.listing.CurrentBattle();
  const std::string game = battle ? battle->gameName : std::string();
  if (gameName) *gameName = game;
  return FactionIconKey(game, factionName);
}

// The returned reference points into the cache: do not keep it past ClearFactionCache, which
// resets and erases the entry.
FactionIconEntry& ViewIcons::FactionIcon(const std::string& factionName) {
  std::string gameName;
  const std::string key = FactionKey(factionName, &gameName);
  auto cached = caches_.faction.find(key);
  if (cached != caches_.faction.end()) return cached->second;

  FactionIconSources sources;
  sources.ownFolders = {fs::path(Paths::GetAssetsDir()) / "marvolund" / "factions",
                        ProgramFolder() / "assets" / "marvolund" / "factions"};
  sources.gameName = gameName;
  sources.database = &client_.localContent.Database();
  sources.settings = &client_.settings;
  // The warning flag lives in caches_ because it has to outlast a single lookup; ClearFactionCache
  // does not reset it.
  FactionIconEntry entry =
      FindFactionIcon(sources, factionName, CreateIconTexture, PrintLine, caches_.unitsyncWarningShown);
  return caches_.faction.emplace(key, std::move(entry)).first->second;
}

// Called for its side effect: FactionIcon fills the cache and the returned references are dropped.
// DrawFactionBadge builds its keys from the battle current at that time, so after a change to
// another game it draws letters until this has run again.
void ViewIcons::LoadRoomFactionIcons() {
  for (const std::string& side : client_.room.SideList()) FactionIcon(side);
  FactionIcon(client_.room.LocalSideLabel());
}

FactionIconEntry& ViewIcons::RankIcon(int rank) {
  // Ranks such as 8 or -5 become -1, so the cache never holds more than nine entries.
  if (rank < 0 || rank > 7) rank = -1;
  auto cached = caches_.rank.find(rank);
  if (cached != caches_.rank.end()) return cached->second;
  FactionIconEntry entry;
  const std::string path = RankIconPath(Paths::GetAssetsDir(), rank);
  IconPicture picture;
  std::string error;
  if (LoadImageRGBA(path, picture.pixels, picture.width, picture.height, &error)) {
    // Has to come before the upload: linear filtering blends neighbouring pixels, so the colour
    // stored under transparent ones can show at the icon's edges.
    BleedIntoTransparentPixels(picture.pixels, picture.width, picture.height);
    entry.texture = CreateIconTexture(picture);
    entry.width = picture.width;
    entry.height = picture.height;
    // Follows the texture, not the decoding: a picture that loads while there is no renderer gives
    // an entry that is not valid.
    entry.valid = entry.texture != 0;
    entry.source = "asset:" + path;
  } else {
    // The failed entry is cached below like a good one, so this is logged once per rank and not on
    // every call.
    CorePrint("[Marvolund] rank icon load failed: rank=%d path='%s' error='%s'\n", rank, path.c_str(), error.c_str());
  }
  return caches_.rank.emplace(rank, std::move(entry)).first->second;
}

void ViewIcons::ClearFactionCache() {
  for (auto& [key, entry] : caches_.faction) DeleteIconTexture(entry);
  caches_.faction.clear();
}

void ViewIcons::DrawFactionBadge(const std::string& side, double left, double top, double right, double bottom) {
  // Uses find and not FactionIcon, so that a draw never searches folders or archives.
  const auto icon = caches_.faction.find(FactionKey(side));
  if (icon != caches_.faction.end() && icon->second.valid && icon->second.texture != 0) {
    DrawIconTexture(icon->second.texture, left, top, right, bottom);
    return;
  }
  draw::FillRect(left, top, right, bottom, Palette().black);
  float rgb[3];
  SideBadgeColour(side, rgb);
  // y grows upwards, so taking 0.002 from the top and adding it to the bottom shrinks the
  // rectangle on all sides and leaves a black rim.
  draw::FillRect(left + 0.002, top - 0.002, right - 0.002, bottom + 0.002, rgb[0], rgb[1], rgb[2], 1.0f);
  // Only the first byte is shown, raised to a capital when it is an ASCII letter: "vex" gives "V",
  // an empty side "?".
  char letter = side.empty() ? '?' : side[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  const auto& pal = Palette();
  controls_.DrawText(std::string(1, letter), left + 0.34 * (right - left), (top + bottom) / 2 + 0.006, 11,
                     pal.room.badgeLetter);
  draw::Outline(left, top, right, bottom, pal.room.badgeEdge, 1.0);
}

}  // namespace palvestrine
