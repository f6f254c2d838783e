#pragma once
// What the view may see and do besides drawing: the client's model and the
// window's own state read-only, the commands it sends and the player's
// actions. The window implements its own commands and owns the small class
// of the client's (it runs on the client and its notices are applied); the
// view holds no other way to the model, so a view that writes client or
// window state does not compile.

#include <string>

#include "app/lobby_window/focus_field.h"
#include "app/lobby_window/window_view.h"

class GLTextInput;

namespace palvestrine {

class LobbyActions;
class LobbyClient;

// The window's state the view draws, as references to the window's fields.
struct LobbyWindowShown {
  const LobbyTab& page;
  const FocusField& focus;
  const std::string& chatInput;
  const int& chatCaret;
  const std::string& mapSearch;
  // The password as typed, and the server address while its field is focused.
  const std::string& passwordInput;
  const std::string& serverAddressInput;
  const bool& fullWindow;
  const std::string& title;
  // The modal popup.
  const bool& popupOpen;
  const bool& popupConfirm;
  const bool& popupSync;
  const int& popupSyncEnd;  // a DownloadState
  const bool& popupSucceeded;
  const bool& popupUnverifiedEngine;
  const std::string& popupTitle;
  const std::string& popupText;
  const std::string& popupLink;
};

// The window's own: what the view reads and the pages, fields, popup, chat
// and links it changes.
class LobbyWindowCommands {
 public:
  virtual ~LobbyWindowCommands() = default;

  // --- what the view reads ---------------------------------------------------
  virtual const LobbyClient& Model() const = 0;
  virtual const LobbyWindowShown& Shown() const = 0;
  // Seconds on the window clock.
  virtual double Now() const = 0;
  // This frame's renderer, screen, pointer and clock.
  virtual LobbyFrame FrameContext() const = 0;
  // The editor of the focused one-line field; null for other fields.
  virtual const GLTextInput* EditorOf(FocusField field) const = 0;
  virtual bool IsPrivateMessageFlashActive() const = 0;

  // --- the window's pages, fields and popup ----------------------------------
  // Every page change goes through here: a focused field the page does not
  // show loses the focus.
  virtual void ShowPage(LobbyTab page) = 0;
  virtual void SetFocusField(FocusField field) = 0;
  // One typed byte into the focused field; false when none takes it.
  virtual bool InsertFieldChar(char c) = 0;
  virtual void SelectChatTarget(const std::string& target) = 0;
  virtual void RequestOpenLink(const std::string& url) = 0;
  virtual void CloseModalPopup() = 0;
  virtual void StepFrameRate(float delta) = 0;
  // A pointer button went down over the view (whatever it hit).
  virtual void PointerPressed() = 0;
};

// The client's commands that are no press of the player's; each runs on the
// client and its notices are applied at once.

// What the map preview found.
class ContentCommands {
 public:
  virtual ~ContentCommands() = default;
  // The map preview has just refused the archive for good.
  virtual void NoteMapRefusal(const std::string& archive) = 0;
};

// Everything the view may do, handed to it once where it is made: the
// commands, and the player's actions (lobby_actions.h).
struct ViewCommands {
  LobbyWindowCommands& window;
  ContentCommands& content;
  const LobbyActions& actions;
};

}  // namespace palvestrine
