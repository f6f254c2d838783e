// Faction and rank icons. Until the lookups are built, every icon is missing
// and the room page draws its lettered placeholders.
#include <unordered_map>

#include "app/lobby_view/palvestrine_view.h"

using palvestrine::FactionIconEntry;

namespace {
FactionIconEntry& MissingIcon() {
  static FactionIconEntry entry;
  return entry;
}
}  // namespace

namespace palvestrine {
void DrawIconTexture(unsigned /*texture*/, double /*x1*/, double /*y1*/, double /*x2*/, double /*y2*/) {}
}  // namespace palvestrine

FactionIconEntry& PalvestrineView::FactionIcon(const std::string& /*factionName*/) { return MissingIcon(); }

FactionIconEntry& PalvestrineView::RankIcon(int /*rank*/) { return MissingIcon(); }

void PalvestrineView::ClearFactionIconCache() {}
