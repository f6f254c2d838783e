#pragma once
// What the room takes from the client that holds it, handed over once when
// the client is made. The battle list, the pages, the autohost talk and the
// side lists stay the client's; the room reaches them only through these.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lobby/client/lobby_tab.h"
#include "lobby/session/lobby_state.h"
#include "lobby/session/settings.h"

namespace palvestrine {

struct RoomLinks {
  // The session: the users' ranks and the room's member rows (which the view
  // reads from it).
  LobbyState* session = nullptr;
  // The stored choices (last room, its script password, ready, spectator).
  Settings* settings = nullptr;
  std::function<bool()> storeSettings;
  std::function<void(const std::string&)> send;
  std::function<void(const std::string&)> log;
  std::function<void(int level, const std::string& title, const std::string& text)> notify;
  // A system line in the room's chat.
  std::function<void(const ChatMessage&)> roomChat;
  std::function<void(LobbyTab)> showPage;
  std::function<LobbyTab()> shownPage;
  // The Room page of a room just entered, its message field focused.
  std::function<void()> enterRoomPage;
  std::function<std::string()> ownName;
  std::function<bool(const std::string&)> isSelf;
  // True when logged in; otherwise "<action> blocked" is logged.
  std::function<bool(const std::string& action)> requireLoggedIn;
  // The listed battle of that id or null; its row after it changed; its
  // script tags changed; its players counted again.
  std::function<BattleInfo*(int)> listedBattle;
  std::function<void(int)> battleChanged;
  std::function<void(int, const std::vector<std::pair<std::string, std::string>>&)> tagsChanged;
  std::function<void(int)> recountBattle;
  // The autohost talk of the room is over; the autobalance a tag reported;
  // a skill a tag reported.
  std::function<void()> resetAutohost;
  std::function<void(bool)> setAutobalance;
  std::function<void(const std::string& user, double skill)> applySkill;
  // The game of the current battle ("" none) and the side names of a game
  // (never empty).
  std::function<std::string()> currentGame;
  std::function<std::vector<std::string>(const std::string& game)> sidesOfGame;
};

}  // namespace palvestrine
