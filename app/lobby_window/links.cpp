// Links from chat and the log: checked, shown whole in the popup, opened only
// after the user's Yes.
#include "app/lobby_window/links.h"

#include <algorithm>

#include "app/lobby_window/palvestrine_window.h"
#include "framework/core/ascii_text.h"
#include "framework/core/environment.h"
#include "lobby/session/settings.h"
#include "platform/link_opener.h"

bool palvestrine::IsOpenableLink(const std::string& url) {
  const size_t scheme = StartsWith(url, "https://") ? 8 : StartsWith(url, "http://") ? 7 : 0;
  if (scheme == 0 || url.size() <= scheme) return false;
  // Compared as unsigned, since a plain char may be negative for bytes above 127, and c <= 32
  // would then refuse every non-ASCII address. The space, 32, is refused too.
  return std::none_of(url.begin(), url.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c <= 32 || c == 127 || c == '"' || c == '\'' || c == '`';
  });
}

void PalvestrineWindow::RequestOpenLink(const std::string& url) {
  if (!palvestrine::IsOpenableLink(url)) {
    client.AppendLog("link not opened: only http and https addresses without control characters or quotes open", false);
    return;
  }
  OpenPopup("Open link?", url, true, false);
  // A non-empty popupLink marks the popup as a link question; ForgetAccountShown closes the popup
  // on that sign.
  popupLink = url;
}

// The rule is tested again here, so it holds whatever the caller passes. With linkOpener set, its
// result is final and logged at once; otherwise success means only that the desktop's opener
// started, and PollLinkOpeners reports the outcome later.
void PalvestrineWindow::OpenConfirmedLink(const std::string& url) {
  if (!palvestrine::IsOpenableLink(url)) return;
  std::string error;
  const bool opened = linkOpener ? linkOpener(url, error) : OpenWithDesktop(url, EnvironmentValueOr("PATH", ""), error);
  if (opened) {
    // The desktop's opener says itself whether it found a browser.
    if (linkOpener) client.AppendLog("opened URL " + url, false);
    return;
  }
  client.AppendLog("failed to open URL " + url + ": " + error, false);
  Notify(3, "Link not opened", error + ": " + url);
}

bool PalvestrineWindow::OpenWithDesktop(const std::string& url, const std::string& searchPath, std::string& error) {
  const std::string opener = platform::FindLinkOpener(searchPath);
  if (opener.empty()) {
    error = "no browser was found (xdg-open is not installed)";
    return false;
  }
  RunningLinkOpener running{platform::ChildProcess(), url, Now(), false};
  if (!platform::StartLinkOpener(opener, url, palvestrine::ChildEnvironment(), running.process, error)) {
    // The right side is built before the assignment, so the reason StartLinkOpener left in error
    // ends up inside the new text.
    error = "no browser was found (" + opener + " did not start: " + error + ")";
    return false;
  }
  linkOpeners.push_back(std::move(running));
  return true;
}

// Run from each Tick. A running opener stays in the list; an ended one is reported, unless it
// already was, and removed.
void PalvestrineWindow::PollLinkOpeners() {
  for (auto it = linkOpeners.begin(); it != linkOpeners.end();) {
    const platform::ChildStatus status = it->process.Poll();
    if (status.state == platform::ChildState::Running) {
      // An opener that keeps running has started the browser in its place.
      if (!it->reported && Now() - it->started >= kLinkOpenerSeconds) {
        // Once set, a later exit of this opener, even a failing one, removes the entry without a
        // second message.
        it->reported = true;
        client.AppendLog("opened URL " + it->url, false);
      }
      ++it;
      continue;
    }
    const bool ok = status.state == platform::ChildState::Exited && status.exitCode == 0;
    if (ok && !it->reported) client.AppendLog("opened URL " + it->url, false);
    if (!ok && !it->reported) {
      const std::string why =
          status.state == platform::ChildState::Exited && status.exitCode == platform::kLinkOpenerFoundNoBrowser
              ? "no browser was found"
          : status.state == platform::ChildState::Exited
              ? "the browser could not be started (xdg-open exit " + std::to_string(status.exitCode) + ")"
          : status.state == platform::ChildState::Signalled
              ? "xdg-open ended by signal " + platform::SignalDescription(status.signal)
              : "xdg-open was lost: " + status.error;
      client.AppendLog("failed to open URL " + it->url + ": " + why, false);
      Notify(3, "Link not opened", why + ": " + it->url);
    }
    // The erase already yields the next entry, so only the running case advances the iterator
    // itself.
    it = linkOpeners.erase(it);
  }
}
