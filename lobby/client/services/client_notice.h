#pragma once
// What the lobby client asks its window to show, in the order it happened:
// the window takes them after each command and each frame's pump.

#include <cstdint>
#include <string>
#include <utility>

#include "lobby/client/services/lobby_tab.h"

namespace palvestrine {

struct ClientNotice {
  enum class Kind {
    // A desktop notification: level, title, text, milliseconds.
    Notification,
    // The modal popup opens with the title and the text; `followsSync` makes
    // it follow the running battle sync.
    Popup,
    // The running battle sync's popup stops following it.
    SyncPopupEnd,
    // A download manager message (text, state): a popup that follows the
    // sync shows it.
    DownloadMessage,
    // The private-message chime plays.
    Chime,
    // The private-message flash starts (until `until`).
    Flash,
    // The page shows; `focusChat`: the room was entered, its message field
    // takes the keys.
    PageSwitch,
    // The map search field takes the text.
    MapSearch,
    // The faction icons drawn so far are stale (new local content).
    IconsStale,
    // An engine was found but could not be verified: the confirmation popup
    // (title, text) whose confirm installs it anyway.
    UnverifiedEngine,
    // Another account logged in: the lines typed under the first go.
    AccountChanged,
    // The server did not pass on the player's line `text` to the channel or
    // private conversation `conversation`, or to the room `room` (a
    // BattleRoom::ChatRoomSerial, 0 for no room): it goes back to the field
    // it was typed in when the field holds nothing else, for the player to
    // send again.
    LineRefused,
  };
  Kind kind = Kind::Notification;
  int level = 0;
  std::string title;
  std::string text;
  int milliseconds = 7000;
  bool followsSync = false;
  int state = 0;
  double until = 0.0;
  LobbyTab page = LobbyTab::Login;
  bool focusChat = false;
  std::string conversation;
  uint64_t room = 0;
};

// The notices that carry no more than their kind and a few fields.
inline ClientNotice PopupNotice(std::string title, std::string text, bool followsSync) {
  ClientNotice notice;
  notice.kind = ClientNotice::Kind::Popup;
  notice.title = std::move(title);
  notice.text = std::move(text);
  notice.followsSync = followsSync;
  return notice;
}
// Member by member: gcc's -Wmissing-field-initializers flags designated
// initializers that leave members to their defaults.
inline ClientNotice KindNotice(ClientNotice::Kind kind) {
  ClientNotice notice;
  notice.kind = kind;
  return notice;
}
inline ClientNotice SyncPopupEndNotice() { return KindNotice(ClientNotice::Kind::SyncPopupEnd); }
inline ClientNotice ChimeNotice() { return KindNotice(ClientNotice::Kind::Chime); }
inline ClientNotice FlashNotice(double until) {
  ClientNotice notice = KindNotice(ClientNotice::Kind::Flash);
  notice.until = until;
  return notice;
}
inline ClientNotice LineRefusedNotice(std::string conversation, std::string text, uint64_t room = 0) {
  ClientNotice notice = KindNotice(ClientNotice::Kind::LineRefused);
  notice.conversation = std::move(conversation);
  notice.text = std::move(text);
  notice.room = room;
  return notice;
}
inline ClientNotice IconsStaleNotice() { return KindNotice(ClientNotice::Kind::IconsStale); }

}  // namespace palvestrine
