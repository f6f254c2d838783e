// The window's only child: the lobby view, under child key 0 with widget id
// 52000, covering the client area with its transform handles off.
#include "app/lobby_window/palvestrine_window.h"

// The lobby view is being built in app/lobby_view; until it lands the window
// has no child and draws nothing of its own.
void PalvestrineWindow::AddView() { view = nullptr; }
