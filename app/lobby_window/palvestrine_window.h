#pragma once
// The lobby window: the lobby's UI state (page, focus, fields, chat input and
// history, popup, flash, title) over the lobby client it owns. Its Draw pumps
// the client and applies the client's notices; the view draws both.
//
// One file per concern in this folder.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "app/lobby_window/client_command_runner.h"
#include "app/lobby_window/client_content_commands.h"
#include "app/lobby_window/field_text.h"
#include "app/lobby_window/focus_field.h"
#include "app/lobby_window/lobby_actions.h"
#include "app/lobby_window/message_chime.h"
#include "app/lobby_window/view_commands.h"
#include "app/lobby_window/window_view.h"
#include "framework/core/wall_clock_budget.h"
#include "framework/widgets/gl_text_input.h"
#include "framework/windows/gl_window.h"
#include "lobby/client/lobby_client.h"

class PalvestrineWindow : public GLWindow, public palvestrine::LobbyWindowCommands {
 public:
  explicit PalvestrineWindow(int windowId = 0);
  ~PalvestrineWindow() override;

  // Loads the settings (dropping a stored engine path that is no
  // executable), adds the view, queues the first local scan, refreshes the
  // map mirror index and connects at once when a user name and a password
  // are stored (that first work later with `firstWorkAfterFirstFrame`).
  bool Init() override;
  // Only the first call does anything: ends the engine, disconnects (joining
  // the network thread), waits for a running scan and releases the view.
  void Deinit() override;
  // The per-frame work that runs before drawing: the scan, the engine, the
  // event pump, the automatic reconnect, the autohost's waits and, every half
  // second, the status title. Then the view draws.
  void Draw(double offsetX, double offsetY) override;
  // The work of every frame besides drawing (the server's lines, the scan,
  // the engine, timeouts); the loop runs it whether a frame is drawn or not.
  // True when what the window shows may have changed. Draw runs it when
  // nothing did since the last Draw.
  bool Tick();
  // The first work (scan, map index, connect) waits for the second tick, so
  // the first frame reaches the screen before threads and child processes
  // compete with it. Handed over by the program's wiring before Init.
  bool firstWorkAfterFirstFrame = false;

  // Full-window mode: no chrome, not movable or resizable, the whole client
  // area, opaque.
  void SetFullWindowMode(bool on);
  // Core::Rate + delta within 1..1000, reported as "rate set to N".
  void StepFrameRate(float delta) override;

  // --- chat (chat_send.cpp) ------------------------------------------------------
  // Plays the chime (its device is closed by Draw once it ended, or by Deinit).
  void PlayPrivateMessageChime();
  bool IsPrivateMessageFlashActive() const override { return pmFlashUntil > Now(); }
  // A channel, "battle" or "pm:<user>" becomes the chat target and the Chat
  // page shows; nothing for "" or the user's own private conversation.
  void SelectChatTarget(const std::string& target) override;
  // The chat input to the room (on the Room page) or the chat target; the
  // user's own autohost commands in the room are watched on the way.
  void SendChatLine();
  // The conversation the chat field is for: "battle:<room>" on the Room
  // page (the room's chat serial, which a rejoin under another id keeps),
  // else the chat target ("main" when there is none).
  std::string ChatConversation() const;
  // The conversation of the message field on the page shown; empty on a
  // page without one, and on the Room page while no room is joined.
  std::string ShownConversation() const;
  // The chat field shows the line typed for the conversation on screen:
  // when that changed (a page switch, another chat target, a rejoin), the
  // line typed so far is kept for its own conversation and the new one's
  // comes back. Called before every edit, every send and every frame.
  void FollowChatConversation();
  // Another account logged in: the lines typed, kept and sent under the
  // first one all go.
  void ForgetTypedLines();
  // A line the server did not pass on goes back to its conversation's field
  // (a room's line to its room's, `room` not 0) when that holds nothing
  // else.
  void RestoreRefusedLine(const std::string& conversation, uint64_t room, const std::string& line);
  // Another account logged in: all the window shows of the first goes with
  // it: its typed and sent lines, its toasts, a link from its chat waiting
  // in the popup, the view's selection in its lines. (The client forgets
  // its chat, room and Log page lines; the log files stay.)
  void ForgetAccountShown();
  // The conversation the chat field is for, in the player's words: the
  // room "its title" of its host, "#main" or the other user's name.
  std::string ChatConversationName() const;
  // The chime's open audio devices.
  palvestrine::ChimePlayer chime;

  // Seconds on the window clock (SDL ticks times 0.001 unless replaced); the
  // client runs on it.
  double Now() const override;
  void SetClock(std::function<double()> clock) { clock_ = std::move(clock); }

  // --- modal popup (popup.cpp) and the rapid/pool/cache cleanup
  // (rapid_cleanup.cpp) ----------------------------------------------------------
  // Closes the popup (every popup field cleared); a confirmation closed this
  // way is disarmed.
  void CloseModalPopup() override;
  // The popup's confirm button: closes it, and runs the cleanup when it was
  // the cleanup's confirmation.
  void ConfirmModalDialog();
  // Opens the confirmation; deletes nothing.
  void RequestRapidCleanup();
  // A press gives the keys back (KeysHeld).
  void PointerPressed() override { keysHeld_ = false; }

  // --- the view (view.cpp) ------------------------------------------------------
  // The client and the window's state as the view reads them.
  const palvestrine::LobbyClient& Model() const override { return client; }
  const palvestrine::LobbyWindowShown& Shown() const override { return shown_; }
  // What the view draws with this frame: the window's clock and what the
  // window manager's core has.
  palvestrine::LobbyFrame FrameContext() const override;

  // --- owned state ----------------------------------------------------------
  // The lobby client under this window.
  palvestrine::LobbyClient client;

 private:
  // The client is told the page shown before it works: a page set by a test
  // or a notice reaches it here.
  palvestrine::ClientCommandRunner runner_{client, [this] { client.SetShownPage(activeTab); },
                                           [this] { ApplyNotices(); }};

 public:
  // The client's commands by concern, as the view sends them (each command's
  // notices applied at once, so the page, the popup and the notifications
  // follow it).
  palvestrine::ClientContentCommands contentCommands{runner_};
  // The player's actions: the view's controls and the window's keys hold
  // them.
  const palvestrine::LobbyActions actions{
      runner_,
      client,
      {[this] { SendChatLine(); }, [this] { ConfirmModalDialog(); }, [this] { RequestRapidCleanup(); }}};
  // All the view may do, handed to it where it is made.
  palvestrine::ViewCommands Commands() { return {*this, contentCommands, actions}; }
  // A client command or query that is no view command (server lines, the
  // pumps, tests' steps): `command` runs on the client, then its notices are
  // applied.
  template <typename F>
  auto Run(F&& command) -> decltype(command()) {
    return runner_([&](palvestrine::LobbyClient&) { return command(); });
  }

  // --- window fields ----------------------------------------------------------
  // The only child, owned by the child map; null before Init and after Deinit.
  palvestrine::LobbyWindowView* view = nullptr;
  // Makes the view as this window's child; handed over by the program's
  // wiring before Init.
  std::function<palvestrine::LobbyWindowView*(PalvestrineWindow&)> viewMaker;
  bool fullWindow = false;
  palvestrine::LobbyTab activeTab = palvestrine::LobbyTab::Login;
  std::string chatInput;
  int chatCaret = 0;
  // The lines typed and not sent for the conversations not on screen, with
  // their carets; a room's only while it is the room joined.
  struct ChatDraft {
    std::string text;
    int caret = 0;
  };
  std::map<std::string, ChatDraft> chatDrafts;
  // Chat lines sent, oldest first.
  std::vector<std::string> chatHistory;
  // The position browsed in them (-1 none) and the unsent line kept
  // meanwhile; LeaveChatHistory resets both.
  struct ChatHistoryWalk {
    int index = -1;
    std::string unsentLine;
  };
  const ChatHistoryWalk& HistoryWalk() const { return historyWalk_; }
  std::string mapSearch;
  // The page buttons list as the Settings page edits it.
  std::string topButtonsText;
  bool popupOpen = false;
  bool popupConfirm = false;
  // The popup is the cleanup's confirmation.
  bool PopupConfirmsRapidCleanup() const { return popupRapidCleanup; }
  bool popupSync = false;
  std::string popupTitle;
  std::string popupText;
  // The chat tab flashes until then; 0 none.
  double pmFlashUntil = 0.0;
  // Deinit has run (Init clears it).
  bool IsShutDown() const { return shutDown; }

  // --- keyboard and fields (keyboard.cpp) -------------------------------------------
  // Popup keys, paste and copy, page and command hotkeys, field editing.
  bool EventKeyPressed(int key, bool shift, bool ctrl, bool alt) override;
  void SetFocusField(palvestrine::FocusField field) override;
  // One typed byte into the focused field; false when none is focused or
  // the byte is a control byte.
  bool InsertFieldChar(char c) override;
  void StepChatHistory(int delta);
  void ShowPage(palvestrine::LobbyTab page) override;
  // The page, or the conversation its message field is for, changed while
  // the server's lines were handled (a kick, a room gone or closed, a forced
  // join, a login answer...), whatever the player was typing: the keys typed
  // on do nothing, so none acts as a page key or lands in another field,
  // however many lines the player types on, until the player presses Escape
  // (which does nothing else) or the pointer.
  bool KeysHeld() const { return keysHeld_; }
  // Client work the player did not ask for (the server's lines, the
  // timers): a page change it makes holds the keys (KeysHeld). Tick runs the
  // pump through it; `work` runs on the client, then its notices apply.
  void RunUnasked(const std::function<void()>& work);
  // The text a field edits (null for None and the port, which is a number):
  // the window's own. The fields of the client's values (host, user name,
  // e-mail, verification code) hold a copy, taken again whenever the
  // client's value changed elsewhere.
  std::string* FieldText(palvestrine::FocusField field);
  // The text the editor holds for that field while it has the focus; null
  // otherwise. The view draws it with the editor's caret and selection.
  const GLTextInput* EditorOf(palvestrine::FocusField field) const override;

  // --- links (links.cpp) ----------------------------------------------------------------
  // A link from chat or the log: refused unless it may be opened (http or
  // https, no control character or quote); otherwise the popup shows the
  // whole address and asks first. Yes opens it (ConfirmModalDialog).
  void RequestOpenLink(const std::string& url) override;
  // The address waiting for the user's Yes; empty for other popups.
  std::string popupLink;
  // Hands an address to the system as one argument; the error text on failure.
  // None: the desktop's opener is started (OpenWithDesktop).
  std::function<bool(const std::string& url, std::string& error)> linkOpener;
  // An opener started by OpenWithDesktop has not ended yet.
  bool LinkOpenersRunning() const { return !linkOpeners.empty(); }

 private:
  palvestrine::FocusField focusField = palvestrine::FocusField::None;
  bool keysHeld_ = false;
  // The last account's things left the window in this frame: whatever page
  // is shown is another account's now.
  bool accountForgotten_ = false;
  // Where the keys act, and what the player was typing there: taken before
  // the server's lines of a frame are handled.
  struct KeysPlace {
    palvestrine::LobbyTab page = palvestrine::LobbyTab::Login;
    // The conversation of the page's message field; empty on a page
    // without one, and on the Room page while no room is joined.
    std::string conversation;
    palvestrine::FocusField field = palvestrine::FocusField::None;
    bool typed = false;
    // The chat field's conversation, and the same in the player's words.
    std::string typedIn;
    std::string typedFor;
    // The room the player asked to join, while its page waits for it.
    int askedRoom = -1;
  };
  KeysPlace PlaceOfKeys();
  // The Room page went from no room to one the player neither asked for
  // nor opened.
  bool UnaskedRoomShown(const KeysPlace& before) const;
  // The keys' place moved since `before`, not by the player: the keys are
  // held (KeysHeld), and the player is told, with what became of the text
  // they were typing.
  void HoldKeysIfMoved(const KeysPlace& before);
  ChatHistoryWalk historyWalk_;
  // The conversation chatInput holds the line of; empty until the first
  // FollowChatConversation.
  std::string chatInputFor_;
  // The password as typed, in memory only: the settings get its digest.
  std::string passwordInput;
  // The server address as typed while its field has the focus.
  std::string serverAddressInput;
  bool popupRapidCleanup = false;
  // The confirmation installs the engine the last sync could not verify.
  bool popupUnverifiedEngine = false;
  // How the sync the popup followed ended (Complete, Failed or Cancelled;
  // Idle before its end): its subtitle says so.
  int popupSyncEnd = palvestrine::Idle;
  // The popup reports a success (a sync or a cleanup that went well): its
  // title is drawn in the success colour, not the alert colour.
  bool popupSucceeded = false;
  bool shutDown = false;
  // The openers started and not yet ended, with their addresses. "opened
  // URL" is logged when one ends well, or is still running (the browser in
  // its place) after kLinkOpenerSeconds.
  struct RunningLinkOpener {
    platform::ChildProcess process;
    std::string url;
    double started = 0.0;
    bool reported = false;
  };
  static constexpr double kLinkOpenerSeconds = 5.0;
  std::vector<RunningLinkOpener> linkOpeners;

  // The window's own steps; the program and the view reach them through
  // Tick, Draw, the keys and the commands above.
  // The first work, once.
  void StartFirstWork();
  // The status title: the connection status, the number of battles and of
  // the local engines, maps and games.
  std::string StatusTitle() const;
  // The Room page with the chat input focused.
  void SwitchToRoomPage();
  // The side list and its faction icons the Room page draws, loaded before it
  // is drawn (the drawing reads no file): when the page is shown and whenever
  // a tick may have changed the room's game.
  void LoadShownRoomSides();
  // Takes the client's notices: notifications, popups, the chime and the
  // flash, page switches, the map search and stale icons.
  void ApplyNotices();
  // Empties rapid, pool and cache in the engine data folder, shows the
  // report and queues a scan.
  void RunRapidCleanup();
  // Adds the view `viewMaker` makes as the only child (key 0), covering the
  // client area; sets `view`. No view without a maker.
  void AddView();
  bool PasteClipboard();
  void EditFocusedField(int key, bool shift);
  void LeaveChatHistory();
  // After the text of `field` changed: the client is handed it and the
  // settings and the session follow.
  void FieldChanged(palvestrine::FocusField field);
  // The editor with the focused field loaded (again when the field's text
  // changed elsewhere); null for None and the chat input.
  GLTextInput* FocusedEditor();
  // Starts the desktop's opener found on `searchPath` for the address; false
  // with the reason ("no browser was found" when there is none).
  bool OpenWithDesktop(const std::string& url, const std::string& searchPath, std::string& error);
  // Once per frame: an opener that has ended without opening its address is
  // reported where the player looks.
  void PollLinkOpeners();
  // Enter in the top buttons field: its captions stored, or the field shows
  // the stored ones again when it holds none.
  void ApplyTopButtonsField();
  // What the client is given at construction: the window's clock and the
  // console for its log.
  void WireClient();
  // A notification of the window manager, when the window has one.
  void Notify(int level, const std::string& heading, const std::string& text, int milliseconds = 7000);
  // Opens the modal popup with that text (the previous one closed).
  void OpenPopup(const std::string& heading, const std::string& body, bool confirm, bool rapidCleanup);
  // The link the user confirmed, to the system (checked again first).
  void OpenConfirmedLink(const std::string& url);

  std::function<double()> clock_;
  bool tickedSinceDraw = false;
  bool firstWorkStarted = false;
  int ticks = 0;
  // The status title was last set then.
  double lastTitleUpdate = 0.0;
  // The status last put into the OS window's title.
  std::string shownOsTitle;
  // The field's text as the editor takes it (the port as its digits).
  std::string FieldValue(palvestrine::FocusField field);
  // The client's value a field edits a copy of; null for the window's own.
  const std::string* ClientFieldText(palvestrine::FocusField field) const;
  // Such a field's copy and the client's value it was taken from.
  struct ClientFieldDraft {
    std::string text;
    std::string taken;
  };
  std::map<palvestrine::FocusField, ClientFieldDraft> clientFieldDrafts_;
  // One edit through the editor: the field takes its text when it changed.
  template <typename Edit>
  void EditWithEditor(Edit&& edit) {
    GLTextInput* editor = FocusedEditor();
    if (!editor) return;
    const std::string before = editor->text;
    edit(*editor);
    if (editor->text != before) StoreEditorText();
  }
  void StoreEditorText();
  // The focused one-line field (every field but the chat input, which keeps
  // its history) is edited by the framework's text input, never drawn: the
  // caret, the selection, Home, End, the arrows and Ctrl+A/C/X. The field's
  // text follows it after each edit.
  GLTextInput fieldEditor;
  palvestrine::TypedByteGate typedGate;
  // The field the editor holds and its value as last loaded or stored.
  palvestrine::FocusField editorField_ = palvestrine::FocusField::None;
  std::string editorValue_;
  // The view's read-only references to the fields above.
  const palvestrine::LobbyWindowShown shown_{
      activeTab, focusField, chatInput,    chatCaret, mapSearch,    passwordInput,  serverAddressInput,    fullWindow,
      title,     popupOpen,  popupConfirm, popupSync, popupSyncEnd, popupSucceeded, popupUnverifiedEngine, popupTitle,
      popupText, popupLink};
};

namespace palvestrine {

// The page shows the field (None is shown everywhere).
bool FieldShownOnPage(FocusField field, LobbyTab page);

// The entries joined with ", ".
std::string JoinWithComma(const std::vector<std::string>& entries);

// The tab captions typed into the top buttons field: split at commas,
// semicolons and line ends, trimmed, empty ones dropped.
std::vector<std::string> SplitTopButtonLabels(const std::string& text);

}  // namespace palvestrine
