// The client's life: opening on the stored settings, the first work, the
// per-frame pump, the close, and what follows a login.

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "framework/core/printable_text.h"
#include "lobby/client/lobby_client.h"
#include "lobby/content/engine_files.h"
#include "lobby/content/side_lists.h"
#include "lobby/content/unitsync_library.h"
#include "lobby/downloads/map_mirror.h"
#include "lobby/mappreview/map_info_text.h"
#include "lobby/mappreview/seven_zip_extract.h"
#include "lobby/session/windows_conventions.h"

using namespace palvestrine;

LobbyClient::LobbyClient()
    : localContent(settings, {[this](const std::string& text) { AppendLog(text, false); },
                              [this] {
                                // The only place the side lists are invalidated: they depend on the games.
                                room.DropSideCache();
                                // Newly installed games may have the faction pictures that were missing.
                                ClearViewFactionIcons();
                                contentDownloads.RefreshBattleSyncStates();
                              },
                              [this](bool scanned) { contentDownloads.FinishSyncVerdict(scanned); }}),
      contentDownloads(
          {.settings = settings,
           .storeSettings = [this] { return StoreSettings(); },
           .log = [this](const std::string& text) { AppendLog(text, false); },
           .notify = [this](int level, const std::string& title, const std::string& text,
                            int milliseconds) { Notify(level, title, text, milliseconds); },
           .popup = [this](const std::string& title, const std::string& text,
                           bool followsSync) { OpenPopup(title, text, followsSync); },
           .endSyncPopup = [this] { EndSyncPopup(); },
           .notice = [this](ClientNotice notice) { notices_.push_back(std::move(notice)); },
           .showPage = [this](LobbyTab page) { ShowPage(page); },
           .shownPage = [this] { return ShownPage(); },
           .content = localContent,
           .queueScan = [this] { localContent.QueueScan(); },
           .joinedBattle = [this]() -> const BattleInfo* { return FindListedBattle(room.JoinedBattleId()); },
           .selectedBattle = [this] { return battleList.At(battleList.selected); },
           .currentBattle = [this] { return CurrentBattle(); },
           .recheckBattles =
               [this](const std::function<void(BattleInfo&)>& check, bool joinedOnly) {
                 if (!joinedOnly) {
                   for (BattleInfo& battle : lobbyState.battles) check(battle);
                 } else if (BattleInfo* joined = FindListedBattle(room.JoinedBattleId())) {
                   check(*joined);
                 } else {
                   return;
                 }
                 battleList.Assign(lobbyState.battles);
               },
           .resendSyncStatus = [this] { room.ResendSyncIfChanged(); }}),
      engineRun([this](const std::string& text) { AppendLog(text, false); },
                [this] {
                  if (settings.unready_on_game_end && room.JoinedBattleId() >= 0 && room.LocalReady()) {
                    AppendLog("game ended; setting local state to unready", false);
                    choices.SetStatus(false, room.LocalSpectator());
                  }
                }),
      room(RoomWiring()),
      account(AccountWiring()),
      rejoin(RejoinWiring()),
      autohost({.send = [this](const std::string& line) { Send(line); },
                .log = [this](const std::string& text) { AppendLog(text, false); },
                .now = [this] { return Now(); },
                .ownName = [this] { return OwnName(); },
                .hostName =
                    [this] {
                      const BattleInfo* battle = FindListedBattle(room.JoinedBattleId());
                      return battle ? battle->founder : std::string();
                    },
                .restoreRefusedEdit = [this] { RestoreRefusedEdit(); },
                .applyOwnRoomStatus = [this] { room.ApplyOwnRoomStatus(); },
                .applyOptionCommand = [this](const std::string& text) { ApplyAutohostOptionCommand(text); },
                .applyStartBoxSplit = [this](const std::string& text) { ApplyStartBoxSplitCommand(text); },
                .sendSpectatorStatus = [this] { room.SendBattleStatusWith(true, room.LocalTeam(), room.LocalAlly()); },
                .ownClientInGame = [this] { return IsOwnClientInGame(); },
                .launch = [this](bool hostAnnouncedStart) { launch.LaunchBattle(hostAnnouncedStart); }}),
      choices(ChoicesWiring()),
      chat(ChatWiring()),
      launch(LaunchWiring()),
      listing(ListingWiring()) {
  localContent.SetMapInfoReader(
      [](const std::filesystem::path& archive) { return ReadArchiveMapInfo(archive, FindSevenZipExecutable()); });
}

BattleRoom::Wiring LobbyClient::RoomWiring() {
  BattleRoom::Wiring wiring;
  wiring.session = &lobbyState;
  wiring.settings = &settings;
  wiring.storeSettings = [this] { return StoreSettings(); };
  wiring.send = [this](const std::string& line) { Send(line); };
  wiring.log = [this](const std::string& text) { AppendLog(text, false); };
  wiring.notify = [this](int level, const std::string& title, const std::string& text) { Notify(level, title, text); };
  wiring.roomChat = [this](const ChatMessage& message) { chat.Add(message); };
  wiring.showPage = [this](LobbyTab page) { ShowPage(page); };
  wiring.shownPage = [this] { return ShownPage(); };
  wiring.enterRoomPage = [this] { EnterRoomPage(); };
  wiring.ownName = [this] { return OwnName(); };
  wiring.isSelf = [this](const std::string& name) { return IsSelf(name); };
  wiring.requireLoggedIn = [this](const std::string& action) { return account.RequireLoggedIn(action); };
  wiring.listedBattle = [this](int battleId) { return FindListedBattle(battleId); };
  wiring.battleChanged = [this](int battleId) { listing.SyncBattleRow(battleId); };
  wiring.tagsChanged = [this](int battleId, const std::vector<std::pair<std::string, std::string>>& changed) {
    if (!battleList.SetScriptTags(lobbyState.BattlePosition(battleId), battleId, changed)) {
      listing.SyncBattleRow(battleId);
    }
  };
  wiring.recountBattle = [this](int battleId) { listing.RecountBattlePlayers(battleId); };
  wiring.resetAutohost = [this] { autohost.Reset(); };
  wiring.setAutobalance = [this](bool on) { autohost.SetAutobalance(on); };
  wiring.applySkill = [this](const std::string& user, double skill) { ApplySkillToUsers(user, skill); };
  wiring.currentGame = [this] {
    const BattleInfo* battle = CurrentBattle();
    return battle ? battle->gameName : std::string();
  };
  wiring.sidesOfGame = [this](const std::string& game) {
    return SideListForGame(game, settings, localContent.Database());
  };
  return wiring;
}

Account::Wiring LobbyClient::AccountWiring() {
  Account::Wiring wiring;
  wiring.session = &lobbyState;
  wiring.settings = &settings;
  wiring.room = &room;
  wiring.storeSettings = [this] { return StoreSettings(); };
  wiring.connect = [this](const std::string& host, int port) { return connection.Connect(host, port); };
  wiring.disconnect = [this] { connection.Disconnect(); };
  wiring.send = [this](const std::string& line) { Send(line); };
  wiring.log = [this](const std::string& text) { AppendLog(text, false); };
  wiring.notify = [this](int level, const std::string& title, const std::string& text, int milliseconds) {
    Notify(level, title, text, milliseconds);
  };
  wiring.showPage = [this](LobbyTab page) { ShowPage(page); };
  wiring.now = [this] { return Now(); };
  wiring.afterLogin = [this] { AfterLogin(); };
  wiring.afterLogout = [this] {
    room.Reset();
    contentDownloads.ForgetPendingMap();
  };
  wiring.refuseSaid = [this](const std::string& reason) { chat.RefuseOldestLine(reason); };
  wiring.zeroRoomRanks = [this] { room.ZeroUnknownRanks(); };
  return wiring;
}

void LobbyClient::AfterLogin() {
  // The battle list fills again from the announcements that follow.
  lobbyState.battles.clear();
  battleList.Assign(lobbyState.battles);
  chat.AfterLogin();

  rejoin.AfterLogin();
}

Chat::Wiring LobbyClient::ChatWiring() {
  Chat::Wiring wiring;
  wiring.session = &lobbyState;
  wiring.room = &room;
  wiring.send = [this](const std::string& line) { Send(line); };
  wiring.log = [this](const std::string& text) { AppendLog(text, false); };
  wiring.notify = [this](int level, const std::string& title, const std::string& text) { Notify(level, title, text); };
  wiring.showPage = [this](LobbyTab page) { ShowPage(page); };
  wiring.shownPage = [this] { return ShownPage(); };
  wiring.now = [this] { return Now(); };
  wiring.ownName = [this] { return OwnName(); };
  wiring.playChime = [this] { PlayChime(); };
  wiring.flash = [this](double until) {
    ClientNotice flash;
    flash.kind = ClientNotice::Kind::Flash;
    flash.until = until;
    notices_.push_back(flash);
  };
  wiring.roomLine = [this](const ChatMessage& message) { autohost.HandleRoomChat(message); };
  wiring.ownRoomLineSent = [this](const std::string& line) { launch.WatchOwnRoomLine(line); };
  return wiring;
}

RoomChoices::Wiring LobbyClient::ChoicesWiring() {
  RoomChoices::Wiring wiring;
  wiring.session = &lobbyState;
  wiring.settings = &settings;
  wiring.room = &room;
  wiring.localContent = &localContent;
  wiring.storeSettings = [this] { return StoreSettings(); };
  wiring.send = [this](const std::string& line) { Send(line); };
  wiring.log = [this](const std::string& text) { AppendLog(text, false); };
  wiring.showPage = [this](LobbyTab page) { ShowPage(page); };
  wiring.requireLoggedIn = [this](const std::string& action) { return account.RequireLoggedIn(action); };
  wiring.selectedBattle = [this] { return SelectedBattle(); };
  wiring.selectBattle = [this](int battleId) { return SelectBattleById(battleId); };
  wiring.listedBattle = [this](int battleId) { return FindListedBattle(battleId); };
  wiring.battleChanged = [this](int battleId) { listing.SyncBattleRow(battleId); };
  wiring.leftForJoin = [this] { autohost.SetAutobalance(false); };
  wiring.left = [this] {
    autohost.Reset();
    contentDownloads.ForgetPendingMap();
  };
  return wiring;
}

BattleLaunch::Wiring LobbyClient::LaunchWiring() {
  BattleLaunch::Wiring wiring;
  wiring.settings = &settings;
  wiring.room = &room;
  wiring.autohost = &autohost;
  wiring.engineRun = &engineRun;
  wiring.localContent = &localContent;
  wiring.storeSettings = [this] { return StoreSettings(); };
  wiring.log = [this](const std::string& text) { AppendLog(text, false); };
  wiring.notify = [this](int level, const std::string& title, const std::string& text) { Notify(level, title, text); };
  wiring.requireLoggedIn = [this](const std::string& action) { return account.RequireLoggedIn(action); };
  wiring.currentBattle = [this] { return CurrentBattle(); };
  wiring.currentBattleRunning = [this] { return IsCurrentBattleRunning(); };
  wiring.ownClientInGame = [this] { return IsOwnClientInGame(); };
  wiring.ownBattle = [this](const BattleInfo& battle) { return IsOwnBattle(battle); };
  wiring.applyOptionCommand = [this](const std::string& text) { ApplyAutohostOptionCommand(text); };
  wiring.applyStartBoxSplit = [this](const std::string& text) { ApplyStartBoxSplitCommand(text); };
  return wiring;
}

BattleListing::Wiring LobbyClient::ListingWiring() {
  BattleListing::Wiring wiring;
  wiring.session = &lobbyState;
  wiring.model = &battleList;
  wiring.room = &room;
  wiring.rejoin = &rejoin;
  wiring.log = [this](const std::string& text) { AppendLog(text, false); };
  wiring.listedBattle = [this](int battleId) { return FindListedBattle(battleId); };
  wiring.checkBattle = [this](BattleInfo battle) { return contentDownloads.CheckBattle(std::move(battle)); };
  wiring.ownName = [this] { return OwnName(); };
  wiring.enterRoomPage = [this] { EnterRoomPage(); };
  wiring.roomNotice = [this](const ChatMessage& message) { chat.Add(message); };
  return wiring;
}

RoomRejoin::Wiring LobbyClient::RejoinWiring() {
  RoomRejoin::Wiring wiring;
  wiring.room = &room;
  wiring.session = &lobbyState;
  wiring.settings = &settings;
  wiring.storeSettings = [this] { return StoreSettings(); };
  wiring.send = [this](const std::string& line) { Send(line); };
  wiring.log = [this](const std::string& text) { AppendLog(text, false); };
  wiring.notify = [this](int level, const std::string& title, const std::string& text) { Notify(level, title, text); };
  wiring.now = [this] { return Now(); };
  wiring.listed = [this](int battleId) { return FindListedBattle(battleId) != nullptr; };
  wiring.shownPage = [this] { return ShownPage(); };
  wiring.showPage = [this](LobbyTab page) { ShowPage(page); };
  wiring.enterRoomPage = [this] { EnterRoomPage(); };
  return wiring;
}

void LobbyClient::Open() {
  std::vector<std::string> settingsProblems;
  settings = LoadSettings(&settingsProblems);
  // Also on the Log page: an unreadable settings file is left alone this run.
  for (const std::string& problem : settingsProblems) AppendLog(problem, false);
  DropStoredEngineUnlessExecutable();
  lobbyState.serverHost = settings.server_host;
  lobbyState.serverPort = settings.server_port;
  lobbyState.loginName = settings.username;
  autohost.SetAutoLaunchOnStart(settings.auto_launch_on_start);
  room.SetLocalReady(settings.last_ready);
  room.SetLocalSpectator(settings.last_spectator);
}

void LobbyClient::Start() {
  // Before the first scan: what a killed download left is no map.
  RemoveMapDownloadLeftovers(settings);
  localContent.QueueScan();
  if (!settings.map_mirror_url.empty()) contentDownloads.RefreshMapMirrorIndex();
  if (!settings.username.empty() && HasPassword(settings)) account.AutoConnect();
}

void LobbyClient::DropStoredEngineUnlessExecutable() {
  if (settings.engine_executable.empty() || IsExecutableFile(settings.engine_executable)) return;
  AppendLog(IsWindowsPlatform() ? "stored engine executable is not a Windows executable; clearing it"
                                : "stored engine executable is not an executable file; clearing it",
            false);
  settings.engine_executable.clear();
  StoreSettings();
}

void LobbyClient::Close() {
  engineRun.End();
  connection.Disconnect();
  localContent.EndScan();
  // The client is the library's only user; this is the program's exit.
  UnloadUnitsyncLibrary();
}

bool LobbyClient::Pump(double now) {
  pumpNow_ = now;
  const bool busy = connection.QueuedEvents() > 0 || localContent.ScanRunning() || engineRun.Pid() > 0 ||
                    account.ReconnectDue() > 0 || autohost.ReconnectPending() || autohost.VotePromptOpen() ||
                    contentDownloads.Manager().State() == palvestrine::Running;
  const uint64_t jobs = contentDownloads.Manager().JobsRevision();
  const uint64_t content = localContent.Revision();
  localContent.PollScan();
  PollEngineProcess();
  PumpEvents();
  PumpSessionTimers();
  ExpireAutohostWaits();
  return busy || jobs != contentDownloads.Manager().JobsRevision() || content != localContent.Revision() ||
         !notices_.empty();
}

void LobbyClient::PumpSessionTimers() {
  account.PumpReconnect();
  rejoin.Expire();
  if (account.TakeDueChannelList(Now(), lobbyState.loggedIn)) Send("CHANNELS");
}

bool LobbyClient::StoreSettings() {
  std::string error;
  if (SaveSettings(settings, &error)) {
    if (!settingsSaveProblem.empty()) AppendLog("settings saved again", false);
    settingsSaveProblem.clear();
    return true;
  }
  if (error.empty()) error = "settings not saved";
  AppendLog(error, false);
  // Said once per reason: every choice saves, and a full disk fails each.
  if (error != settingsSaveProblem) Notify(3, "Settings not saved", error, 12000);
  settingsSaveProblem = error;
  return false;
}

bool LobbyClient::SetLobbyTopButtons(std::vector<std::string> labels) {
  if (labels.empty()) {
    AppendLog("lobby top buttons unchanged: field is empty", false);
    return false;
  }
  settings.lobby_top_buttons = std::move(labels);
  StoreSettings();
  AppendLog("updated lobby top buttons", false);
  return true;
}

double LobbyClient::Now() const { return clock_ ? clock_() : pumpNow_; }

void LobbyClient::AppendLog(std::string text, bool fromServer) {
  // Server text may hold control bytes (terminal escapes on an echoed log):
  // both logs show them escaped.
  std::string shown = EscapeControlText(std::move(text));
  if (logPrinter_) logPrinter_(shown);
  lobbyState.AppendProtocolLog(std::move(shown), fromServer);
}

std::string LobbyClient::OwnName() const {
  return lobbyState.loginName.empty() ? settings.username : lobbyState.loginName;
}

bool LobbyClient::IsSelf(const std::string& name) const {
  const std::string own = OwnName();
  return !own.empty() && (name == own || (!lobbyState.loggedIn && name == settings.username));
}
