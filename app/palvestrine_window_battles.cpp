// The battle list and the joined battle room. The dispatcher already routes
// these commands here with their word-count guards; until the handlers are
// written each of them leaves the session as it is and sends nothing.

#include "app/palvestrine_window.h"

using namespace palvestrine;

void PalvestrineWindow::HandleBattleOpened(const ProtocolLine&) {}
void PalvestrineWindow::HandleBattleClosed(const ProtocolLine&) {}
void PalvestrineWindow::HandleUpdateBattleInfo(const ProtocolLine&) {}
void PalvestrineWindow::HandleJoinedBattle(const ProtocolLine&) {}
void PalvestrineWindow::HandleAddStartRect(const ProtocolLine&) {}
void PalvestrineWindow::HandleRemoveStartRect(const ProtocolLine&) {}
void PalvestrineWindow::HandleLeftBattle(const ProtocolLine&) {}
void PalvestrineWindow::HandleClientBattleStatus(const ProtocolLine&) {}
void PalvestrineWindow::HandleForceTeamNo(const ProtocolLine&) {}
void PalvestrineWindow::HandleForceAllyNo(const ProtocolLine&) {}
void PalvestrineWindow::HandleJoinBattle(const ProtocolLine&) {}
void PalvestrineWindow::HandleJoinBattleFailed(const ProtocolLine&) {}
void PalvestrineWindow::HandleRequestBattleStatus(const ProtocolLine&) {}
void PalvestrineWindow::HandleSetScriptTags(const ProtocolLine&) {}
