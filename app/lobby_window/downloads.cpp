// The window's requests to the download manager.
#include "app/lobby_window/palvestrine_window.h"

// The download manager is not built yet: nothing is refreshed, and nothing is
// logged that would say otherwise.
void PalvestrineWindow::RefreshMapMirrorIndex() {}
