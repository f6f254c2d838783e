#pragma once
// The lobby client: the settings, the server connection, the session model,
// the battle list, the chat lists, the downloads, the local content and the
// engine run, with the state groups that the server lines and the user's
// commands change. It knows nothing of windows, drawing or the application
// core: what the player must see goes to its window as notices, so
// everything it does runs headless.
//
// One folder per concern below this one, each a layer of its own in the
// order the client builds them. Each concern is built after the concerns it
// calls and handed, once, in the constructor (life_cycle.cpp), the services
// every concern shares (the client itself, as ClientServices) and those
// concerns. What a concern tells the client (a login, a scan, a game's end,
// the room's own notice, the user's own room line, what the autohost said)
// goes up through a callback that the client answers (concern_events.cpp),
// calling the concerns that follow: no concern calls one built after it.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/wall_clock_budget.h"
#include "lobby/client/account/account.h"
#include "lobby/client/autohost/autohost_talk.h"
#include "lobby/client/battles/battle_listing.h"
#include "lobby/client/chat/chat.h"
#include "lobby/client/choices/room_choices.h"
#include "lobby/client/content/local_content.h"
#include "lobby/client/downloads/content_downloads.h"
#include "lobby/client/engine/engine_run.h"
#include "lobby/client/launch/battle_launch.h"
#include "lobby/client/rejoin/room_rejoin.h"
#include "lobby/client/room/battle_room.h"
#include "lobby/client/server_commands.h"
#include "lobby/client/services/client_notice.h"
#include "lobby/client/services/client_services.h"
#include "lobby/client/services/lobby_tab.h"
#include "lobby/content/content_records.h"
#include "lobby/session/chat_history.h"
#include "lobby/session/chat_message.h"
#include "lobby/session/lobby_connection.h"
#include "lobby/session/lobby_state.h"
#include "lobby/session/protocol.h"
#include "lobby/session/settings.h"
#include "lobby/session/settings_saver.h"

namespace palvestrine {

class LobbyClient : public ClientServices {
 public:
  // The scans read the map info inside map archives.
  LobbyClient();
  LobbyClient(const LobbyClient&) = delete;
  LobbyClient& operator=(const LobbyClient&) = delete;

  // --- life cycle -----------------------------------------------------------
  // Loads the settings (dropping a stored engine path that is no
  // executable) and takes the session's server, name and stored choices
  // from them.
  void Open();
  // Queues the first local scan, refreshes the map mirror index and
  // connects at once when a user name and a password are stored.
  void Start();
  // Ends the engine, disconnects (joining the network thread), waits for a
  // running scan and unloads the engine library.
  void Close();
  // The per-frame work: the scan, the engine, the event pump, the automatic
  // reconnect and the autohost's waits. `now` is the clock of a client that
  // was given none. True when what the window shows may have changed: work
  // in flight changes it as it goes, and so does whatever arrived.
  bool Pump(double now);
  // Called from the network thread after each event it queues, so that a
  // main loop waiting for input wakes for the server's lines. Set before
  // Start.
  void SetWake(std::function<void()> wake) { connection.SetEventWake(std::move(wake)); }
  // What the window must show since the last call, oldest first.
  std::vector<ClientNotice> TakeNotices();
  // The session's timed work in Pump: the due reconnect, the end of the wait
  // for a lost room's host and the channel list asked for again.
  void PumpSessionTimers();

  // Seconds on the client's clock: the one it was given, else the time of
  // the last Pump.
  double Now() const override;
  void SetClock(std::function<double()> clock) { clock_ = std::move(clock); }
  // The page the window shows, told by the window whenever it may have
  // changed (read where a line or a command depends on it); Login at first.
  void SetShownPage(LobbyTab page) { shownPage_ = page; }
  LobbyTab ShownPage() const override;
  // Every log line also goes here (the window prints it to the console).
  void SetLogPrinter(std::function<void(const std::string&)> printer) { logPrinter_ = std::move(printer); }
  // Plays the private-message chime at once, so that what it logs keeps its
  // place among the log lines; with none, the chime goes to the notices.
  void SetChimePlayer(std::function<void()> player) { chimePlayer_ = std::move(player); }

  // Saves the settings when they differ from those last saved; a failure
  // is logged, notified once per reason and kept in settingsSaveProblem (the
  // Settings page shows it) until a save succeeds. In the background (the
  // program), the file is written by a thread of its own, the outcome taken
  // in Pump; Close writes what still waits.
  bool StoreSettings() override;
  void SaveSettingsInBackground() { settingsSaver_.Background(); }
  // The settings files written (or tried) so far.
  uint64_t SettingsWrites() const { return settingsSaver_.Writes(); }
  std::string settingsSaveProblem;
  // The captions of the page buttons the player chose, in order: stored and
  // saved. None leaves the stored ones as they are (false); both are logged.
  bool SetLobbyTopButtons(std::vector<std::string> labels);

  // --- log ---------------------------------------------------------------
  // To the protocol log and to the log printer. `dropped`: the bytes of a
  // received line that the connection did not keep, said in the cut note.
  void AppendLog(std::string text, bool fromServer, size_t dropped = 0);
  void Log(const std::string& text) override { AppendLog(text, false); }

  // --- notices ------------------------------------------------------------
  void Notify(int level, const std::string& title, const std::string& text,
              int milliseconds = kNotifyMilliseconds) override;
  // The chime plays at once when a chime player is set.
  void Post(ClientNotice notice) override;
  void ShowPage(LobbyTab page) override;
  void EnterRoomPage() override;

  // --- event pump and connection state ---------------------------------
  // Drains the connection's events within this frame's budget (the rest
  // waits for the next frames): logs them (sent secrets masked), hands
  // received lines to HandleServerLine, and notices a dropped socket.
  void PumpEvents();
  void HandleConnectionEvent(const LobbyEvent& event);
  void HandleDisconnected(const std::string& reason);
  // The event pump's budget per frame: whichever ends first. Its time is half
  // the wall clock since the last frame, at least 8 ms and at most 40 ms at
  // any frame rate, so no frame grows long; at a slow rate the handling is
  // cheap enough that 40 ms a frame still keeps up with a flood (100,000
  // chat lines in two frames at 1 frame a second).
  static constexpr size_t kMaxEventsPerFrame = 64000;
  WallClockBudget eventTimeBudget{0.5, std::chrono::milliseconds(8), std::chrono::milliseconds(40)};
  // A batch holds at most kEventBatch events and kEventBatchBytes of text
  // (a longer line comes alone), so the time is checked after each huge line.
  static constexpr size_t kEventBatch = 256;
  static constexpr size_t kEventBatchBytes = size_t{64} << 10;

  // --- server lines --------------------------------------------------------
  // Runs the handler of the line's command when its word count allows it;
  // any other line changes nothing and sends nothing. `dropped`: the bytes
  // of the line that the connection did not keep.
  void HandleServerLine(const std::string& line, size_t dropped = 0);
  // Every command word the dispatcher runs a handler for, with the concern
  // that handles it (the rows of ServerCommands() must agree).
  struct DispatchedCommand {
    std::string_view word;
    ServerLineConcern concern;
  };
  static std::vector<DispatchedCommand> DispatchedCommands();

  // --- the autohost ----------------------------------------------------------
  // The per-frame end of the autohost's waits.
  void ExpireAutohostWaits() { autohost.ExpireWaits(); }

  // --- the engine process ----------------------------------------------------------
  // Once per frame: reports the launched engine's end and, with
  // unready_on_game_end, turns the local status to unready.
  void PollEngineProcess() { engineRun.Poll(); }

  // --- the user ---------------------------------------------------------------
  std::string OwnName() const override;
  bool IsSelf(const std::string& name) const override;
  bool RequireLoggedIn(const std::string& action) const override { return account.RequireLoggedIn(action); }

  // --- owned state ----------------------------------------------------------
  Settings settings;
  LobbyConnection connection;
  LobbyState lobbyState;
  BattleListModel battleList;

  // --- the concerns, each built after the ones it calls ------------------------
  // What each tells the client, the client answers (concern_events.cpp).
  // The last local content scan and the scans that replace it; a database
  // taken over drops the side-list cache and checks the battles again.
  LocalContent localContent;
  // The engine launched last; one at a time.
  EngineRun engineRun;
  // What the room's autohost and the user are talking about; battle chat
  // goes to it.
  AutohostTalk autohost;
  // The room the user is in or joining, and who is in which battle.
  BattleRoom room;
  // The chat history, the channels joined and the private conversations;
  // the chat lines and the player's typed lines go to it.
  Chat chat;
  // The battles the server announces, closes and updates; the selected and
  // the current one.
  BattleListing listing;
  // The login, the registration and the reconnect.
  Account account;
  // Whether and when the room a lost connection left is joined again.
  RoomRejoin rejoin;
  // The launch of the current battle and the user's requests to its autohost.
  BattleLaunch launch;
  // The downloads, the map mirror, the battle sync and the progress bars;
  // its download worker is joined before the members declared above it go.
  ContentDownloads contentDownloads;
  // The player's way into a room and out of it, and the own status choices.
  RoomChoices choices;

 private:
  // A stored engine path that is not an executable is dropped once, saved.
  void DropStoredEngineUnlessExecutable();

  using Handler = void (LobbyClient::*)(const ProtocolLine&);
  struct Command {
    const char* name;
    size_t minWords;
    Handler handler;
  };
  static const std::vector<Command>& CommandTable();

  // A login's burst (the status, every channel joined again, a rejoin, the
  // channel list) goes paced under the flood limit, and is never dropped.
  void Send(const std::string& line) override {
    if (inLoginBurst_) return SendInLoginBurst(line);
    connection.SendLine(line);
  }
  void SendInLoginBurst(const std::string& line) override {
    connection.SendPacedLine(line, LobbyConnection::Paced::Kept);
  }
  void SendNewest(const std::string& line) override;
  // At most this many lines of one command sent with SendNewest go at once
  // in a while of this many seconds; the rest wait, paced.
  static constexpr int kNewestPromptLines = 4;
  static constexpr double kNewestPromptSeconds = 1.0;

  // --- what the concerns tell the client (concern_events.cpp) ---------------
  // The account: a login, a logout.
  void AfterLogin();
  void AfterLogout();
  // Logged in as another account than before: nothing of the first one's
  // chat, room or waiting map stays, and the window drops its typed lines.
  void ForgetAccount();
  // The local content: a database taken over, a scan ended (`scanned`: it
  // read the folders).
  void ContentTakenOver();
  void AfterScan(bool scanned);
  // The engine run: the game ended.
  void AfterGameEnded();
  // The room: its own notice for its chat. The chat: the user's own line to
  // the room.
  void AddRoomNotice(const ChatMessage& notice);
  void AfterOwnRoomLine(const std::string& line);
  // The autohost talk: what the autohost (or the user's echoed line) said.
  void AfterEditRefused();
  void AfterTeamsBalanced();
  void AfterOptionLine(const std::string& text);
  void AfterStartBoxLine(const std::string& text);
  void AfterSpectatorAuthorized();
  void AfterGameStarted(bool requested, const std::string& text);
  void AfterReconnectLaunch();

  // An announced battle, listed between the rejoin's look at it and its act.
  void HandleBattleOpened(const ProtocolLine& line);
  // Users.
  void HandleAddUser(const ProtocolLine& line);
  void HandleUserInfo(const ProtocolLine& line);
  void HandleRemoveUser(const ProtocolLine& line);
  void HandleClientStatus(const ProtocolLine& line);
  // Lists the user (said once on the Log page when the list is full).
  bool UpsertUser(const LobbyUser& user);
  // A line that names something by a word past its bound: said on the Log
  // page once for each command.
  void RefuseOverlongLine(const ProtocolLine& line, size_t wordBytes);

  // A save's outcome: logged, and said once per reason when it failed.
  bool ReportSettingsSave(const SettingsSaver::Outcome& outcome);

  // Declared last: it is ended (writing what waits) before the rest goes.
  SettingsSaver settingsSaver_;
  std::function<double()> clock_;
  // While the server's ACCEPTED is handled.
  bool inLoginBurst_ = false;
  // The lines of each command sent with SendNewest that went at once since
  // `since` (a while of kNewestPromptSeconds).
  struct PromptLines {
    double since = 0.0;
    int count = 0;
  };
  std::map<std::string, PromptLines> newestPrompt_;
  double pumpNow_ = 0.0;
  bool userCapLogged_ = false;
  std::set<std::string> overlongCommandsLogged_;
  LobbyTab shownPage_ = LobbyTab::Login;
  std::function<void(const std::string&)> logPrinter_;
  std::function<void()> chimePlayer_;
  std::vector<ClientNotice> notices_;
  // The page of the last page notice not yet taken.
  bool pageSwitched_ = false;
  LobbyTab switchedPage_ = LobbyTab::Login;
};

}  // namespace palvestrine
