// What the client hands its window to show, and the page the window told it
// it shows.

#include <utility>

#include "lobby/client/lobby_client.h"
#include "lobby/session/field_bounds.h"

using namespace palvestrine;

std::vector<ClientNotice> LobbyClient::TakeNotices() {
  pageSwitched_ = false;
  return std::exchange(notices_, {});
}

LobbyTab LobbyClient::ShownPage() const {
  // A page asked for but not yet taken by the window is the one shown next.
  if (pageSwitched_) return switchedPage_;
  return shownPage_;
}

void LobbyClient::Notify(int level, const std::string& title, const std::string& text, int milliseconds) {
  ClientNotice notice;
  notice.kind = ClientNotice::Kind::Notification;
  notice.level = level;
  notice.title = title;
  // Every toast's text is bounded here, whatever raised it: a server's
  // reason may be as long as its line.
  notice.text = std::string(CutField(text, kMaxToastTextBytes));
  notice.milliseconds = milliseconds;
  notices_.push_back(std::move(notice));
}

void LobbyClient::ShowPage(LobbyTab page) {
  ClientNotice notice;
  notice.kind = ClientNotice::Kind::PageSwitch;
  notice.page = page;
  notices_.push_back(std::move(notice));
  pageSwitched_ = true;
  switchedPage_ = page;
}

void LobbyClient::EnterRoomPage() {
  ShowPage(LobbyTab::Room);
  notices_.back().focusChat = true;
}

void LobbyClient::Post(ClientNotice notice) {
  // Played at once, what the chime logs keeps its place among the log lines.
  if (notice.kind == ClientNotice::Kind::Chime && chimePlayer_) return chimePlayer_();
  notices_.push_back(std::move(notice));
}
