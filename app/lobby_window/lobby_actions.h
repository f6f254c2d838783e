#pragma once
// The player's actions on the connection and the account, the battle list's
// and the mirror's rows, the battles, the room, the battle's content, the
// local content and downloads, and the window's own chat line, popup and
// cleanup, one object each: its stable name (the layout dump prints it and
// the tests find the control by it), its label, whether it may be used now
// and the call into the concern that owns the rule. The window builds them
// over its client; the view's pages draw controls for them and its regions
// hold them, and the window's keys use the same objects. They are the view's
// only way to change the model: every client call runs through the window's
// runner, so the notices it leaves are applied at once.
//
// A new one is a member here beside its neighbours.

#include <functional>
#include <string>
#include <utility>

#include "app/lobby_window/client_command_runner.h"
#include "framework/core/action.h"
#include "lobby/client/lobby_client.h"
#include "lobby/client/room/colour_palette.h"

namespace palvestrine {

// What the window carries out itself for the player's actions on its chat
// line, its popup and the cleanup's confirmation.
struct LobbyWindowCalls {
  std::function<void()> sendChat;
  std::function<void()> confirmPopup;
  std::function<void()> rapidCleanup;
};

class LobbyActions {
 public:
  // `now` is the window's clock.
  LobbyActions(ClientCommandRunner& run, const LobbyClient& model, std::function<double()> now,
               LobbyWindowCalls window = {})
      : run_(run), model_(model), now_(std::move(now)), window_(std::move(window)) {}

 private:
  ClientCommandRunner& run_;
  const LobbyClient& model_;
  std::function<double()> now_;
  LobbyWindowCalls window_;

  // A call into the client with the control's argument.
  template <typename F>
  Action::Call On(F call) {
    return [this, call](int arg) { run_([&](LobbyClient& c) { call(c, arg); }); };
  }
  // A call into the client with the control's argument and name.
  template <typename F>
  Action::NamedCall OnNamed(F call) {
    return [this, call](int arg, const std::string& text) { run_([&](LobbyClient& c) { call(c, arg, text); }); };
  }
  // A call the window carries out itself.
  Action::Call OnWindow(std::function<void()> LobbyWindowCalls::*call) {
    return [this, call](int) {
      if (window_.*call) (window_.*call)();
    };
  }
  // The autohost of the room the player is in asked for a vote, and its
  // time has not run out.
  bool VoteOpen() const {
    const double expiry = model_.autohost.VotePromptExpiry();
    return model_.room.InRoom() && model_.autohost.VotePromptOpen() && (expiry <= 0.0 || expiry > now_());
  }

 public:
  // --- the connection and the account ---------------------------------------
  const Action connect{"Connect", "Connect", On([](LobbyClient& c, int) { c.account.Connect(); })};
  const Action login{"Login", "Login", On([](LobbyClient& c, int) { c.account.Login(); })};
  const Action register_{"Register", "Register", On([](LobbyClient& c, int) { c.account.Register(); })};
  const Action confirmCode{"ConfirmCode", "Confirm Code",
                           On([](LobbyClient& c, int) { c.account.ConfirmAgreement(); })};
  const Action logout{"Logout", "Logout", On([](LobbyClient& c, int) { c.account.Logout(); })};
  // The argument: the preset's index.
  const Action serverPreset{"ServerPreset", "Server",
                            On([](LobbyClient& c, int index) { c.account.ApplyServerPreset(index); })};

  // --- the battle list and the way in and out of a room ----------------------
  // The argument: the battle's id (a row carries its battle, not its place).
  const Action selectBattle{"SelectBattleRow", "Battle",
                            On([](LobbyClient& c, int battleId) { c.listing.SelectBattle(battleId); })};
  const Action join{"JoinBattle", "Join", On([](LobbyClient& c, int) { c.choices.JoinSelected(); })};
  const Action leave{"LeaveBattle", "Leave", On([](LobbyClient& c, int) { c.choices.Leave(); })};
  const Action host{"HostBattle", "Host", On([](LobbyClient& c, int) { c.choices.Host(); })};

  // --- the own status in the room --------------------------------------------
  const Action ready{"Ready", "Ready", On([](LobbyClient& c, int) { c.choices.SetStatus(true, false); })};
  const Action spectate{"Spectate", "Spectate", On([](LobbyClient& c, int) { c.choices.SetStatus(false, true); })};
  const Action toggleReady{"ToggleReady", "Ready", On([](LobbyClient& c, int) {
                             c.choices.SetStatus(!c.room.LocalReady(), c.room.LocalSpectator());
                           })};
  // The argument: 0 player, 1 spectator.
  const Action playOrSpec{"PlayOrSpec", "Player/Spec",
                          On([](LobbyClient& c, int spectator) { c.choices.SetSpectatorPreference(spectator != 0); })};
  // The arguments: the team, the ally team, the side's index, the colour's
  // index in the palette.
  const Action chooseTeam{"ChooseTeam", "Team", On([](LobbyClient& c, int team) { c.choices.SetTeam(team); })};
  const Action chooseAlly{"ChooseAlly", "Ally", On([](LobbyClient& c, int ally) { c.choices.SetAlly(ally); })};
  const Action chooseSide{"ChooseSide", "Side", On([](LobbyClient& c, int side) { c.room.ChooseSide(side); })};
  const Action previousSide{"PreviousSide", "Previous side", On([](LobbyClient& c, int) { c.room.CycleSide(false); })};
  const Action chooseColour{"ChooseColour", "Colour", On([](LobbyClient& c, int index) {
                              if (index >= 0 && index < 16) c.choices.SetColour(LobbyColourPalette[index]);
                            })};

  // --- the launch and the autohost -------------------------------------------
  const Action launch{"LaunchBattle", "Launch", On([](LobbyClient& c, int) { c.launch.LaunchBattle(); })};
  const Action start{"StartBattle", "Start", On([](LobbyClient& c, int) { c.launch.RequestSpadsStart(); })};
  const Action rejoinAsPlayer{"RejoinAsPlayer", "Rejoin",
                              On([](LobbyClient& c, int) { c.launch.RequestGameReconnect(false); })};
  const Action rejoinAsSpectator{"RejoinAsSpectator", "Rejoin as spectator",
                                 On([](LobbyClient& c, int) { c.launch.RequestGameReconnect(true); })};
  const Action voteYes{"VoteYes", "Vote Yes", On([](LobbyClient& c, int) { c.launch.Vote(true); }),
                       [this] { return VoteOpen(); }};
  const Action voteNo{"VoteNo", "Vote No", On([](LobbyClient& c, int) { c.launch.Vote(false); }),
                      [this] { return VoteOpen(); }};
  const Action autoLaunch{"ToggleAutoLaunch", "Auto",
                          On([](LobbyClient& c, int) { c.launch.ToggleAutoLaunchOnSpadsStart(); })};
  const Action unreadyOnGameEnd{"ToggleUnreadyOnGameEnd", "Unready when the game ends",
                                On([](LobbyClient& c, int) { c.launch.ToggleUnreadyOnGameEnd(); })};

  // --- the battle's content ---------------------------------------------------
  const Action sync{"SyncBattle", "Sync", On([](LobbyClient& c, int) { c.contentDownloads.SyncSelectedBattle(); })};
  const Action downloadMap{"DownloadBattleMap", "Download map",
                           On([](LobbyClient& c, int) { c.contentDownloads.DownloadBattleMap(); })};
  const Action downloadEngine{"DownloadBattleEngine", "Download engine",
                              On([](LobbyClient& c, int) { c.contentDownloads.DownloadBattleEngine(); })};
  const Action findMap{"FindBattleMap", "Find", On([](LobbyClient& c, int) { c.contentDownloads.SearchBattleMap(); })};

  // --- the local content, the mirror maps and the downloads ------------------
  const Action scanLocal{"ScanLocal", "Scan Local", On([](LobbyClient& c, int) { c.localContent.QueueScan(); })};
  // The argument: 0 SpringRTS, 1 Dovrak.
  const Action rapidRepo{"RapidRepoPreset", "Rapid repo", On([](LobbyClient& c, int dovrak) {
                           c.contentDownloads.SetRapidRepoSource(dovrak == 1 ? "dovrak" : "springrts");
                         })};
  const Action refreshMirrorIndex{"RefreshMirrorIndex", "Refresh index",
                                  On([](LobbyClient& c, int) { c.contentDownloads.RefreshMapMirrorIndex(); })};
  // The argument: 1 with Ctrl held, 2 with Shift held; the name: the map's
  // archive (a row carries its map, not its place).
  const Action selectMirrorMap{"SelectMirrorRow", "Map",
                               OnNamed([](LobbyClient& c, int keys, const std::string& archive) {
                                 c.contentDownloads.SelectMirrorMapName(archive, (keys & 1) != 0, (keys & 2) != 0);
                               })};
  const Action downloadSelected{"DownloadSelected", "Download",
                                On([](LobbyClient& c, int) { c.contentDownloads.DownloadSelectedMirrorMaps(); })};
  const Action cancelDownload{"CancelDownload", "Cancel download",
                              On([](LobbyClient& c, int) { c.contentDownloads.CancelDownload(); })};
  // The argument: the engine's row.
  const Action useEngine{"UseEngine", "Use",
                         On([](LobbyClient& c, int row) { c.contentDownloads.SetDefaultEngine(row); })};

  // --- the window's own: its chat line, its popup, the cleanup --------------
  const Action sendChat{"SendChat", "Send", OnWindow(&LobbyWindowCalls::sendChat)};
  // The popup's Yes (or Install anyway): what it asked about is done.
  const Action confirmPopup{"ConfirmPopup", "Yes", OnWindow(&LobbyWindowCalls::confirmPopup)};
  // Asks first; deletes nothing.
  const Action rapidCleanup{"RapidCleanup", "Clean rapid cache", OnWindow(&LobbyWindowCalls::rapidCleanup)};
};

}  // namespace palvestrine
