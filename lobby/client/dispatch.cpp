// The one place where a line from the lobby server changes the client: its
// command picks a handler, which runs when the line has enough words.

#include <exception>
#include <string_view>
#include <unordered_map>

#include "lobby/client/lobby_client.h"
#include "lobby/session/field_bounds.h"
#include "lobby/session/server_line.h"

using namespace palvestrine;

namespace {

// A command handled by one of the client's concerns.
template <typename Target>
struct CommandOf {
  const char* name;
  size_t minWords;
  void (Target::*handler)(const ProtocolLine&);
};

// The room's lines go to the room.
const std::vector<CommandOf<BattleRoom>>& RoomCommandTable() {
  static const std::vector<CommandOf<BattleRoom>> table = {
      {"JOINEDBATTLE", 2, &BattleRoom::HandleJoinedBattle},
      {"ADDSTARTRECT", 5, &BattleRoom::HandleAddStartRect},
      {"REMOVESTARTRECT", 1, &BattleRoom::HandleRemoveStartRect},
      {"LEFTBATTLE", 2, &BattleRoom::HandleLeftBattle},
      {"CLIENTBATTLESTATUS", 2, &BattleRoom::HandleClientBattleStatus},
      {"FORCETEAMNO", 1, &BattleRoom::HandleForceTeamNo},
      {"FORCEALLYNO", 1, &BattleRoom::HandleForceAllyNo},
      {"JOINBATTLE", 1, &BattleRoom::HandleJoinBattle},
      {"JOINBATTLEFAILED", LeastWordsOfTextCommand("JOINBATTLEFAILED"), &BattleRoom::HandleJoinBattleFailed},
      {"FORCEQUITBATTLE", 0, &BattleRoom::HandleForceQuitBattle},
      {"OPENBATTLEFAILED", LeastWordsOfTextCommand("OPENBATTLEFAILED"), &BattleRoom::HandleOpenBattleFailed},
      {"OPENBATTLE", 1, &BattleRoom::HandleOpenBattle},
      {"REQUESTBATTLESTATUS", 0, &BattleRoom::HandleRequestBattleStatus},
      {"SETSCRIPTTAGS", 0, &BattleRoom::HandleSetScriptTags},
  };
  return table;
}

// The account's lines go to the account.
const std::vector<CommandOf<Account>>& AccountCommandTable() {
  static const std::vector<CommandOf<Account>> table = {
      {"DENIED", LeastWordsOfTextCommand("DENIED"), &Account::HandleDenied},
      {"ACCEPTED", 0, &Account::HandleAccepted},
      {"AGREEMENT", 0, &Account::HandleAgreement},
      {"AGREEMENTEND", 0, &Account::HandleAgreementEnd},
      {"REGISTRATIONDENIED", LeastWordsOfTextCommand("REGISTRATIONDENIED"), &Account::HandleRegistrationDenied},
      {"REGISTRATIONACCEPTED", 0, &Account::HandleRegistrationAccepted},
      {"FAILED", LeastWordsOfTextCommand("FAILED"), &Account::HandleFailed},
      {"SERVERMSG", LeastWordsOfTextCommand("SERVERMSG"), &Account::HandleServerMessage},
      {"SERVERMSGBOX", LeastWordsOfTextCommand("SERVERMSGBOX"), &Account::HandleServerMessageBox},
      {"BROADCAST", LeastWordsOfTextCommand("BROADCAST"), &Account::HandleBroadcast},
      {"TASSERVER", 0, &Account::HandleTasServer},
  };
  return table;
}

// The channels' and the chat lines go to the chat.
const std::vector<CommandOf<Chat>>& ChatCommandTable() {
  static const std::vector<CommandOf<Chat>> table = {
      {"JOIN", 1, &Chat::HandleJoin},
      {"CHANNEL", 1, &Chat::HandleChannel},
      {"JOINFAILED", LeastWordsOfTextCommand("JOINFAILED"), &Chat::HandleJoinFailed},
      {"CHANNELS", 0, &Chat::HandleChannels},
      {"CLIENTS", 2, &Chat::HandleClients},
      {"JOINED", 2, &Chat::HandleJoined},
      {"LEFT", 2, &Chat::HandleLeft},
      {"SAID", LeastWordsOfTextCommand("SAID"), &Chat::HandleSaid},
      {"SAIDEX", LeastWordsOfTextCommand("SAIDEX"), &Chat::HandleSaidEx},
      {"SAIDPRIVATE", LeastWordsOfTextCommand("SAIDPRIVATE"), &Chat::HandleSaidPrivate},
      {"SAIDPRIVATEEX", LeastWordsOfTextCommand("SAIDPRIVATEEX"), &Chat::HandleSaidPrivateEx},
      {"SAYPRIVATE", LeastWordsOfTextCommand("SAYPRIVATE"), &Chat::HandleSayPrivate},
      {"RING", 1, &Chat::HandleRing},
      {"SAIDBATTLE", LeastWordsOfTextCommand("SAIDBATTLE"), &Chat::HandleSaidBattle},
      {"SAIDBATTLEEX", LeastWordsOfTextCommand("SAIDBATTLEEX"), &Chat::HandleSaidBattleEx},
      {"CHANNELMESSAGE", LeastWordsOfTextCommand("CHANNELMESSAGE"), &Chat::HandleChannelMessage},
      {"FORCELEAVECHANNEL", LeastWordsOfTextCommand("FORCELEAVECHANNEL"), &Chat::HandleForceLeaveChannel},
  };
  return table;
}

// The battle closes and updates go to the listing (the client takes the
// announcements).
const std::vector<CommandOf<BattleListing>>& ListingCommandTable() {
  static const std::vector<CommandOf<BattleListing>> table = {
      {"REMOVEOPENBATTLE", 1, &BattleListing::HandleBattleClosed},
      {"BATTLECLOSED", 1, &BattleListing::HandleBattleClosed},
      {"UPDATEBATTLEINFO", 5, &BattleListing::HandleUpdateBattleInfo},
  };
  return table;
}

// The end of the login's information decides the lost room.
const std::vector<CommandOf<RoomRejoin>>& RejoinCommandTable() {
  static const std::vector<CommandOf<RoomRejoin>> table = {
      {"LOGININFOEND", 0, &RoomRejoin::HandleLoginInfoEnd},
  };
  return table;
}

// The entries of a command table by their names.
template <typename Entry>
std::unordered_map<std::string_view, const Entry*> IndexByName(const std::vector<Entry>& table) {
  std::unordered_map<std::string_view, const Entry*> map;
  for (const Entry& entry : table) map.emplace(entry.name, &entry);
  return map;
}

// Runs the handler of the line's command from one table on `target` when
// the line has enough words; false when the table has no such command.
template <typename Target, typename Entry>
bool RunFrom(const std::unordered_map<std::string_view, const Entry*>& byName, Target& target,
             const ProtocolLine& line) {
  const auto found = byName.find(line.command);
  if (found == byName.end()) return false;
  if (line.args.size() >= found->second->minWords) (target.*(found->second->handler))(line);
  return true;
}

}  // namespace

const std::vector<LobbyClient::Command>& LobbyClient::CommandTable() {
  // Commands compare exactly (case matters); the number is the least count
  // of words after the command.
  static const std::vector<Command> table = {
      {"ADDOPENBATTLE", 0, &LobbyClient::HandleBattleOpened},
      {"BATTLEOPENED", 0, &LobbyClient::HandleBattleOpened},
      {"ADDUSER", 1, &LobbyClient::HandleAddUser},
      {"USERINFO", 4, &LobbyClient::HandleUserInfo},
      {"REMOVEUSER", 1, &LobbyClient::HandleRemoveUser},
      {"CLIENTSTATUS", 2, &LobbyClient::HandleClientStatus},
  };
  return table;
}

namespace {

template <typename Entry>
void AddDispatched(std::vector<LobbyClient::DispatchedCommand>& words, const std::vector<Entry>& table,
                   ServerLineConcern concern) {
  for (const Entry& entry : table) words.push_back({entry.name, concern});
}

}  // namespace

std::vector<LobbyClient::DispatchedCommand> LobbyClient::DispatchedCommands() {
  std::vector<DispatchedCommand> words;
  AddDispatched(words, CommandTable(), ServerLineConcern::Client);
  AddDispatched(words, ListingCommandTable(), ServerLineConcern::Listing);
  AddDispatched(words, RoomCommandTable(), ServerLineConcern::Room);
  AddDispatched(words, AccountCommandTable(), ServerLineConcern::Account);
  AddDispatched(words, ChatCommandTable(), ServerLineConcern::Chat);
  AddDispatched(words, RejoinCommandTable(), ServerLineConcern::Rejoin);
  return words;
}

void LobbyClient::HandleBattleOpened(const ProtocolLine& line) {
  BattleInfo battle = ParseBattleOpened(line);
  // Without an id the battle could never be joined, updated or closed, and
  // -1 means "no room" everywhere.
  if (battle.id < 0) return room.IgnoreBattleLine(line);
  if (!listing.Admit(battle)) return;
  // The room a lost connection left is looked for before the battle is
  // listed (listing it may replace the room's record), and joined after.
  const RoomRejoin::Sighting sighting = rejoin.Sight(battle);
  listing.ListBattle(std::move(battle));
  rejoin.Act(sighting);
}

void LobbyClient::RefuseOverlongLine(const ProtocolLine& line, size_t wordBytes) {
  // Only commands of the bounds' table come here: the set stays small.
  if (!overlongCommandsLogged_.insert(line.command).second) return;
  AppendLog("a " + line.command + " line names something by a word of " + std::to_string(wordBytes) +
                " bytes (at most " + std::to_string(kMaxNameBytes) + " are read); such lines are not read",
            false);
}

void LobbyClient::HandleServerLine(const std::string& line, size_t dropped) {
  // Every command appears once in the table, so a lookup by name picks the
  // same entry as walking it in order.
  static const auto byName = IndexByName(CommandTable());
  static const auto roomByName = IndexByName(RoomCommandTable());
  static const auto accountByName = IndexByName(AccountCommandTable());
  static const auto rejoinByName = IndexByName(RejoinCommandTable());
  static const auto chatByName = IndexByName(ChatCommandTable());
  static const auto listingByName = IndexByName(ListingCommandTable());

  ProtocolLine parsed = ParseProtocolLine(line);
  parsed.dropped = dropped;
  chat.SeeServerCommand(parsed.command);
  if (const std::string* word = OverlongNameWord(parsed)) return RefuseOverlongLine(parsed, word->size());
  inLoginBurst_ = parsed.command == "ACCEPTED";
  try {
    if (!RunFrom(byName, *this, parsed) && !RunFrom(listingByName, listing, parsed) &&
        !RunFrom(roomByName, room, parsed) && !RunFrom(accountByName, account, parsed) &&
        !RunFrom(chatByName, chat, parsed)) {
      RunFrom(rejoinByName, rejoin, parsed);
    }
  } catch (const std::exception& e) {
    // One line that a handler cannot take must not stop the lines after it.
    AppendLog("server line " + parsed.command + " not handled: " + e.what(), false);
  }
  inLoginBurst_ = false;
}
