#pragma once
// The player's actions on the connection and the account, the battle list's
// and the mirror's rows, the battles, the room, the battle's content, the
// local content and downloads, and the window's own chat line, popup and
// cleanup, one object each: its stable name (the layout dump prints it and
// the tests find the control by it), its label, whether it may be used now
// (a reader of the concern that owns the state it needs: the room for
// Launch, Start, votes, the own status and Leave, the battle list for Join,
// the account for Connect, Login and the Login page's trust questions;
// none: always) and the call into that concern. The window builds them
// over its client; the view's pages draw controls for them and its regions
// hold them, and the window's keys use the same objects. They are the view's
// only way to change the model: every client call runs through the window's
// runner, so the notices it leaves are applied at once.
//
// A new one is a member here beside its neighbours.

#include <functional>
#include <string>
#include <utility>
#include <vector>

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
  LobbyActions(ClientCommandRunner& run, const LobbyClient& model, LobbyWindowCalls window = {})
      : run_(run), model_(model), window_(std::move(window)) {}

  // Every action below, in order: what a table of them all walks.
  const std::vector<const Action*>& All() const { return list_.All(); }

 private:
  ClientCommandRunner& run_;
  const LobbyClient& model_;
  LobbyWindowCalls window_;
  // Declared before the actions, which list themselves in it.
  ActionList list_;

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
  // The rule of an action: a reader of the concern that owns its state.
  template <typename F>
  Action::Check May(F rule) const {
    return [this, rule] { return rule(model_); };
  }

 public:
  // --- the connection and the account ---------------------------------------
  const Action connect{list_, "Connect", "Connect", On([](LobbyClient& c, int) { c.account.Connect(); }),
                       May([](const LobbyClient& c) { return c.account.MayConnect(); })};
  const Action login{list_, "Login", "Login", On([](LobbyClient& c, int) { c.account.Login(); }),
                     May([](const LobbyClient& c) { return c.account.MayLogin(); })};
  const Action register_{list_, "Register", "Register", On([](LobbyClient& c, int) { c.account.Register(); }),
                         May([](const LobbyClient& c) { return c.account.MayLogin(); })};
  const Action confirmCode{list_, "ConfirmCode", "Confirm Code",
                           On([](LobbyClient& c, int) { c.account.ConfirmAgreement(); })};
  const Action logout{list_, "Logout", "Logout", On([](LobbyClient& c, int) { c.account.Logout(); })};
  // The argument: the preset's index.
  const Action serverPreset{list_, "ServerPreset", "Server",
                            On([](LobbyClient& c, int index) { c.account.ApplyServerPreset(index); })};
  // The Login page's answers when the chosen server's certificate changed,
  // or when it offers no TLS: asked only then.
  const Action acceptCertificate{list_, "AcceptCertificate", "Accept new certificate",
                                 On([](LobbyClient& c, int) { c.account.AcceptNewCertificate(); }),
                                 May([](const LobbyClient& c) { return c.account.MayAcceptCertificate(); })};
  const Action loginWithoutTls{list_, "LoginWithoutTls", "Log in without TLS",
                               On([](LobbyClient& c, int) { c.account.LoginWithoutTls(); }),
                               May([](const LobbyClient& c) { return c.account.MayLoginWithoutTls(); })};

  // --- the battle list and the way in and out of a room ----------------------
  // The argument: the battle's id (a row carries its battle, not its place).
  const Action selectBattle{list_, "SelectBattleRow", "Battle",
                            On([](LobbyClient& c, int battleId) { c.listing.SelectBattle(battleId); })};
  const Action join{list_, "JoinBattle", "Join", On([](LobbyClient& c, int) { c.choices.JoinSelected(); }),
                    May([](const LobbyClient& c) { return c.listing.MayJoinSelected(); })};
  const Action leave{list_, "LeaveBattle", "Leave", On([](LobbyClient& c, int) { c.choices.Leave(); }),
                     May([](const LobbyClient& c) { return c.room.MayLeave(); })};
  const Action host{list_, "HostBattle", "Host", On([](LobbyClient& c, int) { c.choices.Host(); }),
                    May([](const LobbyClient& c) { return c.choices.MayHost(); })};

  // --- the own status in the room --------------------------------------------
  const Action ready{list_, "Ready", "Ready", On([](LobbyClient& c, int) { c.choices.SetStatus(true, false); }),
                     May([](const LobbyClient& c) { return c.room.InRoom(); })};
  const Action spectate{list_, "Spectate", "Spectate",
                        On([](LobbyClient& c, int) { c.choices.SetStatus(false, true); }),
                        May([](const LobbyClient& c) { return c.room.InRoom(); })};
  const Action toggleReady{list_, "ToggleReady", "Ready", On([](LobbyClient& c, int) {
                             c.choices.SetStatus(!c.room.LocalReady(), c.room.LocalSpectator());
                           }),
                           May([](const LobbyClient& c) { return c.room.InRoom(); })};
  // The argument: 0 player, 1 spectator.
  const Action playOrSpec{list_, "PlayOrSpec", "Player/Spec",
                          On([](LobbyClient& c, int spectator) { c.choices.SetSpectatorPreference(spectator != 0); }),
                          May([](const LobbyClient& c) { return c.room.InRoom(); })};
  // The arguments: the team, the ally team, the side's index, the colour's
  // index in the palette.
  const Action chooseTeam{list_, "ChooseTeam", "Team", On([](LobbyClient& c, int team) { c.choices.SetTeam(team); }),
                          May([](const LobbyClient& c) { return c.room.InRoom(); })};
  const Action chooseAlly{list_, "ChooseAlly", "Ally", On([](LobbyClient& c, int ally) { c.choices.SetAlly(ally); }),
                          May([](const LobbyClient& c) { return c.room.InRoom(); })};
  const Action chooseSide{list_, "ChooseSide", "Side", On([](LobbyClient& c, int side) { c.room.ChooseSide(side); }),
                          May([](const LobbyClient& c) { return c.room.InRoom(); })};
  const Action previousSide{list_, "PreviousSide", "Previous side",
                            On([](LobbyClient& c, int) { c.room.CycleSide(false); }),
                            May([](const LobbyClient& c) { return c.room.InRoom(); })};
  const Action chooseColour{list_, "ChooseColour", "Colour", On([](LobbyClient& c, int index) {
                              if (index >= 0 && index < 16) c.choices.SetColour(LobbyColourPalette[index]);
                            })};

  // --- the launch and the autohost -------------------------------------------
  const Action launch{list_, "LaunchBattle", "Launch", On([](LobbyClient& c, int) { c.launch.LaunchBattle(); }),
                      May([](const LobbyClient& c) { return c.launch.MayLaunch(); })};
  const Action start{list_, "StartBattle", "Start", On([](LobbyClient& c, int) { c.launch.RequestSpadsStart(); }),
                     May([](const LobbyClient& c) { return c.launch.MayStart(); })};
  const Action rejoinAsPlayer{list_, "RejoinAsPlayer", "Rejoin",
                              On([](LobbyClient& c, int) { c.launch.RequestGameReconnect(false); }),
                              May([](const LobbyClient& c) { return c.launch.MayRequestReconnect(); })};
  const Action rejoinAsSpectator{list_, "RejoinAsSpectator", "Rejoin as spectator",
                                 On([](LobbyClient& c, int) { c.launch.RequestGameReconnect(true); }),
                                 May([](const LobbyClient& c) { return c.launch.MayRequestReconnect(); })};
  const Action voteYes{list_, "VoteYes", "Vote Yes", On([](LobbyClient& c, int) { c.launch.Vote(true); }),
                       May([](const LobbyClient& c) { return c.launch.MayVote(); })};
  const Action voteNo{list_, "VoteNo", "Vote No", On([](LobbyClient& c, int) { c.launch.Vote(false); }),
                      May([](const LobbyClient& c) { return c.launch.MayVote(); })};
  const Action autoLaunch{list_, "ToggleAutoLaunch", "Auto",
                          On([](LobbyClient& c, int) { c.launch.ToggleAutoLaunchOnSpadsStart(); })};
  const Action unreadyOnGameEnd{list_, "ToggleUnreadyOnGameEnd", "Unready when the game ends",
                                On([](LobbyClient& c, int) { c.launch.ToggleUnreadyOnGameEnd(); })};

  // --- the battle's content ---------------------------------------------------
  const Action sync{list_, "SyncBattle", "Sync",
                    On([](LobbyClient& c, int) { c.contentDownloads.SyncSelectedBattle(); })};
  const Action downloadMap{list_, "DownloadBattleMap", "Download map",
                           On([](LobbyClient& c, int) { c.contentDownloads.DownloadBattleMap(); })};
  const Action downloadEngine{list_, "DownloadBattleEngine", "Download engine",
                              On([](LobbyClient& c, int) { c.contentDownloads.DownloadBattleEngine(); })};
  const Action findMap{list_, "FindBattleMap", "Find",
                       On([](LobbyClient& c, int) { c.contentDownloads.SearchBattleMap(); })};

  // --- the local content, the mirror maps and the downloads ------------------
  const Action scanLocal{list_, "ScanLocal", "Scan Local", On([](LobbyClient& c, int) { c.localContent.QueueScan(); })};
  // The argument: 0 SpringRTS, 1 Dovrak.
  const Action rapidRepo{list_, "RapidRepoPreset", "Rapid repo", On([](LobbyClient& c, int dovrak) {
                           c.contentDownloads.SetRapidRepoSource(dovrak == 1 ? "dovrak" : "springrts");
                         })};
  const Action refreshMirrorIndex{list_, "RefreshMirrorIndex", "Refresh index",
                                  On([](LobbyClient& c, int) { c.contentDownloads.RefreshMapMirrorIndex(); })};
  // The argument: 1 with Ctrl held, 2 with Shift held; the name: the map's
  // archive (a row carries its map, not its place).
  const Action selectMirrorMap{list_, "SelectMirrorRow", "Map",
                               OnNamed([](LobbyClient& c, int keys, const std::string& archive) {
                                 c.contentDownloads.SelectMirrorMapName(archive, (keys & 1) != 0, (keys & 2) != 0);
                               })};
  const Action downloadSelected{list_, "DownloadSelected", "Download",
                                On([](LobbyClient& c, int) { c.contentDownloads.DownloadSelectedMirrorMaps(); })};
  const Action cancelDownload{list_, "CancelDownload", "Cancel download",
                              On([](LobbyClient& c, int) { c.contentDownloads.CancelDownload(); })};
  // The argument: the engine's row.
  const Action useEngine{list_, "UseEngine", "Use",
                         On([](LobbyClient& c, int row) { c.contentDownloads.SetDefaultEngine(row); })};

  // --- the window's own: its chat line, its popup, the cleanup --------------
  const Action sendChat{list_, "SendChat", "Send", OnWindow(&LobbyWindowCalls::sendChat)};
  // The popup's Yes (or Install anyway): what it asked about is done.
  const Action confirmPopup{list_, "ConfirmPopup", "Yes", OnWindow(&LobbyWindowCalls::confirmPopup)};
  // Asks first; deletes nothing.
  const Action rapidCleanup{list_, "RapidCleanup", "Clean rapid cache", OnWindow(&LobbyWindowCalls::rapidCleanup)};
};

}  // namespace palvestrine
