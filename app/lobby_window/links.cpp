// Links from chat and the log: checked, shown whole in the popup, opened only
// after the user's Yes.
#include "app/lobby_window/links.h"

#include <SDL2/SDL_error.h>
#include <SDL2/SDL_misc.h>

#include <algorithm>

#include "app/lobby_window/palvestrine_window.h"
#include "framework/core/ascii_text.h"

bool palvestrine::IsOpenableLink(const std::string& url) {
  const size_t scheme = StartsWith(url, "https://") ? 8 : StartsWith(url, "http://") ? 7 : 0;
  if (scheme == 0 || url.size() <= scheme) return false;
  return std::none_of(url.begin(), url.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c <= 32 || c == 127 || c == '"' || c == '\'' || c == '`';
  });
}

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
