// The room page's right column. Until it is built, the column stays empty.
#include "app/lobby_view/palvestrine_view.h"

void PalvestrineView::DrawBattleRoomColumn(const palvestrine::BattleInfo& /*battle*/, double /*columnWidth*/,
                                           double /*top*/, double /*right*/, double /*bottom*/) {}
