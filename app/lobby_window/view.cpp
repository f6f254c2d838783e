// The window's only child: the lobby view, under child key 0 with widget id
// 52000, covering the client area with its transform handles off.
#include "app/lobby_view/palvestrine_view.h"
#include "app/lobby_window/palvestrine_window.h"

void PalvestrineWindow::AddView() {
  view = AttachLobbyView(*this);
  if (!view) return;
  view->sx1 = 0.0;
  view->sy1 = 0.0;
  view->sx2 = 1.0;
  view->sy2 = 1.0;
  view->transformMovable = false;
  view->transformResizable = false;
}
