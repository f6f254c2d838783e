// The side (faction) of the local player in the room: the side list of the
// current battle's game (loaded outside the drawing, cached per game name
// until the next local content scan is taken over), its label, and choosing
// and cycling a side.

#include <string>
#include <vector>

#include "lobby/client/content/local_content.h"
#include "lobby/client/room/battle_room.h"
#include "lobby/content/side_lists.h"
#include "lobby/session/protocol.h"

namespace palvestrine {

namespace {

// Any index, also a negative one, lands in 0..n-1.
int WrapSideIndex(int index, int n) { return (n + index % n) % n; }

}  // namespace

const std::vector<std::string>* BattleRoom::CachedSides(const std::string& game) const {
  return sideListCacheValid_ && sideListCacheKey_ == game ? &sideListCache_ : nullptr;
}

const std::vector<std::string>& BattleRoom::CacheSides(const std::string& game, std::vector<std::string> sides,
                                                       bool loaded) const {
  sideListCache_ = std::move(sides);
  sideListCacheKey_ = game;
  sideListCacheValid_ = true;
  sideListLoaded_ = loaded;
  return sideListCache_;
}

void BattleRoom::DropSideCache() {
  sideListCacheValid_ = false;
  sideListLoaded_ = false;
  sideListCacheKey_.clear();
  sideListCache_.clear();
}

std::string BattleRoom::CurrentGame() const {
  const BattleInfo* battle = CurrentBattle();
  return battle ? battle->gameName : std::string();
}

std::vector<std::string> BattleRoom::SideList() const {
  const std::string game = CurrentGame();
  if (const std::vector<std::string>* cached = CachedSides(game)) return *cached;
  return CacheSides(game, SideListWithoutLibrary(game, wiring_.content->Database()), false);
}

void BattleRoom::LoadSides() {
  const std::string game = CurrentGame();
  if (CachedSides(game) && sideListLoaded_) return;
  CacheSides(game, SideListForGame(game, *wiring_.settings, wiring_.content->Database()), true);
}

std::string BattleRoom::LocalSideLabel() const {
  if (SideChangePending() && !PendingSideLabel().empty()) return PendingSideLabel();
  const std::vector<std::string> sides = SideList();
  return sides[WrapSideIndex(LocalSide(), static_cast<int>(sides.size()))];
}

void BattleRoom::ChooseSide(int index) {
  if (!wiring_.services->RequireLoggedIn("faction edit")) return;
  if (!InRoom()) return wiring_.services->Log("faction edit ignored: not in a battle room");
  LoadSides();
  const std::vector<std::string> sides = SideList();
  const int wrapped = WrapSideIndex(index, static_cast<int>(sides.size()));
  const std::string label = sides[static_cast<size_t>(wrapped)];
  BeginSideChange(wrapped, label);
  wiring_.services->Log("local side/faction set to " + label);
  const std::string own = wiring_.services->OwnName();
  for (BattleMember& member : wiring_.session->battleMembers) {
    if (member.name == own) {
      member.side = LocalSide();
      break;
    }
  }
  // Other clients learn the side's name, not only its index.
  if (!own.empty()) wiring_.services->Send(BuildSetScriptTagsCommand("game/players/" + own + "/side", label));
  SendLocalBattleStatus();
}

void BattleRoom::CycleSide(bool forward) {
  LoadSides();
  const int n = static_cast<int>(SideList().size());
  const int current = SideChangePending() && PendingSideIndex() >= 0 ? PendingSideIndex() : LocalSide();
  ChooseSide(forward ? (current + 1) % n : (current + n - 1) % n);
}

}  // namespace palvestrine
