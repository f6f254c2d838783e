// The lobby window's keys, its input fields and the clipboard.
#include <SDL2/SDL_clipboard.h>
#include <SDL2/SDL_keycode.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "app/lobby_window/palvestrine_window.h"
#include "framework/core/ascii_text.h"
#include "framework/core/utf8_text.h"
#include "lobby/session/settings.h"

using palvestrine::FocusField;
using palvestrine::LobbyTab;

namespace {

// Tab stays on the page shown: the Login page's fields cycle (forward from
// Verification code wraps to Host; the address field is only reached
// backwards from Host); the chat input, the map search and the page buttons
// are their page's only field and keep the focus.
FocusField NextField(FocusField field, bool backward) {
  if (field == FocusField::TopButtons || field == FocusField::ChatInput || field == FocusField::MapSearch) return field;
  static constexpr FocusField kLoginFields[] = {FocusField::ServerAddress,   FocusField::Host,     FocusField::Port,
                                                FocusField::Username,        FocusField::Password, FocusField::Email,
                                                FocusField::VerificationCode};
  const auto* const first = std::begin(kLoginFields);
  // Points at the last login field, not past it, so the search runs to last + 1 and that position
  // means not found.
  const auto* const last = std::end(kLoginFields) - 1;
  const auto* const at = std::find(first, last + 1, field);
  if (at == last + 1) return FocusField::Host;
  if (!backward) return at == last ? FocusField::Host : *(at + 1);
  // Backwards the whole array is one ring: Host goes to the server address, and the server address
  // to Verification code.
  return at == first ? FocusField::VerificationCode : *(at - 1);
}

// The port's decimal text, "0" counting as empty.
std::string PortDigits(int port) { return port == 0 ? std::string() : std::to_string(port); }

bool IsEnter(int key) { return key == SDLK_RETURN || key == SDLK_KP_ENTER; }

// A function key is never text: a field leaves it to the program (F10 quits).
bool IsFunctionKey(int key) { return (key >= SDLK_F1 && key <= SDLK_F12) || (key >= SDLK_F13 && key <= SDLK_F24); }

// The page keys bound to a player action hold the very objects the buttons
// do: a key whose action may not be used now does nothing, as its button
// would not.
struct PageKey {
  int key;
  // A pointer to a member, so the table can be a compile-time constant while the actions object is
  // supplied at lookup.
  const Action palvestrine::LobbyActions::*action;
};
constexpr PageKey kPageKeys[] = {
    {SDLK_RETURN, &palvestrine::LobbyActions::launch}, {SDLK_KP_ENTER, &palvestrine::LobbyActions::launch},
    {SDLK_c, &palvestrine::LobbyActions::connect},     {SDLK_j, &palvestrine::LobbyActions::join},
    {SDLK_l, &palvestrine::LobbyActions::login},       {SDLK_s, &palvestrine::LobbyActions::scanLocal},
};

// The action a page key runs; null for a key bound to none.
const Action* PageKeyAction(const palvestrine::LobbyActions& actions, int key) {
  for (const PageKey& bound : kPageKeys)
    if (bound.key == key) return &(actions.*bound.action);
  return nullptr;
}

// A field as the player knows it.
const char* FieldName(FocusField field) {
  // The names are worded to end the sentence "The page changed as you typed in ...", which
  // HoldKeysIfMoved builds.
  switch (field) {
    case FocusField::ServerAddress: return "the server address";
    case FocusField::Host: return "the host";
    case FocusField::Port: return "the port";
    case FocusField::Username: return "the user name";
    case FocusField::Password: return "the password";
    case FocusField::Email: return "the e-mail";
    case FocusField::VerificationCode: return "the verification code";
    case FocusField::TopButtons: return "the page buttons";
    case FocusField::ChatInput: return "the message line";
    case FocusField::MapSearch: return "the map search";
    case FocusField::None: break;
  }
  return "a field";
}

}  // namespace

// Covers the texts the client owns and the window may only read; null sends FieldText on to the
// window's own strings. The port is absent because it is held as a number and goes through
// FieldValue and SetServerPort.
const std::string* PalvestrineWindow::ClientFieldText(FocusField field) const {
  switch (field) {
    case FocusField::Host: return &client.settings.server_host;
    case FocusField::Username: return &client.settings.username;
    case FocusField::Email: return &client.settings.registration_email;
    case FocusField::VerificationCode: return &client.account.VerificationCode();
    default: return nullptr;
  }
}

// Callers may write through the returned pointer, but for a client-held field that changes only
// the draft: the client learns of it when FieldChanged runs.
std::string* PalvestrineWindow::FieldText(FocusField field) {
  if (const std::string* held = ClientFieldText(field)) {
    ClientFieldDraft& draft = clientFieldDrafts_[field];
    // The draft is replaced only when the client's value differs from the one last taken. With "a"
    // taken and "ab" typed, the draft stays "ab" while the client still holds "a"; once the client
    // holds anything else, that value is shown.
    if (draft.taken != *held) draft.text = draft.taken = *held;
    return &draft.text;
  }
  switch (field) {
    case FocusField::ServerAddress: return &serverAddressInput;
    case FocusField::Password: return &passwordInput;
    case FocusField::TopButtons: return &topButtonsText;
    case FocusField::ChatInput: return &chatInput;
    case FocusField::MapSearch: return &mapSearch;
    default: return nullptr;
  }
}

std::string PalvestrineWindow::FieldValue(FocusField field) {
  if (field == FocusField::Port) return PortDigits(client.settings.server_port);
  const std::string* text = FieldText(field);
  return text ? *text : std::string();
}

// One editor serves all fields but the chat input, which is edited directly through chatInput and
// chatCaret. It is reloaded when the focus moved or the field's value changed behind it; otherwise
// the caret and selection stay as they are between calls.
GLTextInput* PalvestrineWindow::FocusedEditor() {
  if (focusField == FocusField::None || focusField == FocusField::ChatInput) return nullptr;
  const std::string value = FieldValue(focusField);
  if (editorField_ != focusField || value != editorValue_) {
    fieldEditor.maxLength = static_cast<int>(palvestrine::FieldLimit(focusField));
    fieldEditor.passwordMode = focusField == FocusField::Password;
    fieldEditor.SetText(value, false);
    // Caret and both selection ends at the same place mean no selection, with typing going on at
    // the end of the text.
    fieldEditor.cursorPos = fieldEditor.selectionAnchor = fieldEditor.selectionEnd =
        static_cast<int>(fieldEditor.text.size());
    editorField_ = focusField;
    editorValue_ = value;
  }
  fieldEditor.active = fieldEditor.visible = fieldEditor.focused = true;
  return &fieldEditor;
}

const GLTextInput* PalvestrineWindow::EditorOf(FocusField field) const {
  // Both comparisons are needed: after a focus change the editor still holds the previous field's
  // text until FocusedEditor loads the new one, and editorField_ is None until then.
  return field != FocusField::None && field == focusField && field == editorField_ ? &fieldEditor : nullptr;
}

// Works on the field the editor was loaded for, so FocusedEditor must have loaded it before the
// edit.
void PalvestrineWindow::StoreEditorText() {
  const FocusField field = editorField_;
  if (field == FocusField::Port) {
    client.account.SetServerPort(fieldEditor.text);
  } else if (std::string* text = FieldText(field)) {
    *text = fieldEditor.text;
  }
  FieldChanged(field);
  // Read back after the client had its say, so that FocusedEditor sees no outside change and does
  // not throw the caret to the end after each edit. If "007" is stored as port 7, this becomes "7"
  // and the editor keeps the typed text.
  editorValue_ = FieldValue(field);
}

// Passes a field's text on to the client. The port needs no case because StoreEditorText has
// already set it, and the page button labels wait for Enter in ApplyTopButtonsField.
void PalvestrineWindow::FieldChanged(FocusField field) {
  switch (field) {
    case FocusField::ServerAddress: Run([&] { client.account.ApplyServerAddress(serverAddressInput); }); break;
    case FocusField::Host: client.account.SetServerHost(*FieldText(field)); break;
    case FocusField::Username: client.account.SetUserName(*FieldText(field)); break;
    case FocusField::Email: client.account.SetRegistrationEmail(*FieldText(field)); break;
    case FocusField::VerificationCode: client.account.SetVerificationCode(*FieldText(field)); break;
    case FocusField::Password: client.account.SetTypedPassword(passwordInput); break;
    default: break;
  }
}

namespace palvestrine {

// A field without a case here counts as shown on no page, so ShowPage would take its focus away at
// every call.
bool FieldShownOnPage(FocusField field, LobbyTab page) {
  switch (field) {
    case FocusField::None: return true;
    case FocusField::TopButtons: return page == LobbyTab::Settings;
    case FocusField::ChatInput: return page == LobbyTab::Chat || page == LobbyTab::Room;
    case FocusField::MapSearch: return page == LobbyTab::Downloads;
    case FocusField::ServerAddress:
    case FocusField::Host:
    case FocusField::Port:
    case FocusField::Username:
    case FocusField::Password:
    case FocusField::Email:
    case FocusField::VerificationCode: return page == LobbyTab::Login;
  }
  return false;
}

}  // namespace palvestrine

void PalvestrineWindow::ShowPage(LobbyTab page) {
  activeTab = page;
  client.SetShownPage(page);
  FollowChatConversation();
  LoadShownRoomSides();
  // Keys meant as hotkeys never go to a field the player cannot see.
  if (!palvestrine::FieldShownOnPage(focusField, page)) {
    focusField = FocusField::None;
    typedGate.Reset();
  }
}

void PalvestrineWindow::SetFocusField(FocusField field) {
  // The address is edited as typed and parsed back after each change; it
  // starts from the current host and port.
  if (field == FocusField::ServerAddress && focusField != field)
    serverAddressInput = client.account.ServerAddressText();
  // A field newly focused starts with the caret at its end.
  if (field != focusField) editorField_ = FocusField::None;
  // Must be set before ShowPage runs below, since ShowPage drops the focus of a field its page
  // does not show; checked against the old field, it could clear the focus just given.
  focusField = field;
  typedGate.Reset();
  switch (field) {
    case FocusField::TopButtons: ShowPage(LobbyTab::Settings); break;
    case FocusField::ChatInput:
      // The old caret may no longer fit the text: caret 12 in a 5-byte message becomes 5, and a
      // caret inside a two-byte character moves back to its start.
      chatCaret = static_cast<int>(utf8::BoundaryAtOrBefore(
          chatInput, static_cast<size_t>(std::clamp(chatCaret, 0, static_cast<int>(chatInput.size())))));
      break;
    case FocusField::None:
    case FocusField::MapSearch: break;
    default: ShowPage(LobbyTab::Login); break;
  }
}

// This forgets the saved unsent line too, so StepChatHistory copies it back first. Edits call this
// to turn a recalled line into the message being written.
void PalvestrineWindow::LeaveChatHistory() { historyWalk_ = {}; }

// Walks chatHistory, oldest line first, with -1 for older and +1 for newer. With three lines,
// stepping back gives index 2, 1, 0 and then stays at 0; stepping forward gives 1, 2, and at 3 the
// unsent line returns and the walk ends.
void PalvestrineWindow::StepChatHistory(int delta) {
  if (chatHistory.empty()) return;
  const int newest = static_cast<int>(chatHistory.size()) - 1;
  ChatHistoryWalk& walk = historyWalk_;
  if (walk.index < 0) {
    // Saved before the recalled line overwrites chatInput; without it the message being written
    // would be lost on the first step back.
    walk.unsentLine = chatInput;
    if (delta >= 0) return;
    walk.index = newest;
  } else {
    walk.index = std::max(walk.index + delta, 0);
    if (walk.index > newest) {
      chatInput = walk.unsentLine;
      chatCaret = static_cast<int>(chatInput.size());
      LeaveChatHistory();
      return;
    }
  }
  chatInput = chatHistory[static_cast<size_t>(walk.index)];
  chatCaret = static_cast<int>(chatInput.size());
}

// Taken before work that may move the page, so that HoldKeysIfMoved can compare and can still name
// the conversation the player was typing for. It may refresh a field's draft through FieldValue,
// hence it is not const.
PalvestrineWindow::KeysPlace PalvestrineWindow::PlaceOfKeys() {
  KeysPlace place;
  place.page = activeTab;
  place.conversation = ShownConversation();
  place.field = focusField;
  place.typed = focusField != FocusField::None && !FieldValue(focusField).empty();
  // The room the player is waiting to enter, kept so that UnaskedRoomShown can tell an expected
  // join from a surprise.
  place.askedRoom = client.room.PendingBattleId();
  if (place.typed && focusField == FocusField::ChatInput) {
    place.typedIn = ChatConversation();
    place.typedFor = ChatConversationName();
  }
  return place;
}

// Catches a room appearing on a Room page that showed no conversation before, a case the page and
// conversation comparisons in HoldKeysIfMoved let through. A room the player asked for, or the
// player's own battle, does not count; having no current battle does.
bool PalvestrineWindow::UnaskedRoomShown(const KeysPlace& before) const {
  if (before.page != LobbyTab::Room || !before.conversation.empty() || ShownConversation().empty()) return false;
  if (client.room.JoinedBattleId() == before.askedRoom) return false;
  const palvestrine::BattleInfo* battle = client.listing.CurrentBattle();
  return !battle || !client.listing.IsOwnBattle(*battle);
}

// For work the player did not start. The place must be recorded before the work runs, and the
// check follows whatever Run returns.
void PalvestrineWindow::RunUnasked(const std::function<void()>& work) {
  const KeysPlace before = PlaceOfKeys();
  Run(work);
  HoldKeysIfMoved(before);
}

void PalvestrineWindow::HoldKeysIfMoved(const KeysPlace& before) {
  // The exchange stands first so that it runs on every call and clears the flag. Placed after
  // another condition, it could be skipped when that one is true, and the flag would then hold the
  // keys at some later, unrelated check.
  const bool moved = std::exchange(accountForgotten_, false) || activeTab != before.page ||
                     (!before.conversation.empty() && ShownConversation() != before.conversation) ||
                     UnaskedRoomShown(before);
  if (!moved) return;
  typedGate.Reset();
  // Held already: the player was told.
  if (std::exchange(keysHeld_, true)) return;
  const std::string keys = " Keys do nothing until Escape or a click.";
  // The line is where the field keeps it, unless another account logged in.
  const bool lineKept = chatDrafts.contains(before.typedIn) || (chatInputFor_ == before.typedIn && !chatInput.empty());
  // The field is tested as well because typedIn is filled in only for the chat input, which makes
  // lineKept meaningless for the others.
  if (before.typed && before.field == FocusField::ChatInput && !lineKept) {
    Notify(2, "Line gone", "Another account logged in as you typed: your unsent line went with the last one." + keys);
  } else if (before.typed && before.field == FocusField::ChatInput) {
    Notify(2, "Line kept",
           "The page changed as you typed: your unsent line is kept for " + before.typedFor +
               " and is back in the message field there." + keys);
  } else if (before.typed) {
    Notify(2, "Typing stopped",
           std::string("The page changed as you typed in ") + FieldName(before.field) + "; what you typed is kept." +
               keys);
  } else {
    Notify(2, "Page changed", "The page changed by itself." + keys);
  }
  client.AppendLog("the page changed by itself; keys do nothing until Escape or a click", false);
}

// True means the byte was dealt with, even when it was dropped: a letter in the port field or a
// byte the gate refuses goes no further. False is left for no focused field and for control bytes.
bool PalvestrineWindow::InsertFieldChar(char c) {
  // Typed on after a page change: the bytes go nowhere.
  if (keysHeld_) return true;
  // Made unsigned so that UTF-8 bytes of 128 and above pass the test below; as a signed char they
  // would be negative and count as control bytes.
  const auto byte = static_cast<unsigned char>(c);
  if (focusField == FocusField::None || byte < 32) return false;
  if (focusField != FocusField::ChatInput) {
    if (focusField != FocusField::Port || (c >= '0' && c <= '9'))
      EditWithEditor([c](GLTextInput& editor) { editor.EventTextInput(c); });
    return true;
  }
  FollowChatConversation();
  LeaveChatHistory();
  if (!typedGate.Accept(byte, chatInput.size(), palvestrine::FieldLimit(focusField))) return true;
  const size_t at = static_cast<size_t>(std::clamp(chatCaret, 0, static_cast<int>(chatInput.size())));
  chatInput.insert(at, 1, c);
  // The caret moves by one byte, so while a multi-byte character arrives byte by byte it stands
  // inside that character until the last one is in.
  chatCaret = static_cast<int>(at) + 1;
  FieldChanged(focusField);
  return true;
}

bool PalvestrineWindow::PasteClipboard() {
  if (focusField == FocusField::None) return false;
  std::string clip;
  // SDL hands over an allocated string, so it is copied and then released with SDL_free. The null
  // test matters because a std::string must not be built from a null pointer.
  if (char* raw = SDL_GetClipboardText()) {
    clip = raw;
    SDL_free(raw);
  }
  const std::string cleaned = palvestrine::CleanPastedText(clip);
  // Nothing usable on the clipboard still consumes the shortcut; false is returned only when no
  // field has the focus.
  if (cleaned.empty()) return true;
  typedGate.Reset();
  const size_t limit = palvestrine::FieldLimit(focusField);
  size_t offered = cleaned.size();
  size_t kept = offered;
  if (focusField != FocusField::ChatInput) {
    std::string insert = cleaned;
    if (focusField == FocusField::Port) std::erase_if(insert, [](char c) { return c < '0' || c > '9'; });
    // Counted after the non-digits are gone, so that dropping them is not reported as a cut: "port
    // 8452" offers 4 bytes.
    offered = insert.size();
    kept = offered;  // no editor, nothing was cut
    EditWithEditor([&insert, &kept](GLTextInput& editor) {
      // What the paste replaces is not counted as kept.
      editor.DeleteSelection(false);
      // Measured once the selection is gone, or replaced text would lower the count. With "84" in
      // the port field and "52001" pasted, growth from 2 to 5 digits gives 3 kept of 5 offered,
      // and the player is told.
      const size_t before = editor.text.size();
      editor.InsertText(insert, false);
      kept = editor.text.size() - before;
    });
  } else {
    FollowChatConversation();
    LeaveChatHistory();
    kept = palvestrine::InsertAtCaretCapped(cleaned, chatInput, chatCaret);
  }
  // A cut paste is said where the player is: the field shows no more.
  if (kept < offered) {
    const std::string said = palvestrine::PasteCutText(offered, kept, limit);
    client.AppendLog("paste cut: " + said, false);
    Notify(2, "Paste cut", said, 9000);
  }
  if (focusField == FocusField::ChatInput) FieldChanged(focusField);
  return true;
}

// Splits at commas, semicolons and line ends, trims each piece and drops the empty ones, so "A,
// B;;C" gives A, B and C. Order and duplicates are kept.
std::vector<std::string> palvestrine::SplitTopButtonLabels(const std::string& text) {
  std::vector<std::string> labels;
  std::string piece;
  auto flush = [&] {
    std::string trimmed = AsciiTrim(piece);
    if (!trimmed.empty()) labels.push_back(std::move(trimmed));
    piece.clear();
  };
  for (const char c : text) {
    if (c == ',' || c == ';' || c == '\r' || c == '\n') {
      flush();
    } else {
      piece.push_back(c);
    }
  }
  // The last label usually has no separator after it and would be lost without this call.
  flush();
  return labels;
}

// When the labels are not taken, the field goes back to the stored ones, so it does not go on
// showing text that is not in effect.
void PalvestrineWindow::ApplyTopButtonsField() {
  if (!Run([&] { return client.SetLobbyTopButtons(palvestrine::SplitTopButtonLabels(topButtonsText)); }))
    topButtonsText = palvestrine::JoinWithComma(client.settings.lobby_top_buttons);
}

// Gets keys only while a field is focused, with Ctrl and Alt up and function keys already sorted
// out. The field is copied first because the branches below change focusField.
void PalvestrineWindow::EditFocusedField(int key, bool shift) {
  const FocusField field = focusField;
  if (field == FocusField::ChatInput) FollowChatConversation();
  const bool caretKey = key == SDLK_BACKSPACE || key == SDLK_DELETE || key == SDLK_HOME || key == SDLK_END ||
                        key == SDLK_LEFT || key == SDLK_RIGHT;
  // Other fields leave caret movement, deletion and Shift selection to the shared editor, so the
  // deletion code further down only ever handles the chat input.
  if (caretKey && field != FocusField::ChatInput) {
    EditWithEditor([&](GLTextInput& editor) { editor.EventKeyPressed(key, shift, false, false); });
    return;
  }
  if (key == SDLK_BACKSPACE || key == SDLK_DELETE) {
    typedGate.Reset();
    LeaveChatHistory();
    if (key == SDLK_DELETE) {
      palvestrine::DeleteAtCaret(chatInput, chatCaret);
    } else {
      palvestrine::BackspaceAtCaret(chatInput, chatCaret);
    }
    return;
  }
  if (key == SDLK_TAB) {
    const FocusField next = NextField(field, shift);
    // Skipped for a page's only field, where focusing it again would needlessly reset typedGate
    // and, for the page buttons, show the page anew.
    if (next != field) SetFocusField(next);
    return;
  }
  if (IsEnter(key)) {
    switch (field) {
      case FocusField::VerificationCode:
        SetFocusField(FocusField::None);
        actions.confirmCode.Activate();
        return;
      case FocusField::TopButtons:
        ApplyTopButtonsField();
        SetFocusField(FocusField::None);
        return;
      case FocusField::ChatInput: SendChatLine(); return;
      case FocusField::MapSearch: SetFocusField(FocusField::None); return;
      default:
        SetFocusField(FocusField::None);
        // The remaining fields belong to the Login page, where Enter connects while offline and
        // logs in once connected.
        if (client.lobbyState.connected) {
          actions.login.Activate();
        } else {
          actions.connect.Activate();
        }
        return;
    }
  }
  if (key == SDLK_ESCAPE) {
    SetFocusField(FocusField::None);
    return;
  }
  if (field != FocusField::ChatInput) return;
  switch (key) {
    case SDLK_HOME: chatCaret = 0; break;
    case SDLK_END: chatCaret = static_cast<int>(chatInput.size()); break;
    case SDLK_RIGHT:
      // Moves by whole characters, two bytes over a two-byte one. The max keeps a negative caret
      // from turning into a huge unsigned position.
      chatCaret = static_cast<int>(utf8::NextBoundary(chatInput, static_cast<size_t>(std::max(chatCaret, 0))));
      break;
    case SDLK_LEFT:
      chatCaret = static_cast<int>(utf8::PreviousBoundary(chatInput, static_cast<size_t>(std::max(chatCaret, 0))));
      break;
    case SDLK_UP: StepChatHistory(-1); break;
    case SDLK_DOWN: StepChatHistory(+1); break;
    default: break;
  }
}

// The order of the tests decides who gets a key: an open popup, then held keys, the clipboard and
// selection shortcuts, other Ctrl or Alt combinations, the focused field, and last the page keys.
// True means the key was consumed.
bool PalvestrineWindow::EventKeyPressed(int key, bool shift, bool ctrl, bool alt) {
  if (popupOpen) {
    if (key == SDLK_ESCAPE || IsEnter(key)) CloseModalPopup();
    return true;
  }
  if (keysHeld_ && !IsFunctionKey(key) && !(ctrl && !alt && key == SDLK_c)) {
    // Typed on after the page changed by itself: never a page key, nor a
    // field's shortcut (a paste, a cut) in the field the page now shows; a
    // copy changes nothing. Enter is part of typing, so every line the
    // player goes on typing, the first or the tenth, ends here too: only
    // Escape (or a click) gives the keys back.
    if (key == SDLK_ESCAPE) keysHeld_ = false;
    return true;
  }
  const bool fieldFocused = focusField != FocusField::None;
  if (!alt && fieldFocused && ((shift && key == SDLK_INSERT) || (ctrl && key == SDLK_v))) return PasteClipboard();
  // A password is never copied: its Ctrl+C and Ctrl+X are not the field's.
  const bool copies = key == SDLK_c || key == SDLK_x;
  // FocusedEditor is null for the chat input, so its Ctrl+C falls through to the next test and can
  // copy what is selected in the view.
  if (ctrl && !alt && (key == SDLK_a || (copies && focusField != FocusField::Password)) && FocusedEditor()) {
    EditWithEditor([&](GLTextInput& editor) { editor.EventKeyPressed(key, shift, true, false); });
    return true;
  }
  if (ctrl && !alt && key == SDLK_c && view && view->CopySelection()) return true;
  if (ctrl || alt) return GLWindow::EventKeyPressed(key, shift, ctrl, alt);
  if (fieldFocused && !IsFunctionKey(key)) {
    EditFocusedField(key, shift);
    return true;
  }
  // Reached by digits only when no field has the focus, so typing a number does not switch pages.
  // Key 1 shows the tab at index 0 and key 8 the one at index 7.
  if (key >= '1' && key <= '8') {
    ShowPage(palvestrine::TabAt(key - '1'));
    return true;
  }
  if (const Action* action = PageKeyAction(actions, key)) {
    action->Activate();
    return true;
  }
  return GLWindow::EventKeyPressed(key, shift, ctrl, alt);
}
