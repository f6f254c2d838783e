// The view's faction and rank icon caches: each key is looked up once, and
// the result, found or not, stays until the cache is emptied.
#include <SDL2/SDL_opengl.h>

#include <filesystem>
#include <system_error>

#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/faction_icons.h"
#include "app/lobby_view/palvestrine_view.h"
#include "framework/core/core.h"
#include "framework/core/paths.h"
#include "framework/render/gl_color.h"
#include "framework/render/image_decode.h"
#include "framework/render/rend.h"
#include "framework/render/texture.h"
#include "lobby/client/lobby_client.h"
#include "platform/executable_path.h"

using palvestrine::FactionIconEntry;
using palvestrine::IconPicture;
namespace fs = std::filesystem;

namespace {

// A texture only while the renderer (and so a GL context) is there.
unsigned CreateIconTexture(const IconPicture& picture) {
  if (picture.width <= 0 || picture.height <= 0 || picture.pixels.empty()) return 0;
  // The upload reads four bytes per pixel, so a short buffer would be read past its end: 32 x 32
  // needs 4096 bytes. The product is taken in size_t so that large sizes do not overflow int.
  if (picture.pixels.size() < static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 4) return 0;
  if (!palvestrine::view_draw::Renderer()) return 0;
  return CreateTextureRGBA(picture.pixels.data(), picture.width, picture.height, GL_LINEAR);
}

void DeleteIconTexture(FactionIconEntry& entry) {
  if (entry.texture != 0) {
    const GLuint texture = entry.texture;
    glDeleteTextures(1, &texture);
  }
  // Resetting the entry makes a second call harmless, since texture 0 is skipped.
  entry = FactionIconEntry();
}

// The folder of the running program (the current folder when unknown).
fs::path ProgramFolder() {
  const std::string executable = platform::ExecutablePath();
  if (!executable.empty()) return fs::path(executable).parent_path();
  std::error_code ec;
  return fs::current_path(ec);
}

// The line goes in as an argument, not as the format, because file and faction names may contain
// percent signs.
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

}  // namespace palvestrine

// The key includes the battle's game, so one faction name can have a different picture in each
// game. The returned reference is to the cached entry itself and ends when the cache is cleared.
FactionIconEntry& PalvestrineView::FactionIcon(const std::string& factionName) {
  const palvestrine::BattleInfo* battle = client.CurrentBattle();
  const std::string gameName = battle ? battle->gameName : std::string();
  const std::string key = palvestrine::FactionIconKey(gameName, factionName);
  auto cached = icons.faction.find(key);
  if (cached != icons.faction.end()) return cached->second;

  palvestrine::FactionIconSources sources;
  sources.ownFolders = {fs::path(Paths::GetAssetsDir()) / "marvolund" / "factions",
                        ProgramFolder() / "assets" / "marvolund" / "factions"};
  sources.gameName = gameName;
  sources.database = &client.localContent.Database();
  sources.settings = &client.settings;
  FactionIconEntry entry =
      palvestrine::FindFactionIcon(sources, factionName, CreateIconTexture, PrintLine, icons.unitsyncWarningShown);
  // Stored whatever the outcome, even without a texture when there was no renderer; a new attempt
  // needs ClearFactionIconCache first.
  return icons.faction.emplace(key, std::move(entry)).first->second;
}

FactionIconEntry& PalvestrineView::RankIcon(int rank) {
  // Folds all unknown ranks into one entry: 9 and -4 both become -1, for which RankIconPath gives
  // rank_unknown.png.
  if (rank < 0 || rank > 7) rank = -1;
  auto cached = icons.rank.find(rank);
  if (cached != icons.rank.end()) return cached->second;
  FactionIconEntry entry;
  const std::string path = palvestrine::RankIconPath(Paths::GetAssetsDir(), rank);
  IconPicture picture;
  std::string error;
  if (LoadImageRGBA(path, picture.pixels, picture.width, picture.height, &error)) {
    // Has to come before the upload: the texture is filtered linearly, which mixes in the colour
    // of fully transparent neighbours at the icon's edge.
    palvestrine::BleedIntoTransparentPixels(picture.pixels, picture.width, picture.height);
    entry.texture = CreateIconTexture(picture);
    entry.width = picture.width;
    entry.height = picture.height;
    entry.valid = entry.texture != 0;
    entry.source = "asset:" + path;
  } else {
    CorePrint("[Marvolund] rank icon load failed: rank=%d path='%s' error='%s'\n", rank, path.c_str(), error.c_str());
  }
  // A failed load is cached as an empty entry, so the message above is printed once per rank
  // rather than at each request.
  return icons.rank.emplace(rank, std::move(entry)).first->second;
}

void PalvestrineView::ClearFactionIconCache() {
  // Clearing the map alone would leave the textures allocated in OpenGL, so they are deleted
  // first.
  for (auto& [key, entry] : icons.faction) DeleteIconTexture(entry);
  icons.faction.clear();
}

// Deleting textures calls OpenGL, so this must run while the context that made them is still
// current.
void PalvestrineView::ReleaseIconCaches() {
  ClearFactionIconCache();
  for (auto& [rank, entry] : icons.rank) DeleteIconTexture(entry);
  icons.rank.clear();
}
