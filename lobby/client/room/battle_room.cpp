#include "lobby/client/room/battle_room.h"

#include <algorithm>

#include "lobby/session/script_password.h"

namespace palvestrine {

void BattleRoom::Clear() {
  Wiring wiring = std::move(wiring_);
  *this = BattleRoom(std::move(wiring));
}

const BattleInfo* BattleRoom::JoinedBattle() const {
  if (joinedBattleId_ < 0 || !wiring_.session) return nullptr;
  for (const BattleInfo& battle : wiring_.session->battles)
    if (battle.id == joinedBattleId_) return &battle;
  return nullptr;
}

const BattleInfo* BattleRoom::CurrentBattle() const {
  if (const BattleInfo* joined = JoinedBattle()) return joined;
  return wiring_.model->SelectedIn(*wiring_.session);
}

std::string BattleRoom::JoinedHostName() const {
  const BattleInfo* joined = JoinedBattle();
  return joined ? joined->founder : std::string();
}

void BattleRoom::Enter(int battleId) {
  const BattleInfo* listed = wiring_.session ? wiring_.session->FindBattle(battleId) : nullptr;
  identity_ = listed ? IdentityOf(*listed) : RoomIdentity{};
  joinedBattleId_ = battleId;
  pendingBattleId_ = -1;
  rejoinPending_ = false;
  SetSentSync(0);
}

void BattleRoom::LeaveForJoin() {
  joinedBattleId_ = -1;
  rejoinPending_ = false;
  SetSentSync(0);
}

void BattleRoom::Reset() {
  joinedBattleId_ = -1;
  pendingBattleId_ = -1;
  SetStatusRequestPending(false);
  rejoinPending_ = false;
  identity_ = {};
  rejoinUntil_ = 0.0;
  SetEditAwaitingHost(false);
  SetSentSync(0);
  tagBoundLogged_ = false;
}

void BattleRoom::MarkLost(const BattleInfo* listed) {
  if (joinedBattleId_ >= 0) {
    pendingBattleId_ = joinedBattleId_;
    rejoinPending_ = true;
    // A second drop before the rejoin finds the list empty and keeps them.
    if (listed && !identity_.Known()) identity_ = IdentityOf(*listed);
  }
  rejoinUntil_ = 0.0;
}

void BattleRoom::ForgetAccount() {
  ForgetRoom();
  chatRoom_ = {};
  ++chatRoomSerial_;
  passwordRoom_ = {};
}

bool BattleRoom::ScriptPasswordFor(const BattleInfo& battle) const {
  const Settings& settings = *wiring_.settings;
  return passwordRoom_.Known() && passwordRoom_ == IdentityOf(battle) && !settings.last_script_password.empty();
}

std::string BattleRoom::TakeScriptPassword(int battleId) {
  Settings& settings = *wiring_.settings;
  const BattleInfo* battle = wiring_.session->FindBattle(battleId);
  if (battle && ScriptPasswordFor(*battle)) {
    // The same room under another id (a restarted server): the password
    // the engine host knows goes on.
    if (settings.last_battle_id != battleId) {
      settings.last_battle_id = battleId;
      wiring_.services->StoreSettings();
    }
    return settings.last_script_password;
  }
  settings.last_battle_id = battleId;
  settings.last_script_password = MakeScriptPassword();
  passwordRoom_ = battle ? IdentityOf(*battle) : RoomIdentity{};
  wiring_.services->StoreSettings();
  return settings.last_script_password;
}

void BattleRoom::PutStartRect(const StartRect& rect) {
  RemoveStartRect(rect.ally);
  startRects_.push_back(rect);
}

void BattleRoom::RemoveStartRect(int ally) {
  startRects_.erase(
      std::remove_if(startRects_.begin(), startRects_.end(), [&](const StartRect& r) { return r.ally == ally; }),
      startRects_.end());
}

}  // namespace palvestrine
