#pragma once
// The lobby client in a battle room, without a window: local content ready,
// the lines that open battles and put the user into one, and the notices
// taken as the window takes them (the page, the notifications, the popup).

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lobby/client/lobby_client.h"
#include "lobby/session/password_digest.h"
#include "tests/support/lobby_home.h"
#include "tests/support/room_lines.h"

namespace test {

using namespace palvestrine;

class ClientRoomTest : public ::testing::Test {
 protected:
  ClientRoomTest() {
    client.SetClock([this] { return now; });
    client.settings.username = "bob";
    SetPassword(client.settings, "hunter2");
    client.localContent.TakeOver(ReadyContent());
    // The tests start after that scan: its log line and notices are taken.
    client.lobbyState.protocolLog = {};
    client.TakeNotices();
    client.SetLogPrinter([this](const std::string& text) { printed.push_back(text); });
  }

  // Another client of a table case takes this one's clock, page and settings.
  void LikeFixtureClient(LobbyClient& c) {
    c.SetClock([this] { return now; });
    c.SetShownPage(page);
    c.settings = client.settings;
  }
  // Each server line, then its notices applied.
  void Feed(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      client.HandleServerLine(line);
      Apply();
    }
  }
  // The notices since the last call, as the window takes them.
  void Apply() {
    for (const ClientNotice& n : client.TakeNotices()) {
      switch (n.kind) {
        case ClientNotice::Kind::PageSwitch:
          page = n.page;
          client.SetShownPage(page);
          chatFocused = n.focusChat;
          break;
        case ClientNotice::Kind::Notification: notes.push_back(n); break;
        case ClientNotice::Kind::Popup:
          popupOpen = true;
          popupTitle = n.title;
          popupText = n.text;
          popupFollowsSync = n.followsSync;
          break;
        default: break;
      }
    }
  }
  // The notifications so far.
  const std::vector<ClientNotice>& Notes() {
    Apply();
    return notes;
  }
  // The page shown, once the notices so far are applied.
  LobbyTab Page() {
    Apply();
    return page;
  }
  // The player turns to that page.
  void SwitchPage(LobbyTab to) {
    Apply();
    page = to;
    client.SetShownPage(page);
  }
  // Connected, and the server greeted the client.
  void Greet() {
    client.lobbyState.connected = true;
    Feed({"TASSERVER 0.38 * 8201 0"});
  }
  // Connected, greeted and logged in as `name`; the lines sent so far are dropped.
  void LogIn(const std::string& name = "bob") {
    Greet();
    Feed({"ACCEPTED " + name});
    sentBefore = Sent().size();
  }
  // Logged in as Bob with the autohost "Host" and the player "alice" online
  // and battle 12 of Host listed; the lines sent so far are dropped.
  void ListRoom() {
    LogIn("Bob");
    Feed(ListRoomLines());
    sentBefore = Sent().size();
  }
  // ListRoom, then Bob asks for battle 12 and the server takes him in, where
  // Host and alice are already.
  void EnterRoom() {
    ListRoom();
    client.choices.JoinById(12);
    Apply();
    Feed(EnterRoomLines());
    sentBefore = Sent().size();
  }
  std::vector<std::string> Sent() const { return client.connection.QueuedLines(); }
  // The current battle's map waits for the map mirror index: its refresh
  // goes to a loopback port nothing listens on, and no event is pumped.
  void LeaveBattleMapWaiting() {
    client.settings.map_mirror_url = test::kNoMapMirror;
    client.contentDownloads.DownloadBattleMap();
    ASSERT_TRUE(client.contentDownloads.Progress().mapDownloadPending);
    ASSERT_FALSE(client.contentDownloads.Progress().pendingMapName.empty());
  }
  // Lines queued since LogIn (or the room's entry).
  std::vector<std::string> SentSinceLogin() const {
    const std::vector<std::string> all = Sent();
    return {all.begin() + static_cast<long>(std::min(sentBefore, all.size())), all.end()};
  }
  std::vector<std::string> Logged() const {
    std::vector<std::string> texts;
    for (const auto& m : client.lobbyState.protocolLog) texts.emplace_back(m.text);
    return texts;
  }
  bool LoggedLine(const std::string& text) const {
    for (const auto& m : client.lobbyState.protocolLog)
      if (m.text == text) return true;
    return false;
  }
  const BattleMember* Member(const std::string& name) const {
    for (const auto& m : client.lobbyState.battleMembers)
      if (m.name == name) return &m;
    return nullptr;
  }
  std::vector<std::string> MemberNames() const {
    std::vector<std::string> names;
    for (const auto& m : client.lobbyState.battleMembers) names.push_back(m.name);
    std::sort(names.begin(), names.end());
    return names;
  }
  BattleInfo* Battle(int id) { return client.listing.ListedBattle(id); }
  // The listed battles in their order of arrival (the list itself keeps
  // none: a closed battle's place is taken by the last one).
  std::vector<const BattleInfo*> ListedInArrival() const {
    std::vector<const BattleInfo*> listed;
    for (const auto& b : client.lobbyState.battles) listed.push_back(&b);
    std::sort(listed.begin(), listed.end(), [](const auto* a, const auto* b) { return a->arrival < b->arrival; });
    return listed;
  }
  std::vector<int> ListedIds() const {
    std::vector<int> ids;
    for (const auto* b : ListedInArrival()) ids.push_back(b->id);
    return ids;
  }
  int MappedBattle(const std::string& user) const { return client.room.BattleByUser().BattleOf(user); }
  static std::string LoginLine(const std::string& name, const std::string& password) {
    return "LOGIN " + name + " " + PasswordDigest(password) + " 0 * Marvolund 0.1\t0\tu sp";
  }

  LobbyHome home;
  double now = 100.0;
  LobbyTab page = LobbyTab::Login;
  // The last page switch gave the room's message field the keys.
  bool chatFocused = false;
  size_t sentBefore = 0;
  std::vector<ClientNotice> notes;
  // What went to the log printer.
  std::vector<std::string> printed;
  bool popupOpen = false;
  std::string popupTitle;
  std::string popupText;
  // The last popup asked to follow the battle sync.
  bool popupFollowsSync = false;
  LobbyClient client;
};

}  // namespace test
