// What the room's autohost says in battle chat. Every battle-room message
// arrives here after it was recorded; until the readers are written nothing
// reacts to it.

#include "app/palvestrine_window.h"

using namespace palvestrine;

void PalvestrineWindow::HandleAutohostChat(const ChatMessage&) {}
