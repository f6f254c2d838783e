#pragma once
// The lobby's pages.

#include <iterator>

namespace palvestrine {

enum class LobbyTab : int {
  Login = 0,
  Log = 1,
  Chat = 2,
  Battles = 3,
  Room = 4,
  Sync = 5,
  Downloads = 6,
  Settings = 7
};

// The pages in the order of the tab bar and of the keys 1 to 8.
inline constexpr LobbyTab kLobbyTabs[] = {LobbyTab::Login, LobbyTab::Log,  LobbyTab::Chat,      LobbyTab::Battles,
                                          LobbyTab::Room,  LobbyTab::Sync, LobbyTab::Downloads, LobbyTab::Settings};

// The page at that place of the tab bar; a place before the first or after
// the last is the nearest end.
constexpr LobbyTab TabAt(int place) {
  constexpr int kLast = static_cast<int>(std::size(kLobbyTabs)) - 1;
  return kLobbyTabs[place < 0 ? 0 : place > kLast ? kLast : place];
}

}  // namespace palvestrine
