#pragma once
// The lobby window: owner of the lobby settings, the server connection, the
// session model and the battle list, and of the handlers that turn server
// lines into changes of that state. It runs without a window system or OpenGL
// (drawing stays in the view), so every handler can be driven headless.
//
// One file per concern in this folder.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/lobby_window/field_text.h"
#include "app/lobby_window/lobby_tab.h"
#include "app/message_chime.h"
#include "framework/core/wall_clock_budget.h"
#include "framework/windows/gl_window.h"
#include "lobby/content/content_records.h"
#include "lobby/content/content_scan_task.h"
#include "lobby/content/engine_launcher.h"
#include "lobby/content/start_script.h"
#include "lobby/downloads/content_sync_check.h"
#include "lobby/downloads/download_manager.h"
#include "lobby/session/chat_message.h"
#include "lobby/session/lobby_connection.h"
#include "lobby/session/lobby_state.h"
#include "lobby/session/protocol.h"
#include "lobby/session/settings.h"
#include "lobby/session/user_battle_map.h"

class PalvestrineView;

class PalvestrineWindow : public GLWindow {
 public:
  explicit PalvestrineWindow(int windowId = 0);
  ~PalvestrineWindow() override;

  // Loads the settings (dropping a stored engine path that is no
  // executable), adds the view, queues the first local scan, refreshes the
  // map mirror index and connects at once when a user name and a password
  // are stored.
  bool Init() override;
  // Only the first call does anything: ends the engine, disconnects (joining
  // the network thread), waits for a running scan and releases the view.
  void Deinit() override;
  // The per-frame work that runs before drawing: the scan, the engine, the
  // event pump, the automatic reconnect, the autohost's waits and, every half
  // second, the status title. Then the view draws.
  void Draw(double offsetX, double offsetY) override;

  // Full-window mode: no chrome, not movable or resizable, the whole client
  // area, opaque.
  void SetFullWindowMode(bool on);
  // Core::Rate + delta within 1..1000, reported as "rate set to N".
  void StepFrameRate(float delta);
  // The status title: the connection status, the number of battles and of
  // the local engines, maps and games.
  std::string StatusTitle() const;

  // --- event pump and connection state ---------------------------------
  // Drains the connection's events within this frame's budget (the rest
  // waits for the next frames): logs them (sent secrets masked), hands
  // received lines to HandleServerLine, and notices a dropped socket.
  void PumpEvents();
  void HandleConnectionEvent(const palvestrine::LobbyEvent& event);
  void HandleDisconnected(const std::string& reason);
  // The event pump's budget per frame: whichever ends first. Its time is half
  // the wall clock since the last frame, at least 8 ms and at most 40 ms or,
  // at frame rates below 2.5 a second, a tenth of the time between frames (at
  // most 100 ms, a tenth of the slowest rate's): a slow frame rate does not
  // slow the session, and no frame grows long beside its interval.
  static constexpr size_t kMaxEventsPerFrame = 50000;
  WallClockBudget eventTimeBudget{0.5, std::chrono::milliseconds(8), std::chrono::milliseconds(40), 0.1,
                                  std::chrono::milliseconds(100)};
  static constexpr size_t kEventBatch = 64;
  std::string ConnectionStatusText() const;
  // True when connected and logged in; otherwise logs "<action> blocked: ...".
  bool RequireLoggedIn(const std::string& action);

  // --- log ---------------------------------------------------------------
  // To the protocol log and, while the core exists, through Core::Print with
  // the prefix "[Marvolund] ".
  void AppendLog(const std::string& text, bool fromServer);

  // --- account actions ---------------------------------------------------
  bool Connect();
  void Login();
  void Register();
  // Sends the verification code; with none it sends CONFIRMAGREEMENT alone
  // (servers without e-mail verification expect that; one that wants a code
  // refuses and its reason is logged).
  void ConfirmAgreement();
  // Forgets every pending request and the room, and closes the connection.
  void Logout();
  // "host:port".
  std::string ServerAddressText() const;
  // A typed or pasted address ("[scheme://]host[:port][/path]") becomes the
  // server host and port of the settings and the session; not saved.
  void ApplyServerAddress(const std::string& text);
  // One of the two server presets (0 the community's server, 1 the game's);
  // saved, not reconnected.
  void ApplyServerPreset(int index);
  // Asks the download manager for a fresh map mirror index; true when queued.
  bool RefreshMapMirrorIndex();

  // --- map and engine downloads, repository choice (_downloads) ------------------
  // "dovrak" (any case) picks the Dovrak rapid mirror, anything else the
  // default repository; saved.
  void SetRapidRepoSource(const std::string& key);
  // A click on a row of the current map index (Ctrl toggles, Shift extends
  // from the anchor). The selection is kept by archive name, so a refreshed
  // index never turns it into other maps.
  void SelectMirrorMapRow(int row, bool ctrl, bool shift);
  // The same for the row that lists this archive now; nothing when none does.
  void SelectMirrorMapName(const std::string& archive, bool ctrl, bool shift);
  void DownloadSelectedMirrorMaps();
  // The current battle's map by its name in the index; with no index yet
  // the index is refreshed first and the download goes on by itself.
  void DownloadBattleMap();
  // The waiting battle map goes on; while the download manager is busy it
  // keeps waiting (reported once).
  void ContinuePendingMapDownload();
  void DownloadBattleEngine();
  void SearchBattleMap();
  // Engine row of the local content as the default engine (refused for an
  // engine of another platform).
  void SetDefaultEngine(int row);
  // The row of the first index entry whose name (or stem) key equals the map's
  // key; a map name ending in ".0" also matches without it. -1 when none.
  static int FindMirrorMapMatch(const std::string& mapName, const std::vector<palvestrine::MapIndexEntry>& index);
  void ShowMapNotFoundPopup(const std::string& mapName);
  // The map side of a download event: a refreshed index continues a waiting
  // battle map, a failed refresh drops it.
  void HandleMapDownloadEvent(const palvestrine::DownloadEvent& event);
  // Once per frame: a waiting battle map asks for the index or goes on once
  // the download manager is free.
  void PumpPendingMapDownload();
  // Forgets the waiting battle map.
  void ForgetPendingMapDownload();
  // The selected archive names that the index lists, in index order.
  std::vector<std::string> SelectedMirrorNames(const std::vector<palvestrine::MapIndexEntry>& index) const;

  // --- server lines --------------------------------------------------------
  // Runs the handler of the line's command when its word count allows it;
  // any other line changes nothing and sends nothing.
  void HandleServerLine(const std::string& line);

  // --- chat ---------------------------------------------------------------
  void RecordChatMessage(const palvestrine::ChatMessage& message);
  void CheckRingMention(const palvestrine::ChatMessage& message);
  void AddPrivateMessage(const palvestrine::ChatMessage& message, bool notify);
  // Plays the chime (its device is closed by Draw once it ended, or by Deinit).
  void PlayPrivateMessageChime();
  bool IsPrivateMessageFlashActive() const { return pmFlashUntil > Now(); }
  // A channel, "battle" or "pm:<user>" becomes the chat target and the Chat
  // page shows; nothing for "" or the user's own private conversation.
  void SelectChatTarget(const std::string& target);
  // "pm:<user>" as the chat target; nothing for "" or the own name.
  void OpenPrivateConversation(const std::string& user);
  // The chat input to the room (on the Room page) or the chat target; the
  // user's own autohost commands in the room are watched on the way.
  void SendChatLine();
  // The chime's open audio devices.
  palvestrine::ChimePlayer chime;

  // --- battle list ----------------------------------------------------------
  // Whether an announced battle replaces a listed one: the same id, or the
  // same founder (exact name; one founder has at most one listed battle).
  bool MatchReplacedBattle(const palvestrine::BattleInfo& listed, const palvestrine::BattleInfo& announced) const;
  // Every listed battle checked again against the local content; the battle
  // list model follows.
  void RefreshBattleSyncStates();
  // The listed battle of that id, or null.
  palvestrine::BattleInfo* FindListedBattle(int battleId);
  // The founder of the current battle (CurrentBattle) is in game.
  bool IsCurrentBattleRunning() const;

  // --- the room and the local battle status ------------------------------------
  // The room's members rebuilt from who is mapped to the joined battle and
  // the last status heard for each; a colour is picked when none is set.
  void RebuildRoomMembers();
  // Players and spectators of a battle counted into its listed record.
  void RecountBattlePlayers(int battleId);
  // The server's view of the own room row becomes the local status.
  void ApplyOwnRoomStatus();
  void ApplyOwnRoomRow(const palvestrine::BattleMember& member, bool log);
  // Moves the local team and ally to the lowest free ids when forced or when
  // they are out of range or held by another player.
  void AssignFreePlayerSlot(bool force);
  int LowestFreeTeam(bool skipSelf) const;
  int LowestFreeAlly(bool skipSelf) const;
  void ApplyForcedTeam(int team);
  void ApplyForcedAlly(int ally);
  // The side of that name (name keys compare) becomes the local side.
  void ApplyLocalSideName(const std::string& sideName);
  // Team and ally edits wait for the host; a second edit meanwhile is refused.
  void SetLocalTeam(int team);
  void SetLocalAlly(int ally);
  void LeaveBattle();
  bool IsOwnClientInGame() const;

  // --- joining and the user's own choices (_battle_join) ----------------------
  // The listed battle of the battle list's selected row, or null.
  const palvestrine::BattleInfo* SelectedBattle() const;
  // Selects the listed battle of that id and shows the Battles page; false
  // (selection unchanged) when it is not listed.
  bool SelectBattleById(int battleId);
  // Selects that battle and joins it; false when it is not listed.
  bool JoinBattleById(int battleId);
  // Needs the login: leaves the current room first (LEAVEBATTLE), then
  // JOINBATTLE with the battle's script password (made, saved and reused
  // for a rejoin of the same battle) and shows the Room page.
  void JoinSelectedBattle();
  // Play (false) or spectate (true): a change is sent as the battle status,
  // otherwise only the stored preference follows.
  void SetSpectatorPreference(bool spectator);
  // 0xRRGGBB; stored and put into the own rows at once, sent when logged in.
  void SetLocalColour(int rgb);
  // Needs the login: OPENBATTLE with the first local engine, map and game.
  void HostBattle();
  void CycleLocalTeam();
  void CycleLocalAlly();
  void ToggleReady();
  void ToggleSpectator();
  void RecountJoinedBattle();
  void ClearViewFactionIcons();
  // Needs the login: the local ready and spectator flags are stored, put
  // into the own row and sent (a spectator turning player takes a free
  // slot first).
  void SetLocalBattleStatus(bool ready, bool spectator);

  // --- autohost replies -------------------------------------------------------------
  // Battle-room chat for the autohost readers. Only the room's founder (the
  // autohost) is heard, and the user's own lines where they carry the user's
  // own settings commands.
  void HandleAutohostChat(const palvestrine::ChatMessage& message);
  void HandleAutohostVoteFeedback(const palvestrine::ChatMessage& message, bool ownLine);
  // The host refused a team or ally edit: the previous values come back.
  void RestoreRefusedEdit(const std::string& own);
  // The host's answer (if this line is one) to the pending reconnect request.
  void HandleReconnectReply(const palvestrine::ChatMessage& message, const std::string& key,
                            const std::string& ownKey);
  void HandleAutohostStartFeedback(const palvestrine::ChatMessage& message);
  // Option commands and their echoes (max units, start resources, presets)
  // become the joined battle's script tags.
  void ApplyAutohostOptionCommand(const std::string& text);
  // A start-box split command rebuilds the room's start boxes as a preview.
  void ApplyStartBoxSplitCommand(const std::string& text);
  void ApplySkillToUsers(const std::string& userName, double skill);

  // --- launch and autohost requests ---------------------------------------------------
  void LaunchBattle();
  void RequestGameReconnect(bool asSpectator);
  void RequestSpadsStart();
  void Vote(bool yes);
  void ToggleAutoLaunchOnSpadsStart();
  // Whether the end of the engine turns the local status to unready; saved.
  void ToggleUnreadyOnGameEnd();
  // The per-frame end of the autohost's waits: the reconnect deadline, the
  // vote prompt's expiry and the vote cool-down.
  void ExpireAutohostWaits();

  // --- sync (_sync) ------------------------------------------------------------------
  // Hands the battle of the Sync button (on the Room page the joined one,
  // elsewhere the selected row) to the download manager; a queued sync opens
  // the popup that follows its events.
  void SyncSelectedBattle();
  // Every listed battle checked again, the joined one last.
  void RefreshRoomBattleSync();
  // The "Sync failed" popup and an error notification with the message.
  void ShowSyncFailedPopup(const std::string& message);
  // The download manager's events: log, progress bars, the sync popup, the
  // sync-failed popup and the rescan they ask for.
  void PumpDownloadEvents();
  // Whether the map download percentage is the download of that map.
  bool MapPercentIsFor(const std::string& mapName) const;

  // --- the engine process (_engine) ---------------------------------------------------
  // Once per frame: reports the launched engine's end (exit code, or the
  // signal that ended it) and, with unready_on_game_end, turns the local
  // status to unready.
  void PollEngineProcess();
  // The launched engine is still running (its end is reported first when it
  // has just ended).
  bool IsEngineRunning();
  // At shutdown: no child outlives the program, so a running engine is ended
  // (SIGTERM, then SIGKILL) and its end reported.
  void EndEngineProcess();

  void SwitchToRoomPage();
  // The login name of the session, else the stored user name.
  std::string OwnName() const;

  // Seconds on the window clock (SDL ticks times 0.001 unless replaced).
  double Now() const;
  void SetClock(std::function<double()> clock) { clock_ = std::move(clock); }

  // --- local content scan (_local_content) -------------------------------
  // Starts a background scan with a copy of the settings; while one runs, a
  // request is remembered and makes exactly one follow-up scan.
  void QueueLocalContentScan();
  // Takes over a finished scan (once per frame, from Draw): replaces the
  // database and drops the side-list cache. A failed scan is logged and
  // keeps the database.
  void PollLocalContentScan();

  // --- sides (_sides) ----------------------------------------------------
  // The joined battle when it is listed, else the selected row, else null.
  const palvestrine::BattleInfo* CurrentBattle() const;
  // The side names of the current battle's game, cached per game name until
  // the next scan is taken over. Never empty.
  std::vector<std::string> SideListForCurrentBattle();
  // The chosen side while the server has not echoed it, else the list entry
  // of localSide (wrapped into the list).
  std::string LocalSideLabel();
  // Needs the login. Any index is wrapped into the list; the side is
  // recorded as pending, announced by name (script tag) and sent in the
  // battle status.
  void SetLocalSide(int index);
  // The next or previous side, from a pending choice when there is one.
  void CycleLocalSide(bool forward);

  // --- modal popup (_popup) and the rapid/pool/cache cleanup
  // (_rapid_cleanup) ----------------------------------------------------------
  // Closes the popup; a confirmation closed this way is disarmed.
  void CloseModalPopup();
  // The popup's confirm button: closes it, and runs the cleanup when it was
  // the cleanup's confirmation.
  void ConfirmModalDialog();
  // Opens the confirmation; deletes nothing.
  void RequestRapidCleanup();
  // Empties rapid, pool and cache in the engine data folder, shows the
  // report and queues a scan.
  void RunRapidCleanup();

  // --- the view (_view) ------------------------------------------------------
  // Adds the view as the only child (key 0), covering the client area; sets
  // `view`.
  void AddView();

  // --- owned state ----------------------------------------------------------
  palvestrine::Settings settings;
  palvestrine::LobbyConnection connection;
  palvestrine::LobbyState lobbyState;
  palvestrine::BattleListModel battleList;
  // The last local content scan, and the check of battles against it.
  palvestrine::LocalContentDatabase localContent;
  palvestrine::ContentSyncChecker syncChecker;
  // Downloads run one at a time on its worker; destroyed (joined) after the
  // members declared below it.
  palvestrine::DownloadManager downloads;
  palvestrine::LocalContentScanTask scanTask;
  // Another scan was asked for while one ran.
  bool scanFollowUp = false;
  palvestrine::StartScriptWriter scriptWriter;
  palvestrine::EngineLauncher engineLauncher;
  // The engine launched last, tracked by the process id of its spawn; one
  // at a time. enginePid is -1 while none is tracked.
  platform::ChildProcess engineProcess;
  int enginePid = -1;

  // --- window fields ----------------------------------------------------------
  // The only child, owned by the child map; null before Init and after Deinit.
  PalvestrineView* view = nullptr;
  bool fullWindow = false;
  palvestrine::LobbyTab activeTab = palvestrine::LobbyTab::Login;
  palvestrine::FocusField focusField = palvestrine::FocusField::None;
  std::string chatInput;
  int chatCaret = 0;
  // Chat lines sent, oldest first; the unsent line kept while browsing them;
  // the position browsed (-1 none).
  std::vector<std::string> chatHistory;
  std::string chatUnsentLine;
  int chatHistoryIndex = -1;
  std::string mapSearch;
  // The page buttons list as the Settings page edits it.
  std::string topButtonsText;
  std::deque<palvestrine::ChatMessage> chatMessages;  // the newest kHistoryLines
  int joinedBattleId = -1;
  int pendingBattleId = -1;
  int localTeam = 0;
  int localAlly = 0;
  int localSide = 0;
  int localColour = -1;
  bool localReady = false;
  bool localSpectator = false;
  bool handshakeSeen = false;
  bool loginPending = false;
  bool registrationPending = false;
  bool confirmationPending = false;
  bool statusRequestPending = false;
  bool rejoinPending = false;
  bool autobalanceOn = false;
  bool editAwaitingHost = false;
  int editPreviousTeam = 0;
  int editPreviousAlly = 0;
  bool autoLaunchOnStart = false;
  bool startRequested = false;
  bool spadsAuthPending = false;
  bool spadsAuthAsSpectator = false;
  bool spadsAuthorized = false;
  double spadsAuthDeadline = 0.0;
  // Download progress of the battle's engine, game and map (-1 none).
  int enginePercent = -1;
  int gamePercent = -1;
  int mapPercent = -1;
  bool votePromptOpen = false;
  double votePromptExpiry = 0.0;
  double voteCooldownUntil = 0.0;
  double lastRingTime = 0.0;
  std::vector<palvestrine::StartRect> startRects;
  palvestrine::UserBattleMap battleByUser;
  std::unordered_map<std::string, palvestrine::BattleMember> lastMemberByUser;
  // The names of lastMemberByUser by name key, for the tags that name players.
  palvestrine::NameKeyIndex lastMemberNames;
  // Exact user names asked with GETUSERINFO on this connection.
  std::unordered_set<std::string> userInfoRequested;
  bool ranksUnsupported = false;
  std::string sideListCacheKey;
  std::vector<std::string> sideListCache;
  bool sideListCacheValid = false;
  bool sideChangePending = false;
  int pendingSideIndex = -1;
  std::string pendingSideLabel;
  bool popupOpen = false;
  bool popupConfirm = false;
  bool popupRapidCleanup = false;
  bool popupSync = false;
  // The sync the popup followed ended well: its subtitle says so.
  bool popupSyncSucceeded = false;
  // The map the map download percentage belongs to (as the download names it).
  std::string mapPercentName;
  std::string popupTitle;
  std::string popupText;
  std::string mirrorStatusText;
  // A battle's map waits for the map mirror index.
  bool mapDownloadPending = false;
  std::string pendingMapName;
  // Our index refresh for it runs; its refresh completed; the wait for a busy
  // download manager was reported.
  bool pendingMapIndexAsked = false;
  bool pendingMapIndexArrived = false;
  bool pendingMapWaitReported = false;
  // The Downloads selection: archive names of the map index; the last and the
  // anchor row's names.
  std::set<std::string> mirrorSelection;
  std::string mirrorLastName;
  std::string mirrorAnchorName;
  // Grows with every local content database taken over.
  uint64_t localContentRevision = 0;
  std::string verificationCode;
  // When the automatic reconnect fires; 0 none.
  double reconnectDue = 0.0;
  // The status title was last set then.
  double lastTitleUpdate = 0.0;
  // The chat tab flashes until then; 0 none.
  double pmFlashUntil = 0.0;
  bool shutDown = false;

  // --- keyboard and fields (_keyboard) -------------------------------------------
  // Popup keys, paste and copy, page and command hotkeys, field editing.
  bool EventKeyPressed(int key, bool shift, bool ctrl, bool alt) override;
  void SetFocusField(palvestrine::FocusField field);
  // One typed byte into the focused field; false when none is focused or
  // the byte is a control byte.
  bool InsertFieldChar(char c);
  bool PasteClipboard();
  void EditFocusedField(int key, bool shift);
  void StepChatHistory(int delta);
  void LeaveChatHistory();
  void SetTab(int index);
  void SelectBattleRowAndShow(int row);
  // The text a field edits (null for None and the port, which is a number).
  std::string* FieldText(palvestrine::FocusField field);
  // After the text of `field` changed: the settings and the session follow.
  void FieldChanged(palvestrine::FocusField field);

  // The password as typed, in memory only: the settings get its digest.
  std::string passwordInput;
  // The server address as typed while its field has the focus.
  std::string serverAddressInput;
  palvestrine::TypedByteGate typedGate;

  // --- links (_links) ----------------------------------------------------------------
  // A link from chat or the log: refused unless it may be opened (http or
  // https, no control character or quote); otherwise the popup shows the
  // whole address and asks first. Yes opens it (ConfirmModalDialog).
  void RequestOpenLink(const std::string& url);
  // The address waiting for the user's Yes; empty for other popups.
  std::string popupLink;
  // Hands an address to the system as one argument; the error text on failure.
  std::function<bool(const std::string& url, std::string& error)> linkOpener;

 private:
  // The scan's database replaces the last one.
  void TakeOverScan(palvestrine::LocalContentDatabase database);
  // A stored engine path that is not an executable is dropped once, saved.
  void DropStoredEngineUnlessExecutable();

  using Handler = void (PalvestrineWindow::*)(const palvestrine::ProtocolLine&);
  struct Command {
    const char* name;
    size_t minWords;
    Handler handler;
  };
  static const std::vector<Command>& CommandTable();

  void Send(const std::string& line) { connection.SendLine(line); }
  // Ring notifications share one clock: at most one in any 2 seconds.
  bool TakeRingSlot();
  // A notification of the window manager, when the core has one.
  static void Notify(int level, const std::string& title, const std::string& text, int milliseconds = 7000);

  // Handshake, login, registration and agreement.
  void HandleTasServer(const palvestrine::ProtocolLine& line);
  void HandleAccepted(const palvestrine::ProtocolLine& line);
  void HandleDenied(const palvestrine::ProtocolLine& line);
  void HandleAgreement(const palvestrine::ProtocolLine& line);
  void HandleAgreementEnd(const palvestrine::ProtocolLine& line);
  void HandleRegistrationDenied(const palvestrine::ProtocolLine& line);
  void HandleRegistrationAccepted(const palvestrine::ProtocolLine& line);
  void HandleFailed(const palvestrine::ProtocolLine& line);

  // Users and channels.
  void HandleAddUser(const palvestrine::ProtocolLine& line);
  void HandleUserInfo(const palvestrine::ProtocolLine& line);
  void HandleRemoveUser(const palvestrine::ProtocolLine& line);
  void HandleClientStatus(const palvestrine::ProtocolLine& line);
  void HandleJoin(const palvestrine::ProtocolLine& line);
  void HandleChannels(const palvestrine::ProtocolLine& line);
  void HandleClients(const palvestrine::ProtocolLine& line);
  void HandleJoined(const palvestrine::ProtocolLine& line);
  void HandleLeft(const palvestrine::ProtocolLine& line);

  // Chat.
  void HandleSaid(const palvestrine::ProtocolLine& line);
  void HandleSaidEx(const palvestrine::ProtocolLine& line);
  void HandleSaidPrivate(const palvestrine::ProtocolLine& line);
  void HandleSaidPrivateEx(const palvestrine::ProtocolLine& line);
  void HandleRing(const palvestrine::ProtocolLine& line);
  void HandleSaidBattle(const palvestrine::ProtocolLine& line);
  void HandleSaidBattleEx(const palvestrine::ProtocolLine& line);
  void HandleChannelChat(const palvestrine::ProtocolLine& line, bool action);
  void HandlePrivateChat(const palvestrine::ProtocolLine& line, bool action);
  void HandleBattleChat(const palvestrine::ProtocolLine& line, bool action);

  // Battles and the battle room.
  void HandleBattleOpened(const palvestrine::ProtocolLine& line);
  void HandleBattleClosed(const palvestrine::ProtocolLine& line);
  void HandleUpdateBattleInfo(const palvestrine::ProtocolLine& line);
  void HandleJoinedBattle(const palvestrine::ProtocolLine& line);
  void HandleAddStartRect(const palvestrine::ProtocolLine& line);
  void HandleRemoveStartRect(const palvestrine::ProtocolLine& line);
  void HandleLeftBattle(const palvestrine::ProtocolLine& line);
  void HandleClientBattleStatus(const palvestrine::ProtocolLine& line);
  void HandleForceTeamNo(const palvestrine::ProtocolLine& line);
  void HandleForceAllyNo(const palvestrine::ProtocolLine& line);
  void HandleJoinBattle(const palvestrine::ProtocolLine& line);
  void HandleJoinBattleFailed(const palvestrine::ProtocolLine& line);
  void HandleRequestBattleStatus(const palvestrine::ProtocolLine& line);
  void HandleSetScriptTags(const palvestrine::ProtocolLine& line);

  // The own member row of the room (exact own name), or null.
  palvestrine::BattleMember* OwnRoomRow();
  // A member that is the user: the own name or the stored user name.
  bool IsSelf(const std::string& memberName) const;
  // The battle list model after the listed battle of that id changed (or
  // was appended); the whole list when it is not listed.
  void SyncBattleRow(int battleId);
  // Another player (not a spectator; not the user when skipSelf) holds the
  // value in that field (team or ally).
  bool HeldByPlayer(int palvestrine::BattleMember::*field, int value, bool skipSelf) const;
  // The lowest team or ally id no such player holds; `current` clamped when
  // all sixteen are held.
  int LowestFreeId(int palvestrine::BattleMember::*field, int current, bool skipSelf) const;
  void ApplyForcedId(int& local, int palvestrine::BattleMember::*field, int value, const char* logText);
  // Logs that a battle line was ignored because its battle id did not read.
  void IgnoreBattleLine(const palvestrine::ProtocolLine& line);
  // The announced battle's founder is mapped into it and the counts follow.
  void SeatFounder(const palvestrine::BattleInfo& battle);
  // Ends what belongs to the room the user was in: autohost requests and
  // their waits, the vote prompt.
  void EndRoomRequests();
  // The own room row takes the local ready, spectator, team and ally.
  void PutLocalStatusInOwnRow();
  // Sends MYBATTLESTATUS with the local status.
  void SendLocalBattleStatus();
  // Sends MYBATTLESTATUS with the local ready, side and colour and these values.
  void SendBattleStatusWith(bool spectator, int team, int ally);
  // Asks the host for another team (or ally) for the user; the previous
  // values come back when the host refuses.
  void RequestTeamOrAllyEdit(bool team, int value);
  // Ends the reconnect request to the autohost; `authorized` allows one launch.
  void ResetReconnectRequest(bool authorized);
  // Closes the modal popup, or opens it with that text.
  void ResetPopup();
  void OpenPopup(const std::string& heading, const std::string& body, bool confirm, bool rapidCleanup);
  // The link the user confirmed, to the system (checked again first).
  void OpenConfirmedLink(const std::string& url);
  // The Sync button's battle; `joinedForLackOfRow` tells that the joined
  // battle was taken off the Room page because no row is selected.
  const palvestrine::BattleInfo* SyncTargetBattle(bool& joinedForLackOfRow);
  // Writes the battle's start script and starts the engine on it.
  void StartBattleEngine(const palvestrine::BattleInfo& battle);

  std::function<double()> clock_;
  // The channel of the CLIENTS lines being received in a row: a member list
  // may span several consecutive lines.
  std::string clientsListChannel_;
};

namespace palvestrine {

// The entries joined with ", ".
std::string JoinWithComma(const std::vector<std::string>& entries);

// The user of a private chat target ("pm:" and at least one more byte);
// "" for any other target.
std::string StripPmPrefix(const std::string& target);
// A private chat target or channel.
inline bool IsPrivateTarget(const std::string& target) { return !StripPmPrefix(target).empty(); }
// A room line that asks the autohost to start: exactly "!start" or
// "!forcestart" once reduced to its name key (a line announcing that a game
// is starting is none).
bool IsStartCommand(const std::string& line);

}  // namespace palvestrine
