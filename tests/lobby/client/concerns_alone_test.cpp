// Concerns wired alone: each is handed recording services, its own session
// state and only the concerns below it; what it tells the client comes out
// of its callbacks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lobby/client/autohost/autohost_talk.h"
#include "lobby/client/battles/battle_listing.h"
#include "lobby/client/chat/chat.h"
#include "lobby/client/content/local_content.h"
#include "lobby/client/room/battle_room.h"
#include "lobby/session/protocol.h"
#include "tests/lobby/client/recording_services.h"

namespace palvestrine {
namespace {

BattleInfo Battle(int id, const std::string& founder) {
  BattleInfo battle;
  battle.id = id;
  battle.founder = founder;
  battle.title = founder + "'s room";
  return battle;
}

// The state a concern works on, and the concerns below the room, each with
// the recording services.
struct Below {
  Below() {
    services.ownName = "bob";
    session.connected = true;
    session.loggedIn = true;
  }
  test::RecordingServices services;
  LobbyState session;
  BattleListModel model;
  Settings settings;
  LocalContent content{{.services = &services, .settings = &settings, .tookOver = {}, .scanEnded = {}}};
  // What the autohost said goes nowhere here.
  AutohostTalk talk{{.services = &services,
                     .editRefused = [] {},
                     .teamsBalanced = [] {},
                     .optionLine = [](const std::string&) {},
                     .startBoxLine = [](const std::string&) {},
                     .spectatorAuthorized = [] {},
                     .gameStarted = [](bool, const std::string&) {},
                     .reconnectLaunch = [] {}}};
};

// The battle list model's copy of the battle of that id.
const BattleInfo* Row(const BattleListModel& model, int id) {
  for (const BattleInfo& battle : model.battles)
    if (battle.id == id) return &battle;
  return nullptr;
}

// A room wired alone below the listing, and what it hands the client.
struct RoomAlone : Below {
  std::vector<std::string> notices;
  BattleRoom room{{.services = &services,
                   .session = &session,
                   .model = &model,
                   .settings = &settings,
                   .autohost = &talk,
                   .content = &content,
                   .chatNotice = [this](const ChatMessage& notice) { notices.push_back(notice.text); }}};
};

TEST(ConcernAlone, TheChatSendsRoomLinesOnlyInARoomAndTellsTheClientOfThem) {
  RoomAlone alone;
  alone.session.UpsertBattle(Battle(7, "host"));
  BattleRoom& room = alone.room;
  std::vector<std::string> ownRoomLines;
  Chat chat({.services = &alone.services,
             .session = &alone.session,
             .room = &room,
             .autohost = &alone.talk,
             .ownRoomLine = [&](const std::string& line) { ownRoomLines.push_back(line); }});

  EXPECT_FALSE(chat.SendLine("!start", true));
  EXPECT_TRUE(alone.services.sent.empty());
  EXPECT_TRUE(ownRoomLines.empty());

  room.Enter(7);
  EXPECT_TRUE(chat.SendLine("!start", true));
  EXPECT_TRUE(chat.SendLine("hello", false));
  EXPECT_EQ(alone.services.sent, (std::vector<std::string>{"SAYBATTLE !start", "JOIN main"}));
  EXPECT_EQ(ownRoomLines, std::vector<std::string>{"!start"}) << "only the room's line";

  // The talk below the chat hears the room's host, whom the room names, and
  // no one else.
  chat.HandleSaidBattle(ParseProtocolLine("SAIDBATTLE alice autobalance enabled"));
  EXPECT_FALSE(alone.talk.AutobalanceOn());
  chat.HandleSaidBattle(ParseProtocolLine("SAIDBATTLE host autobalance enabled"));
  EXPECT_TRUE(alone.talk.AutobalanceOn());
  ASSERT_FALSE(chat.Messages().empty());
  EXPECT_EQ(chat.Messages().back().channel, "battle");
}

TEST(ConcernAlone, TheRoomCountsItsBattleIntoTheListAndHandsItsNoticesToTheClient) {
  RoomAlone alone;
  alone.session.UpsertBattle(Battle(7, "host"));
  alone.model.Assign(alone.session.battles);
  BattleRoom& room = alone.room;
  // The server puts the player on the Battles page into the room: the page
  // stays, a notification says where the player is.
  alone.services.shown = LobbyTab::Battles;
  room.HandleJoinBattle(ParseProtocolLine("JOINBATTLE 7"));
  EXPECT_EQ(room.JoinedBattleId(), 7);
  EXPECT_EQ(alone.services.shown, LobbyTab::Battles);
  ASSERT_FALSE(alone.services.notices.empty());
  EXPECT_EQ(alone.services.notices.back().title, "In a room");
  EXPECT_EQ(room.CurrentBattle(), alone.session.FindBattle(7));

  room.HandleJoinedBattle(ParseProtocolLine("JOINEDBATTLE 7 alice"));
  ASSERT_NE(Row(alone.model, 7), nullptr);
  EXPECT_EQ(alone.session.FindBattle(7)->playerCount, 2) << "the user and alice";
  EXPECT_EQ(Row(alone.model, 7)->playerCount, 2) << "the list's row follows";

  room.HandleLeftBattle(ParseProtocolLine("LEFTBATTLE 7 alice"));
  EXPECT_EQ(Row(alone.model, 7)->playerCount, 1);
  EXPECT_EQ(alone.notices, std::vector<std::string>{"alice left the room"});

  // A command that needs the login asks the services, which say no here.
  alone.services.loggedIn = false;
  alone.services.sent.clear();
  room.ChooseSide(1);
  EXPECT_TRUE(alone.services.sent.empty());
  EXPECT_EQ(alone.services.logged.back(), "faction edit blocked: not logged in");
}

TEST(ConcernAlone, TheListingMovesTheRoomAlongWhenItsHostReopensIt) {
  RoomAlone alone;
  BattleListing listing({.services = &alone.services,
                         .session = &alone.session,
                         .model = &alone.model,
                         .room = &alone.room,
                         .content = &alone.content});
  listing.ListBattle(Battle(7, "host"));
  ASSERT_NE(Row(alone.model, 7), nullptr);
  EXPECT_EQ(Row(alone.model, 7)->playerCount, 1) << "its founder is in it";

  alone.room.Enter(7);
  alone.services.shown = LobbyTab::Room;
  ASSERT_EQ(alone.room.Identity().founder, "host");
  const uint64_t chat = alone.room.ChatRoomSerial();
  listing.ListBattle(Battle(8, "host"));
  EXPECT_EQ(listing.ListedBattle(7), nullptr);
  EXPECT_EQ(alone.room.JoinedBattleId(), 8);
  EXPECT_EQ(alone.room.ChatRoomSerial(), chat) << "its chat goes on";
  EXPECT_EQ(alone.room.Identity().founder, "host");
  EXPECT_EQ(alone.services.shown, LobbyTab::Room);
  EXPECT_EQ(alone.notices, std::vector<std::string>{"battle rehosted by host"});
  EXPECT_EQ(listing.CurrentBattle(), listing.ListedBattle(8));
}

}  // namespace
}  // namespace palvestrine
