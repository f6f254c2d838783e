// The Room page. It comes with its own commands; until then the tab shows an
// empty page.
#include "app/lobby_view/palvestrine_view.h"

void PalvestrineView::DrawBattleRoomPage(double /*left*/, double /*top*/, double /*right*/, double /*bottom*/) {}
