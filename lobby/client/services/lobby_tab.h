#pragma once
// The lobby's pages.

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

}  // namespace palvestrine
