#pragma once
// The lobby protocol's vocabulary: received lines split into words, the
// battle announcement parser and the builders of every line the client sends.
// Builders return the line without its line end. An argument holding CR or LF
// would smuggle a second command onto the wire, so a builder given one returns
// the empty string (a line that is never sent).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lobby/session/battle_info.h"

namespace palvestrine {

struct Settings;

struct ProtocolLine {
  std::string raw;
  std::string command;
  std::vector<std::string> args;
  // The bytes the server sent after `raw` that the connection did not keep.
  size_t dropped = 0;
};

// Splits at runs of white space; leading white space is skipped and no word is
// ever empty. An all-blank line gives an empty command.
ProtocolLine ParseProtocolLine(const std::string& line);

// ADDOPENBATTLE / BATTLEOPENED: id type natType founder ip port maxPlayers
// passworded rank mapHash, then five TAB-separated texts (engine, version,
// map, title, game). Fields after the first one that does not read keep their
// initial values.
BattleInfo ParseBattleOpened(const ProtocolLine& line);

// True when the text holds a CR or LF.
bool HasLineBreak(std::string_view text);

std::string BuildLoginCommand(const Settings& settings);
std::string BuildRegisterCommand(const Settings& settings);
std::string BuildConfirmAgreementCommand(const std::string& code);
std::string BuildJoinCommand(const std::string& channel);
std::string BuildSayCommand(const std::string& channel, const std::string& text);
std::string BuildSayPrivateCommand(const std::string& user, const std::string& text);
std::string BuildSayBattleCommand(const std::string& text);
std::string BuildJoinBattleCommand(int battleId, const std::string& roomPassword, const std::string& scriptPassword);
std::string BuildLeaveBattleCommand();
// The colour is 0xRRGGBB (0 when negative) and goes out in the wire's byte order;
// `sync` is 1 when the battle's content is all local, 2 when not (0 unknown).
std::string BuildMyBattleStatusCommand(bool ready, bool spectator, int team, int ally, int side, int colour, int sync);
std::string BuildSetScriptTagsCommand(const std::string& key, const std::string& value);
std::string BuildOpenBattleCommand(const BattleInfo& battle);

}  // namespace palvestrine
