#include "lobby/session/field_bounds.h"

#include <unordered_map>

#include "framework/core/utf8_text.h"

namespace palvestrine {

namespace {

// The words of a line that name something: from `first`, `count` of them.
struct NameWords {
  size_t first;
  size_t count;
};
constexpr size_t kAll = static_cast<size_t>(-1);

const NameWords* FindNameWords(const std::string& command) {
  static const std::unordered_map<std::string_view, NameWords> table = {
      {"ADDUSER", {0, 1}},
      {"REMOVEUSER", {0, 1}},
      {"CLIENTSTATUS", {0, 1}},
      {"USERINFO", {0, 1}},
      {"ACCEPTED", {0, 1}},
      {"JOIN", {0, 1}},
      {"CHANNEL", {0, 1}},
      {"JOINFAILED", {0, 1}},
      {"CHANNELS", {0, kAll}},
      {"CLIENTS", {0, kAll}},
      {"JOINED", {0, 2}},
      {"LEFT", {0, 2}},
      {"SAID", {0, 2}},
      {"SAIDEX", {0, 2}},
      {"SAIDPRIVATE", {0, 1}},
      {"SAIDPRIVATEEX", {0, 1}},
      {"SAYPRIVATE", {0, 1}},
      {"SAIDBATTLE", {0, 1}},
      {"SAIDBATTLEEX", {0, 1}},
      {"RING", {0, 1}},
      {"CHANNELMESSAGE", {0, 1}},
      {"FORCELEAVECHANNEL", {0, 2}},
      // id type nat founder ip port maxPlayers passworded rank mapHash.
      {"BATTLEOPENED", {0, 10}},
      {"ADDOPENBATTLE", {0, 10}},
      {"UPDATEBATTLEINFO", {0, 4}},
      {"BATTLECLOSED", {0, 1}},
      {"REMOVEOPENBATTLE", {0, 1}},
      {"JOINBATTLE", {0, 2}},
      // id user scriptPassword: the password is kept, written to the start
      // script and sent back at a rejoin; a cut one would not be the room's.
      {"JOINEDBATTLE", {0, 3}},
      {"LEFTBATTLE", {0, 2}},
      {"CLIENTBATTLESTATUS", {0, kAll}},
      {"FORCETEAMNO", {0, kAll}},
      {"FORCEALLYNO", {0, kAll}},
      {"ADDSTARTRECT", {0, kAll}},
      {"REMOVESTARTRECT", {0, kAll}},
  };
  const auto found = table.find(command);
  return found == table.end() ? nullptr : &found->second;
}

}  // namespace

const std::string* OverlongNameWord(const ProtocolLine& line) {
  const NameWords* words = FindNameWords(line.command);
  if (!words) return nullptr;
  for (size_t i = words->first; i < line.args.size() && i - words->first < words->count; ++i) {
    if (line.args[i].size() > kMaxNameBytes) return &line.args[i];
  }
  return nullptr;
}

std::string_view CutField(std::string_view text, size_t bytes) { return text.substr(0, utf8::FitPrefix(text, bytes)); }

}  // namespace palvestrine
