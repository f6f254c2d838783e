#pragma once
// Floods made from the catalogue of the server's command words
// (lobby/client/server_commands.h), never written per command: each row's
// line form filled three ways, with the scene the lines meet (logged in as
// bob, in #main and in room 1), and a print of the client's model to tell
// whether a line changed anything.

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "lobby/client/lobby_client.h"
#include "lobby/client/server_commands.h"
#include "lobby/session/battle_info.h"
#include "lobby/session/chat_message.h"
#include "lobby/session/field_bounds.h"

namespace test {

// How the fields of the lines of a flood are filled.
enum class FloodKind {
  Same,     // the same line again and again
  New,      // a new name and number on every line
  AtBound,  // every field at its bound, names new on every line
  Own,      // the player's name first (kSceneName), the rest new on every line
};
inline const char* FloodKindName(FloodKind kind) {
  switch (kind) {
    case FloodKind::Same: return "same";
    case FloodKind::New: return "new";
    case FloodKind::AtBound: return "at-bound";
    case FloodKind::Own: return "own";
  }
  return "?";
}
inline constexpr FloodKind kFloodKinds[] = {FloodKind::Same, FloodKind::New, FloodKind::AtBound, FloodKind::Own};

// The joined room's id in the scene, and the player's name.
inline constexpr int kSceneRoom = 1;
inline constexpr const char* kSceneName = "bob";

// The lines that set the scene: greeted, logged in as bob, in #main, in
// room 1 (hosted by "host").
inline std::vector<std::string> FloodScene() {
  return {"TASSERVER 0.38 * 8201 0",
          std::string("ACCEPTED ") + kSceneName,
          "JOIN main",
          "BATTLEOPENED 1 0 0 host 10.0.0.5 8452 16 0 0 -1234 recoil\t105.1\tRed Rock\tscene\tVelmarch 1.4",
          "JOINBATTLE 1 hash",
          "JOINEDBATTLE 1 bob",
          "JOINEDBATTLE 1 host"};
}

// `text` grown with `fill` (or cut) to exactly `bytes`.
inline std::string Sized(std::string text, size_t bytes, char fill) {
  text.resize(bytes, fill);
  return text;
}

// The `index`th line of a flood of `row`'s lines. Names and numbers differ
// by line in New and AtBound floods; AtBound fills every field to its bound.
// A room's id names `room`.
inline std::string FloodLine(const palvestrine::ServerCommand& row, FloodKind kind, size_t index,
                             int room = kSceneRoom) {
  const bool fresh = kind != FloodKind::Same;
  const bool full = kind == FloodKind::AtBound;
  const std::string serial = std::to_string(fresh ? index : 0);
  std::string line = row.word;
  const std::string form = row.form;
  if (!form.empty()) line += ' ';
  size_t field = 0;
  bool named = false;
  for (size_t i = 0; i < form.size();) {
    if (form[i] != '<') {
      line += form[i++];
      continue;
    }
    const size_t close = form.find('>', i);
    const std::string name = form.substr(i + 1, close - i - 1);
    i = close + 1;
    const std::string tag = serial + "f" + std::to_string(field++);
    if (name == "name" && kind == FloodKind::Own && !named) {
      line += kSceneName;
      named = true;
    } else if (name == "name") {
      line += full ? Sized("n" + tag, palvestrine::kMaxNameBytes, 'x') : "n" + tag;
    } else if (name == "n") {
      line += full ? std::string("2147483647") : std::to_string(fresh ? 100 + index : 100);
    } else if (name == "room") {
      line += std::to_string(room);
    } else if (name == "word") {
      line += full ? Sized("w" + tag, palvestrine::kMaxUserInfoBytes, 'w') : "w" + tag;
    } else if (name == "title") {
      line += full ? Sized("t" + tag, palvestrine::kMaxBattleTextBytes, 't') : "title " + tag;
    } else if (name == "tag") {
      line += full ? Sized("game/k" + tag, palvestrine::kMaxScriptTagKeyBytes, 'k') + "=" +
                         std::string(palvestrine::kMaxScriptTagValueBytes, 'v')
                   : "game/k" + tag + "=" + serial;
    } else if (name == "text") {
      line += full ? Sized("hello " + tag + " ", palvestrine::kChatLineBytes, 'z') : "hello " + tag;
    } else {
      line += "<" + name + ">";  // an unknown field shows in the line, and the form test fails
    }
  }
  return line;
}

// What the client's model holds, in words: two prints differ when a line
// changed anything a player could see (lines logged from the server apart).
inline std::string ModelPrint(palvestrine::LobbyClient& client) {
  using namespace palvestrine;
  std::string print = "connected " + std::to_string(client.lobbyState.connected) + " loggedIn " +
                      std::to_string(client.lobbyState.loggedIn) + " name " + client.lobbyState.loginName +
                      " channel " + client.lobbyState.currentChannel + "\nstatus " +
                      client.account.ConnectionStatusText() + "\nproblem " + client.account.Problem() + "\n";
  print += "users " + std::to_string(client.lobbyState.users.size()) + ":";
  for (const LobbyUser& u : client.lobbyState.users)
    print +=
        " " + u.name + "/" + u.info + "/" + std::to_string(u.inGame) + std::to_string(u.away) + std::to_string(u.rank);
  print += "\n";
  for (const LobbyChannel& c : client.lobbyState.channels)
    print += "channel " + c.name + " lines " + std::to_string(c.messages.Appended()) + " members " +
             std::to_string(c.members.size()) + " unread " + std::to_string(c.unread) + " joined " +
             std::to_string(c.joined) + "\n";
  print += "battles " + std::to_string(client.lobbyState.battles.size()) + ":";
  for (const BattleInfo& b : client.lobbyState.battles)
    print += " " + std::to_string(b.id) + "/" + b.title + "/" + b.mapName + "/" + std::to_string(b.spectatorCount) +
             "/" + std::to_string(b.scriptTags.size());
  print += "\nroom " + std::to_string(client.room.JoinedBattleId()) + " members " +
           std::to_string(client.lobbyState.battleMembers.size()) + ":";
  for (const BattleMember& m : client.lobbyState.battleMembers)
    print += " " + m.name + "/" + std::to_string(m.team) + "/" + std::to_string(m.ally) + "/" +
             std::to_string(m.spectator) + std::to_string(m.ready);
  print += "\nstart boxes " + std::to_string(client.room.StartRects().size()) + "\nchat list " +
           std::to_string(client.chat.Messages().Appended()) + "\nagreement " +
           std::to_string(client.account.AgreementLines().size()) + "\nsent " +
           std::to_string(client.connection.QueuedLines().size()) + "\n";
  return print;
}

// Every file under `folder` with its size and last write: two prints differ
// when a file was written, made or removed.
inline std::map<std::string, std::string> FilesUnder(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    std::error_code ignored;
    if (!it->is_regular_file(ignored)) continue;
    files[it->path().string()] = std::to_string(it->file_size(ignored)) + " " +
                                 std::to_string(it->last_write_time(ignored).time_since_epoch().count());
  }
  return files;
}

}  // namespace test
