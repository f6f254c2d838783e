// The one place where a line from the lobby server changes the client: its
// command picks a handler, which runs when the line has enough words.

#include <exception>
#include <string_view>
#include <unordered_map>

#include "app/lobby_window/palvestrine_window.h"

using namespace palvestrine;

const std::vector<PalvestrineWindow::Command>& PalvestrineWindow::CommandTable() {
  // Commands compare exactly (case matters); the number is the least count
  // of words after the command.
  static const std::vector<Command> table = {
      {"DENIED", 0, &PalvestrineWindow::HandleDenied},
      {"ACCEPTED", 0, &PalvestrineWindow::HandleAccepted},
      {"AGREEMENT", 0, &PalvestrineWindow::HandleAgreement},
      {"AGREEMENTEND", 0, &PalvestrineWindow::HandleAgreementEnd},
      {"REGISTRATIONDENIED", 0, &PalvestrineWindow::HandleRegistrationDenied},
      {"REGISTRATIONACCEPTED", 0, &PalvestrineWindow::HandleRegistrationAccepted},
      {"ADDUSER", 1, &PalvestrineWindow::HandleAddUser},
      {"USERINFO", 4, &PalvestrineWindow::HandleUserInfo},
      {"FAILED", 0, &PalvestrineWindow::HandleFailed},
      {"REMOVEUSER", 1, &PalvestrineWindow::HandleRemoveUser},
      {"CLIENTSTATUS", 2, &PalvestrineWindow::HandleClientStatus},
      {"JOIN", 1, &PalvestrineWindow::HandleJoin},
      {"CHANNEL", 1, &PalvestrineWindow::HandleJoin},
      {"CHANNELS", 0, &PalvestrineWindow::HandleChannels},
      {"CLIENTS", 2, &PalvestrineWindow::HandleClients},
      {"JOINED", 2, &PalvestrineWindow::HandleJoined},
      {"LEFT", 2, &PalvestrineWindow::HandleLeft},
      {"SAID", 3, &PalvestrineWindow::HandleSaid},
      {"SAIDEX", 3, &PalvestrineWindow::HandleSaidEx},
      {"SAIDPRIVATE", 2, &PalvestrineWindow::HandleSaidPrivate},
      {"SAIDPRIVATEEX", 2, &PalvestrineWindow::HandleSaidPrivateEx},
      {"RING", 1, &PalvestrineWindow::HandleRing},
      {"ADDOPENBATTLE", 0, &PalvestrineWindow::HandleBattleOpened},
      {"BATTLEOPENED", 0, &PalvestrineWindow::HandleBattleOpened},
      {"REMOVEOPENBATTLE", 1, &PalvestrineWindow::HandleBattleClosed},
      {"BATTLECLOSED", 1, &PalvestrineWindow::HandleBattleClosed},
      {"UPDATEBATTLEINFO", 5, &PalvestrineWindow::HandleUpdateBattleInfo},
      {"JOINEDBATTLE", 2, &PalvestrineWindow::HandleJoinedBattle},
      {"ADDSTARTRECT", 5, &PalvestrineWindow::HandleAddStartRect},
      {"REMOVESTARTRECT", 1, &PalvestrineWindow::HandleRemoveStartRect},
      {"LEFTBATTLE", 2, &PalvestrineWindow::HandleLeftBattle},
      {"CLIENTBATTLESTATUS", 2, &PalvestrineWindow::HandleClientBattleStatus},
      {"FORCETEAMNO", 1, &PalvestrineWindow::HandleForceTeamNo},
      {"FORCEALLYNO", 1, &PalvestrineWindow::HandleForceAllyNo},
      {"JOINBATTLE", 1, &PalvestrineWindow::HandleJoinBattle},
      {"JOINBATTLEFAILED", 0, &PalvestrineWindow::HandleJoinBattleFailed},
      {"TASSERVER", 0, &PalvestrineWindow::HandleTasServer},
      {"REQUESTBATTLESTATUS", 0, &PalvestrineWindow::HandleRequestBattleStatus},
      {"SETSCRIPTTAGS", 0, &PalvestrineWindow::HandleSetScriptTags},
      {"SAIDBATTLE", 2, &PalvestrineWindow::HandleSaidBattle},
      {"SAIDBATTLEEX", 2, &PalvestrineWindow::HandleSaidBattleEx},
  };
  return table;
}

void PalvestrineWindow::HandleServerLine(const std::string& line) {
  // Every command appears once in the table, so a lookup by name picks the
  // same entry as walking it in order.
  static const std::unordered_map<std::string_view, const Command*> byName = [] {
    std::unordered_map<std::string_view, const Command*> map;
    for (const Command& command : CommandTable()) map.emplace(command.name, &command);
    return map;
  }();

  const ProtocolLine parsed = ParseProtocolLine(line);
  if (parsed.command != "CLIENTS") clientsListChannel_.clear();
  const auto found = byName.find(parsed.command);
  if (found == byName.end() || parsed.args.size() < found->second->minWords) return;
  try {
    (this->*(found->second->handler))(parsed);
  } catch (const std::exception& e) {
    // One line that a handler cannot take must not stop the lines after it.
    AppendLog("server line " + parsed.command + " not handled: " + e.what(), false);
  }
}
