#pragma once
// The player's actions on the connection and the account, the battles, the
// room, the battle's content and the local content and downloads, one object
// each: its stable name (the layout dump prints it and the tests
// find the control by it), its label, whether it may be used now and the call
// into the concern that owns the rule. The window builds them over its
// client; the view's pages draw controls for them and its regions hold them,
// and the window's keys use the same objects. They are the view's only way
// to change these parts of the model: every call runs through the window's
// runner, so the notices it leaves are applied at once.
//
// A new one is a member here beside its neighbours.

#include <functional>
#include <utility>

#include "app/lobby_window/client_command_runner.h"
#include "framework/core/action.h"
#include "lobby/client/lobby_client.h"
#include "lobby/client/room/colour_palette.h"

namespace palvestrine {

class LobbyActions {
 public:
  // `now` is the window's clock.
  LobbyActions(ClientCommandRunner& run, const LobbyClient& model, std::function<double()> now)
      : run_(run), model_(model), now_(std::move(now)) {}

 private:
  ClientCommandRunner& run_;
  const LobbyClient& model_;
  std::function<double()> now_;

  // A call into the client with the control's argument.
  template <typename F>
  Action::Call On(F call) {
    return [this, call](int arg) { run_([&](LobbyClient& c) { call(c, arg); }); };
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
  const Action downloadSelected{"DownloadSelected", "Download",
                                On([](LobbyClient& c, int) { c.contentDownloads.DownloadSelectedMirrorMaps(); })};
  const Action cancelDownload{"CancelDownload", "Cancel download",
                              On([](LobbyClient& c, int) { c.contentDownloads.CancelDownload(); })};
  // The argument: the engine's row.
  const Action useEngine{"UseEngine", "Use",
                         On([](LobbyClient& c, int row) { c.contentDownloads.SetDefaultEngine(row); })};
};

}  // namespace palvestrine
