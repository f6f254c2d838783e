#pragma once
// The faction and rank icon caches the Room page draws from: each key is
// looked up once, and the result, found or not, stays until the cache is
// emptied. The textures are deleted with the caches. The faction icons are
// looked up outside the drawing, when the window loads the room's side list:
// a draw only reads the cache.

#include <string>

#include "app/lobby_view/view_state.h"

namespace palvestrine {

class LobbyClient;
class ViewControls;

// Draws the whole texture into the rectangle (top-left corner first, window
// coordinates); nothing for texture 0 or without a renderer.
void DrawIconTexture(unsigned texture, double x1, double y1, double x2, double y2);
// The lettered badge's colour of a side (r, g, b), by its name key.
void SideBadgeColour(const std::string& side, float rgb[3]);

class ViewIcons {
 public:
  // Faction icons are searched for the client's current battle's game;
  // badges draw their letters with the view's controls.
  ViewIcons(ViewControls& controls, const LobbyClient& client);
  ~ViewIcons();
  ViewIcons(const ViewIcons&) = delete;
  ViewIcons& operator=(const ViewIcons&) = delete;

  // The cached icon of a faction of the current battle's game, looked up
  // (in the game's folders and archives, the own icons) the first time.
  FactionIconEntry& FactionIcon(const std::string& factionName);
  // The faction icons the Room page draws (the room's side list and the own
  // side's label) that are not cached yet are looked up; the window runs it
  // where it loads the side list, never during a draw.
  void LoadRoomFactionIcons();
  // The cached icon of a lobby rank; ranks outside 0..7 share rank -1's.
  FactionIconEntry& RankIcon(int rank);
  // Empties the faction cache (textures deleted), so new games are searched.
  void ClearFactionCache();
  // The side's cached icon, or a lettered badge in the side's colour (also
  // while its icon was not looked up).
  void DrawFactionBadge(const std::string& side, double left, double top, double right, double bottom);
  const IconCaches& Caches() const { return caches_; }

 private:
  // The current battle's game and the cache key of a faction of it.
  std::string FactionKey(const std::string& factionName, std::string* gameName = nullptr) const;

  ViewControls& controls_;
  const LobbyClient& client_;
  IconCaches caches_;
};

}  // namespace palvestrine
