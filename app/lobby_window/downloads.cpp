// The window's requests to the download manager.
#include "app/lobby_window/palvestrine_window.h"

using namespace palvestrine;

void PalvestrineWindow::RefreshMapMirrorIndex() {
  std::string message;
  const int state = downloads.QueueMapIndexRefresh(settings, message);
  AppendLog(message, false);
  mirrorStatusText = message;
  // Also while busy: the manager then answers with its running job's state.
  if (state == Running) AppendLog("downloads: fetching Pellum map index", false);
}
