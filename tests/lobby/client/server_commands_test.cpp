// The catalogue of the server's command words against the dispatcher, both
// ways: every word the dispatcher runs a handler for has its row naming that
// handler's concern, every row naming a concern is dispatched to it, and every
// row that says its line is only logged changes nothing of the model.

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lobby/client/server_commands.h"
#include "lobby/session/chat_budget.h"
#include "lobby/session/chat_history.h"
#include "lobby/session/field_bounds.h"
#include "lobby/session/lobby_state.h"
#include "tests/lobby/client/client_steps.h"
#include "tests/support/server_command_flood.h"

using namespace palvestrine;
using namespace test;

namespace {

// The words a lobby server sends, kept here apart from the catalogue, so a
// row dropped from it is missed.
const std::vector<std::string> kServerWords = {"ACCEPTED",
                                               "ADDBOT",
                                               "ADDSTARTRECT",
                                               "ADDUSER",
                                               "AGREEMENT",
                                               "AGREEMENTEND",
                                               "BATTLECLOSED",
                                               "BATTLEOPENED",
                                               "BRIDGEDCLIENTFROM",
                                               "BROADCAST",
                                               "CHANGEEMAILACCEPTED",
                                               "CHANGEEMAILDENIED",
                                               "CHANGEEMAILREQUESTACCEPTED",
                                               "CHANGEEMAILREQUESTDENIED",
                                               "CHANNEL",
                                               "CHANNELMESSAGE",
                                               "CHANNELTOPIC",
                                               "CLIENTBATTLESTATUS",
                                               "CLIENTIPPORT",
                                               "CLIENTS",
                                               "CLIENTSFROM",
                                               "CLIENTSTATUS",
                                               "COMPFLAGS",
                                               "DENIED",
                                               "DISABLEUNITS",
                                               "ENABLEALLUNITS",
                                               "ENABLEUNITS",
                                               "ENDOFCHANNELS",
                                               "FAILED",
                                               "FORCEQUITBATTLE",
                                               "FRIEND",
                                               "FRIENDLIST",
                                               "FRIENDLISTBEGIN",
                                               "FRIENDLISTEND",
                                               "FRIENDREQUEST",
                                               "FRIENDREQUESTLIST",
                                               "FRIENDREQUESTLISTBEGIN",
                                               "FRIENDREQUESTLISTEND",
                                               "UNFRIEND",
                                               "IGNORE",
                                               "IGNORELIST",
                                               "IGNORELISTBEGIN",
                                               "IGNORELISTEND",
                                               "UNIGNORE",
                                               "HOSTPORT",
                                               "JOIN",
                                               "JOINBATTLE",
                                               "JOINBATTLEFAILED",
                                               "JOINBATTLEREQUEST",
                                               "JOINED",
                                               "JOINEDBATTLE",
                                               "JOINEDFROM",
                                               "JOINFAILED",
                                               "JSON",
                                               "KICKFROMBATTLE",
                                               "LEFT",
                                               "LEFTBATTLE",
                                               "LEFTFROM",
                                               "LOGININFOEND",
                                               "MOTD",
                                               "NAT",
                                               "OK",
                                               "OPENBATTLE",
                                               "OPENBATTLEFAILED",
                                               "PONG",
                                               "REGISTRATIONACCEPTED",
                                               "REGISTRATIONDENIED",
                                               "REMOVEBOT",
                                               "REMOVESCRIPTTAGS",
                                               "REMOVESTARTRECT",
                                               "REMOVEUSER",
                                               "REQUESTBATTLESTATUS",
                                               "RESENDVERIFICATIONACCEPTED",
                                               "RESENDVERIFICATIONDENIED",
                                               "RESETPASSWORDACCEPTED",
                                               "RESETPASSWORDDENIED",
                                               "RESETPASSWORDREQUESTACCEPTED",
                                               "RESETPASSWORDREQUESTDENIED",
                                               "RING",
                                               "SAID",
                                               "SAIDBATTLE",
                                               "SAIDBATTLEEX",
                                               "SAIDEX",
                                               "SAIDFROM",
                                               "SAIDPRIVATE",
                                               "SAIDPRIVATEEX",
                                               "SAYPRIVATE",
                                               "SAYPRIVATEEX",
                                               "SERVERMSG",
                                               "SERVERMSGBOX",
                                               "SETSCRIPTTAGS",
                                               "TASSERVER",
                                               "UDPSOURCEPORT",
                                               "UNBRIDGEDCLIENTFROM",
                                               "UPDATEBATTLEINFO",
                                               "UPDATEBOT",
                                               "PING",
                                               "FORCELEAVECHANNEL"};

// The constants a row may name as its bounds: a row naming one that is gone
// fails here, and renaming one fails to build.
const std::map<std::string, size_t>& NamedBounds() {
  // Built on the first call and kept for the rest of the run, so a caller may hold on to the
  // reference. The keys are bare names, without their class, because that is what the row check
  // cuts out of a row's text: "Announcements::kShown" gives "kShown". A row that names a new bound
  // needs an entry here too.
  static const std::map<std::string, size_t> bounds = {
      {"kMaxNameBytes", kMaxNameBytes},
      {"kMaxUserInfoBytes", kMaxUserInfoBytes},
      {"kMaxBattleTextBytes", kMaxBattleTextBytes},
      {"kMaxScriptTagKeyBytes", kMaxScriptTagKeyBytes},
      {"kMaxScriptTagValueBytes", kMaxScriptTagValueBytes},
      {"kMaxScriptTags", kMaxScriptTags},
      {"kMaxUsers", kMaxUsers},
      {"kMaxRoomMembers", kMaxRoomMembers},
      {"kMaxChannelMembers", kMaxChannelMembers},
      {"kMaxChannelMemberships", kMaxChannelMemberships},
      {"kMaxBattles", kMaxBattles},
      {"kMaxChannels", kMaxChannels},
      {"kMaxJoinedChannels", kMaxJoinedChannels},
      {"kMaxPrivateConversations", kMaxPrivateConversations},
      {"kUnansweredLines", kUnansweredLines},
      {"kShown", Announcements::kShown},
      {"kHistoryLines", kHistoryLines},
      {"kHistoryBytes", kHistoryBytes},
      {"kChatLineBytes", kChatLineBytes},
      {"kChatBytes", kChatBytes},
      {"kMaxAgreementLines", Account::kMaxAgreementLines},
      {"kMaxAgreementBytes", Account::kMaxAgreementBytes},
      {"kRememberedRooms", BattleRoom::kRememberedRooms},
  };
  return bounds;
}

// Walks the catalogue once, checking each row by itself, and then looks up the words of the
// separate list above. All the checks are EXPECTs, so a failing row does not keep the rows after
// it from being checked, and the trace tells which row a failure belongs to.
TEST(ServerCommands, EveryWordHasOneRowSayingWhatItDoes) {
  std::set<std::string> words;
  for (const ServerCommand& row : ServerCommands()) {
    SCOPED_TRACE(row.word);
    // The second part of insert's result is false when the word is already in the set, which is
    // how a duplicate row shows.
    EXPECT_TRUE(words.insert(row.word).second) << "a second row";
    // The addresses are compared, not the contents: the lookup has to return the catalogue's own
    // element, so a copy of the row, or another row with the same word, fails.
    EXPECT_EQ(FindServerCommand(row.word), &row);
    for (const char* text : {row.handling, row.tables, row.cost, row.shown}) EXPECT_STRNE(text, "");
    // Every bound a row names is one of the client's constants.
    const std::string tables = row.tables;
    // A match ends at the first character that is not a letter, so the constants need names of
    // letters only: "kMax2Users" would be looked up as "kMax". Both the expression and the text
    // are named variables because the iterators refer to them during the whole walk.
    const std::regex constant("k[A-Z][A-Za-z]+");
    // The default-built iterator stands for the end. A row whose text names no constant gives no
    // match and passes.
    for (auto it = std::sregex_iterator(tables.begin(), tables.end(), constant); it != std::sregex_iterator(); ++it)
      EXPECT_TRUE(NamedBounds().count(it->str())) << it->str();
    // Its form makes a line of its word, with no field left unfilled.
    for (FloodKind kind : kFloodKinds) {
      const std::string line = FloodLine(row, kind, 7);
      // A backward search that starts at position 0 can match nowhere else, so this is a prefix
      // test: 0 when the line starts with the word, npos otherwise.
      EXPECT_EQ(line.rfind(row.word, 0), 0u);
      // A '<' still in the line is taken for a field that was not filled in, so the text put into
      // fields must not contain one either.
      EXPECT_EQ(line.find('<'), std::string::npos) << line;
    }
  }
  // This goes one way: a listed word without a row is reported, while a row whose word is not in
  // the list passes.
  for (const std::string& word : kServerWords) EXPECT_NE(FindServerCommand(word), nullptr) << word;
  // The lookup minds case: SAID has a row, its lower-case spelling gives null.
  EXPECT_EQ(FindServerCommand("said"), nullptr);
}

// The first loop checks each dispatched word against its row and gathers the words in a map; the
// second goes through the rows and uses that map to find what the dispatcher lacks. The second
// loop therefore depends on the first having run to its end.
TEST(ServerCommands, TheDispatcherAndTheCatalogueAgreeBothWays) {
  std::map<std::string, ServerLineConcern> dispatched;
  for (const LobbyClient::DispatchedCommand& c : LobbyClient::DispatchedCommands()) {
    SCOPED_TRACE(std::string(c.word));
    // emplace keeps the entry already there, so after a double dispatch the map still holds the
    // first concern.
    EXPECT_TRUE(dispatched.emplace(std::string(c.word), c.concern).second) << "dispatched twice";
    const ServerCommand* row = FindServerCommand(c.word);
    // An ASSERT, since the next line reads through the pointer. It ends the whole test, so the
    // second loop does not run on a half-filled map.
    ASSERT_NE(row, nullptr) << "dispatched without a row";
    // Comparing the names instead of the enum values makes a mismatch readable in the test's
    // output.
    EXPECT_EQ(ConcernName(row->concern), ConcernName(c.concern));
  }
  for (const ServerCommand& row : ServerCommands()) {
    SCOPED_TRACE(row.word);
    const auto found = dispatched.find(row.word);
    // Logged is the concern of rows without a handler, so here being absent from the map is the
    // right result. This also catches a word dispatched with the concern Logged, which the first
    // loop accepts because both sides agree.
    if (row.concern == ServerLineConcern::Logged) {
      EXPECT_EQ(found, dispatched.end()) << "a row only logged has a handler";
    } else {
      // Stops the test before the end iterator would be dereferenced below.
      ASSERT_NE(found, dispatched.end()) << "a row with a handler is not dispatched";
      EXPECT_EQ(ConcernName(found->second), ConcernName(row.concern));
    }
  }
}

// Adds nothing to the base fixture but a suite name of its own. Each test gets a new fixture
// object, so the two below do not share a client.
class OnlyLoggedLines : public LobbyClientTest {};

TEST_F(OnlyLoggedLines, ChangeNothingOfTheModelSendNothingAndShowNothing) {
  client.lobbyState.connected = true;
  for (const std::string& line : FloodScene()) client.HandleServerLine(line);
  // Drops the notices the scene itself raised; left in the queue, they would fail the first check
  // for no notices.
  client.TakeNotices();
  // Taken once, before the loop. A row that changes the model for good therefore makes the
  // comparisons after it fail as well, so the first failure is the one to read.
  const std::string before = ModelPrint(client);
  // Makes sure the scene really put the client into a room with two members. Without it, lines
  // about a room could pass merely because there was nothing to change.
  ASSERT_NE(before.find("room 1 members 2"), std::string::npos) << before;
  size_t rows = 0;
  for (const ServerCommand& row : ServerCommands()) {
    if (row.concern != ServerLineConcern::Logged) continue;
    ++rows;
    for (FloodKind kind : kFloodKinds) {
      SCOPED_TRACE(std::string(row.word) + " " + FloodKindName(kind));
      // Three lines with the serials 0, 1 and 2, so a kind that varies its lines by serial gets
      // more than one variant in.
      for (size_t i = 0; i < 3; ++i) client.HandleServerLine(FloodLine(row, kind, i));
      EXPECT_EQ(ModelPrint(client), before);
      // Taking the notices also empties the queue, so each kind answers only for its own three
      // lines.
      EXPECT_TRUE(client.TakeNotices().empty());
    }
  }
  // Keeps the test from passing with few or no rows checked. At least 41 rows must be only logged,
  // so giving handlers to such rows can bring the count down to where this bound has to change.
  EXPECT_GT(rows, 40u);
}

// The rows with a handler do change the model with some line of theirs: the
// check above would see a change.
TEST_F(OnlyLoggedLines, AHandledLineChangesWhatThePrintShows) {
  client.lobbyState.connected = true;
  for (const std::string& line : FloodScene()) client.HandleServerLine(line);
  // The order matters: the lines run on one client, and the first adds the user x whom the second
  // and third name.
  const std::vector<std::string> handled = {"ADDUSER x DE 0 1", "SAID main x hi", "JOINEDBATTLE 1 x",
                                            "ADDSTARTRECT 0 1 1 50 50", "CLIENTBATTLESTATUS bob 1024 255"};
  for (const std::string& line : handled) {
    SCOPED_TRACE(line);
    // Taken anew for each line, unlike in the test above: against a single early print, the change
    // made by the first line would let the later ones pass without any effect of their own.
    const std::string before = ModelPrint(client);
    client.HandleServerLine(line);
    EXPECT_NE(ModelPrint(client), before);
  }
}

}  // namespace
