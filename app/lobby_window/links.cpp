// Links from chat and the log: checked, shown whole in the popup, opened only
// after the user's Yes.
#include <SDL2/SDL_error.h>
#include <SDL2/SDL_misc.h>

#include "app/lobby_view/text_layout.h"
#include "app/lobby_window/palvestrine_window.h"

void PalvestrineWindow::RequestOpenLink(const std::string& url) {
  if (!palvestrine::IsOpenableLink(url)) {
    AppendLog("link not opened: only http and https addresses without control characters or quotes open", false);
    return;
  }
  OpenPopup("Open link?", url, true, false);
  popupLink = url;
}

void PalvestrineWindow::OpenConfirmedLink(const std::string& url) {
  if (!palvestrine::IsOpenableLink(url)) return;
  std::string error;
  bool opened = false;
  if (linkOpener) {
    opened = linkOpener(url, error);
  } else {
    opened = SDL_OpenURL(url.c_str()) == 0;
    if (!opened) error = SDL_GetError();
  }
  AppendLog(opened ? "opened URL " + url : "failed to open URL " + url + ": " + error, false);
}
