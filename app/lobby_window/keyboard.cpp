// The lobby window's keys, its input fields and the clipboard.
#include <SDL2/SDL_clipboard.h>
#include <SDL2/SDL_keycode.h>

#include <algorithm>
#include <charconv>
#include <string>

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
  const int f = static_cast<int>(field);
  if (f >= static_cast<int>(FocusField::TopButtons)) return field;
  if (!backward) {
    if (f >= 1 && f <= 6) return static_cast<FocusField>(f + 1);
    return FocusField::Host;
  }
  if (f >= 2 && f <= 7) return static_cast<FocusField>(f - 1);
  if (f == 1) return FocusField::VerificationCode;
  if (f == 8) return FocusField::VerificationCode;
  return FocusField::Host;
}

// The port's decimal text, "0" counting as empty.
std::string PortDigits(int port) { return port == 0 ? std::string() : std::to_string(port); }

// The number of a digit text clamped to 0..65535; false when it does not read.
bool ReadPort(const std::string& digits, int& port) {
  long value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return false;
  port = static_cast<int>(std::clamp(value, 0L, 65535L));
  return true;
}

bool IsEnter(int key) { return key == SDLK_RETURN || key == SDLK_KP_ENTER; }

}  // namespace

std::string* PalvestrineWindow::FieldText(FocusField field) {
  switch (field) {
    case FocusField::ServerAddress: return &serverAddressInput;
    case FocusField::Host: return &client.settings.server_host;
    case FocusField::Username: return &client.settings.username;
    case FocusField::Password: return &passwordInput;
    case FocusField::Email: return &client.settings.registration_email;
    case FocusField::VerificationCode: return &client.account.verificationCode;
    case FocusField::TopButtons: return &topButtonsText;
    case FocusField::ChatInput: return &chatInput;
    case FocusField::MapSearch: return &mapSearch;
    default: return nullptr;
  }
}

void PalvestrineWindow::FieldChanged(FocusField field) {
  switch (field) {
    case FocusField::ServerAddress: ApplyServerAddress(serverAddressInput); break;
    case FocusField::Host: client.lobbyState.serverHost = client.settings.server_host; break;
    case FocusField::Port: client.lobbyState.serverPort = client.settings.server_port; break;
    case FocusField::Username: client.lobbyState.loginName = client.settings.username; break;
    // Only the digest is kept in the settings, saved once the server took it.
    case FocusField::Password: palvestrine::SetTypedPassword(client.settings, passwordInput); break;
    default: break;
  }
}

void PalvestrineWindow::SetTab(int index) { activeTab = static_cast<LobbyTab>(std::clamp(index, 0, 7)); }

void PalvestrineWindow::SelectBattleRowAndShow(int row) {
  client.battleList.selected = std::clamp(row, -1, static_cast<int>(client.lobbyState.battles.size()) - 1);
  activeTab = LobbyTab::Battles;
}

void PalvestrineWindow::SetFocusField(FocusField field) {
  // The address is edited as typed and parsed back after each change; it
  // starts from the current host and port.
  if (field == FocusField::ServerAddress && focusField != field) serverAddressInput = ServerAddressText();
  focusField = field;
  typedGate.Reset();
  switch (field) {
    case FocusField::TopButtons: activeTab = LobbyTab::Settings; break;
    case FocusField::ChatInput:
      chatCaret = static_cast<int>(utf8::BoundaryAtOrBefore(
          chatInput, static_cast<size_t>(std::clamp(chatCaret, 0, static_cast<int>(chatInput.size())))));
      break;
    case FocusField::None:
    case FocusField::MapSearch: break;
    default: activeTab = LobbyTab::Login; break;
  }
}

void PalvestrineWindow::LeaveChatHistory() {
  chatHistoryIndex = -1;
  chatUnsentLine.clear();
}

void PalvestrineWindow::StepChatHistory(int delta) {
  if (chatHistory.empty()) return;
  const int newest = static_cast<int>(chatHistory.size()) - 1;
  if (chatHistoryIndex < 0) {
    chatUnsentLine = chatInput;
    if (delta >= 0) return;
    chatHistoryIndex = newest;
  } else {
    chatHistoryIndex = std::max(chatHistoryIndex + delta, 0);
    if (chatHistoryIndex > newest) {
      chatHistoryIndex = -1;
      chatInput = chatUnsentLine;
      chatCaret = static_cast<int>(chatInput.size());
      chatUnsentLine.clear();
      return;
    }
  }
  chatInput = chatHistory[static_cast<size_t>(chatHistoryIndex)];
  chatCaret = static_cast<int>(chatInput.size());
}

bool PalvestrineWindow::InsertFieldChar(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (focusField == FocusField::None || byte < 32) return false;
  const size_t limit = palvestrine::FieldLimit(focusField);
  if (focusField == FocusField::Port) {
    if (c < '0' || c > '9') return true;
    std::string digits = PortDigits(client.settings.server_port);
    if (digits.size() < limit) {
      digits.push_back(c);
      if (ReadPort(digits, client.settings.server_port)) FieldChanged(FocusField::Port);
    }
    return true;
  }
  std::string* text = FieldText(focusField);
  if (!text) return true;
  if (focusField == FocusField::ChatInput) LeaveChatHistory();
  if (!typedGate.Accept(byte, text->size(), limit)) return true;
  if (focusField == FocusField::ChatInput) {
    const size_t at = static_cast<size_t>(std::clamp(chatCaret, 0, static_cast<int>(text->size())));
    text->insert(at, 1, c);
    chatCaret = static_cast<int>(at) + 1;
  } else {
    text->push_back(c);
  }
  FieldChanged(focusField);
  return true;
}

bool PalvestrineWindow::PasteClipboard() {
  if (focusField == FocusField::None) return false;
  std::string clip;
  if (char* raw = SDL_GetClipboardText()) {
    clip = raw;
    SDL_free(raw);
  }
  const std::string cleaned = palvestrine::CleanPastedText(clip);
  if (cleaned.empty()) return true;
  typedGate.Reset();
  const size_t limit = palvestrine::FieldLimit(focusField);
  if (focusField == FocusField::Port) {
    std::string digits = PortDigits(client.settings.server_port);
    for (const char c : cleaned) {
      if (c >= '0' && c <= '9' && digits.size() < limit) digits.push_back(c);
    }
    if (!ReadPort(digits, client.settings.server_port)) client.settings.server_port = 0;
    FieldChanged(FocusField::Port);
    return true;
  }
  std::string* text = FieldText(focusField);
  if (!text) return true;
  size_t kept = 0;
  if (focusField == FocusField::ChatInput) {
    LeaveChatHistory();
    kept = palvestrine::InsertAtCaretCapped(cleaned, chatInput, chatCaret);
  } else {
    const size_t before = text->size();
    palvestrine::AppendCapped(cleaned, *text, limit);
    kept = text->size() - before;
  }
  // A cut paste is said where the player is: the field shows no more.
  if (kept < cleaned.size()) {
    const std::string said = palvestrine::PasteCutText(cleaned.size(), kept, limit);
    AppendLog("paste cut: " + said, false);
    Notify(2, "Paste cut", said, 9000);
  }
  FieldChanged(focusField);
  return true;
}

void PalvestrineWindow::EditFocusedField(int key, bool shift) {
  const FocusField field = focusField;
  if (key == SDLK_BACKSPACE || key == SDLK_DELETE) {
    typedGate.Reset();
    if (field == FocusField::ChatInput) {
      LeaveChatHistory();
      if (key == SDLK_DELETE) {
        palvestrine::DeleteAtCaret(chatInput, chatCaret);
      } else {
        palvestrine::BackspaceAtCaret(chatInput, chatCaret);
      }
      return;
    }
    if (field == FocusField::Port) {
      std::string digits = PortDigits(client.settings.server_port);
      if (!digits.empty()) digits.pop_back();
      if (!ReadPort(digits, client.settings.server_port)) client.settings.server_port = 0;
      FieldChanged(field);
      return;
    }
    if (std::string* text = FieldText(field); text && palvestrine::RemoveLastChar(*text)) FieldChanged(field);
    return;
  }
  if (key == SDLK_TAB) {
    const FocusField next = NextField(field, shift);
    if (next != field) SetFocusField(next);
    return;
  }
  if (IsEnter(key)) {
    switch (field) {
      case FocusField::VerificationCode:
        SetFocusField(FocusField::None);
        ConfirmAgreement();
        return;
      case FocusField::TopButtons: {
        std::vector<std::string> labels;
        std::string piece;
        auto flush = [&] {
          std::string trimmed = AsciiTrim(piece);
          if (!trimmed.empty()) labels.push_back(std::move(trimmed));
          piece.clear();
        };
        for (const char c : topButtonsText) {
          if (c == ',' || c == ';' || c == '\r' || c == '\n') {
            flush();
          } else {
            piece.push_back(c);
          }
        }
        flush();
        if (labels.empty()) {
          topButtonsText.clear();
          for (const std::string& label : client.settings.lobby_top_buttons) {
            if (!topButtonsText.empty()) topButtonsText += ", ";
            topButtonsText += label;
          }
          AppendLog("lobby top buttons unchanged: field is empty", false);
        } else {
          client.settings.lobby_top_buttons = std::move(labels);
          client.StoreSettings();
          AppendLog("updated lobby top buttons", false);
        }
        SetFocusField(FocusField::None);
        return;
      }
      case FocusField::ChatInput: SendChatLine(); return;
      case FocusField::MapSearch: SetFocusField(FocusField::None); return;
      default:
        SetFocusField(FocusField::None);
        if (client.lobbyState.connected) {
          Login();
        } else {
          Connect();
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

bool PalvestrineWindow::EventKeyPressed(int key, bool shift, bool ctrl, bool alt) {
  if (popupOpen) {
    if (key == SDLK_ESCAPE || IsEnter(key)) CloseModalPopup();
    return true;
  }
  const bool fieldFocused = focusField != FocusField::None;
  if (!alt && fieldFocused && ((shift && key == SDLK_INSERT) || (ctrl && key == SDLK_v))) return PasteClipboard();
  if (ctrl && !alt && key == SDLK_c && view && view->CopySelection()) return true;
  if (ctrl || alt) return GLWindow::EventKeyPressed(key, shift, ctrl, alt);
  if (fieldFocused) {
    EditFocusedField(key, shift);
    return true;
  }
  if (IsEnter(key)) {
    LaunchBattle();
    return true;
  }
  if (key >= '1' && key <= '8') {
    SetTab(key - '1');
    return true;
  }
  switch (key) {
    case SDLK_c: Connect(); return true;
    case SDLK_j: JoinSelectedBattle(); return true;
    case SDLK_l: Login(); return true;
    case SDLK_s: QueueLocalContentScan(); return true;
    default: return GLWindow::EventKeyPressed(key, shift, ctrl, alt);
  }
}
