// Arbitrary server lines through the tokenizer and the battle parser, and the
// parsed fields back through the builders: nothing may crash, no word may be
// empty, and no built line may carry a line break.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lobby/session/password_digest.h"
#include "lobby/session/protocol.h"

using namespace palvestrine;

namespace {

bool HasSpace(const std::string& word) { return word.find_first_of(" \t\n\v\f\r") != std::string::npos; }

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const ProtocolLine parsed = ParseProtocolLine(line);
  Check(parsed.raw == line);
  Check(!HasSpace(parsed.command));
  Check(!parsed.command.empty() || parsed.args.empty());
  for (const std::string& word : parsed.args) Check(!word.empty() && !HasSpace(word));

  const BattleInfo battle = ParseBattleOpened(parsed);
  const std::string open = BuildOpenBattleCommand(battle);
  Check(std::count(open.begin(), open.end(), '\t') == 4 && !HasLineBreak(open));
  for (const std::string& built :
       {BuildSayCommand(battle.founder, line), BuildSayPrivateCommand(battle.hostIp, battle.title),
        BuildSayBattleCommand(battle.mapName), BuildJoinCommand(battle.engineName),
        BuildSetScriptTagsCommand(battle.gameName, line), BuildJoinBattleCommand(battle.id, battle.mapHash, line),
        BuildConfirmAgreementCommand(line)}) {
    Check(!HasLineBreak(built));
  }
  Check(PasswordDigest(line).size() == 24);
  return 0;
}
