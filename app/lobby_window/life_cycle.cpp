#include "app/lobby_window/palvestrine_window.h"

#include <SDL2/SDL_timer.h>

#include <algorithm>
#include <cmath>

#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/home_sharing.h"
#include "framework/windows/ostrel.h"
#include "lobby/mappreview/map_preview_camera.h"

using namespace palvestrine;

PalvestrineWindow::PalvestrineWindow(int windowId) : GLWindow(windowId) { WireClient(); }

PalvestrineWindow::~PalvestrineWindow() {
  if (!shutDown) PalvestrineWindow::Deinit();
}

bool PalvestrineWindow::Init() {
  shutDown = false;
  if (!GLWindow::Init()) return false;
  name = "Marvolund";
  footerOn = true;
  minWidth = 860.0;
  minHeight = 560.0;
  // A line from the server ends the main loop's idle wait.
  client.SetWake(&CoreSDL::Wake);
  client.Open();
  if (const std::string& sharing = ostrel::HomeSharingNotice(); !sharing.empty()) {
    client.AppendLog(sharing, false);
    client.Notify(2, "Another copy is running", sharing, 20000);
  }
  topButtonsText = JoinWithComma(client.settings.lobby_top_buttons);
  SetTitle("Marvolund: connect, login, scan local content, inspect battles, join/launch when synced.");
  AddView();
  ticks = 0;
  firstWorkStarted = false;
  if (!firstWorkAfterFirstFrame) StartFirstWork();
  ApplyNotices();
  return true;
}

void PalvestrineWindow::Deinit() {
  if (shutDown) return;
  shutDown = true;
  client.Close();
  ApplyNotices();
  // Before SDL shuts down: no chime device outlives the program's audio.
  chime.CloseAll();
  view = nullptr;
  GLWindow::Deinit();
}

void PalvestrineWindow::Draw(double offsetX, double offsetY) {
  // Once per frame: the loop's own run of it gets the frame's budget.
  if (!tickedSinceDraw) Tick();
  tickedSinceDraw = false;
  GLWindow::Draw(offsetX, offsetY);
}

void PalvestrineWindow::StartFirstWork() {
  if (firstWorkStarted) return;
  firstWorkStarted = true;
  // Here rather than in a preview's first show, which it would hold.
  PrepareMapPictureCopy();
  client.Start();
  ApplyNotices();
}

bool PalvestrineWindow::Tick() {
  tickedSinceDraw = true;
  // The first tick comes before the first frame, the second after it.
  if (firstWorkAfterFirstFrame && !firstWorkStarted && ++ticks >= 2) StartFirstWork();
  // Every page change the server causes comes with its lines or timers.
  bool changed = false;
  RunUnasked([&] { changed = client.Pump(Now()); });
  // What the server changed (a chat target, a room) the chat field follows.
  FollowChatConversation();
  // What arrived may have changed the room's game.
  LoadShownRoomSides();
  const double now = Now();
  chime.CloseFinished(now);
  PollLinkOpeners();
  if (now - lastTitleUpdate > 0.5) {
    lastTitleUpdate = now;
    SetTitle(StatusTitle());
    // In full-window mode no title bar is drawn: the desktop's title shows
    // the status instead.
    const std::string osTitle = "Marvolund | " + StatusTitle();
    Core* core = manager ? manager->Services().core : nullptr;
    if (core && osTitle != shownOsTitle) {
      shownOsTitle = osTitle;
      core->SetWindowTitle(osTitle);
    }
  }
  return changed;
}

void PalvestrineWindow::LoadShownRoomSides() {
  if (!view || activeTab != LobbyTab::Room) return;
  client.room.LoadSides();
  // The sides' icons with the sides: the page's drawing reads neither from disk.
  view->LoadRoomFactionIcons();
}

std::string PalvestrineWindow::StatusTitle() const {
  const LocalContentDatabase& local = client.localContent.Database();
  return client.account.ConnectionStatusText() + " | battles " + std::to_string(client.lobbyState.battles.size()) +
         " | engines " + std::to_string(local.engines.size()) + " maps " + std::to_string(local.maps.size()) +
         " games " + std::to_string(local.games.size());
}

std::string palvestrine::JoinWithComma(const std::vector<std::string>& entries) {
  std::string joined;
  for (size_t i = 0; i < entries.size(); ++i) joined += (i ? ", " : "") + entries[i];
  return joined;
}

void PalvestrineWindow::SetFullWindowMode(bool on) {
  fullWindow = on;
  titleBar = !on;
  movable = !on;
  transformable = !on;
  footerOn = !on;
  opaque = true;
  if (on) {
    x1 = -1.0;
    y1 = 1.0;
    x2 = 1.0;
    y2 = -1.0;
  }
}

void PalvestrineWindow::StepFrameRate(float delta) {
  Core* core = manager ? manager->Services().core : nullptr;
  if (!core) return;
  core->Rate = std::clamp(core->Rate + delta, 1.0f, 1000.0f);
  core->ClampRates();
  client.AppendLog("rate set to " + std::to_string(std::lround(core->Rate)), false);
}

double PalvestrineWindow::Now() const {
  if (clock_) return clock_();
  return static_cast<double>(SDL_GetTicks64()) * 0.001;
}

void PalvestrineWindow::WireClient() {
  client.SetClock([this] { return Now(); });
  client.SetChimePlayer([this] { PlayPrivateMessageChime(); });
  client.SetLogPrinter([this](const std::string& shown) {
    if (Core* core = manager ? manager->Services().core : nullptr) core->Print("[Marvolund] %s\n", shown.c_str());
  });
}

void PalvestrineWindow::ApplyNotices() {
  for (const ClientNotice& notice : client.TakeNotices()) {
    switch (notice.kind) {
      case ClientNotice::Kind::Notification:
        Notify(notice.level, notice.title, notice.text, notice.milliseconds);
        break;
      case ClientNotice::Kind::Popup:
        OpenPopup(notice.title, notice.text, false, false);
        popupSync = notice.followsSync;
        break;
      case ClientNotice::Kind::SyncPopupEnd: popupSync = false; break;
      case ClientNotice::Kind::DownloadMessage:
        if (popupSync) {
          popupText = notice.text;
          if (notice.state == Failed || notice.state == Complete || notice.state == Cancelled) {
            popupSync = false;
            popupSyncEnd = notice.state;
            popupSucceeded = notice.state == Complete;
            popupTitle = notice.state == Complete    ? "Battle sync complete"
                         : notice.state == Cancelled ? "Battle sync cancelled"
                                                     : "Battle sync failed";
          }
        }
        break;
      case ClientNotice::Kind::Chime: PlayPrivateMessageChime(); break;
      case ClientNotice::Kind::Flash: pmFlashUntil = notice.until; break;
      case ClientNotice::Kind::PageSwitch:
        if (notice.focusChat) {
          SwitchToRoomPage();
        } else {
          ShowPage(notice.page);
        }
        break;
      case ClientNotice::Kind::MapSearch: mapSearch = notice.text; break;
      case ClientNotice::Kind::UnverifiedEngine:
        OpenPopup(notice.title, notice.text, true, false);
        popupUnverifiedEngine = true;
        break;
      case ClientNotice::Kind::AccountChanged: ForgetAccountShown(); break;
      case ClientNotice::Kind::LineRefused: RestoreRefusedLine(notice.conversation, notice.room, notice.text); break;
      case ClientNotice::Kind::IconsStale:
        if (view) view->ClearFactionIconCache();
        break;
    }
  }
}

void PalvestrineWindow::PlayPrivateMessageChime() {
  // Said once: a flood of private messages must not log a line each.
  if (chime.Unavailable()) return;
  std::string error;
  if (!chime.Play(Now(), &error))
    client.AppendLog(
        "private message sound unavailable: " + error + " (not tried again until an audio device is added or removed)",
        false);
}

void PalvestrineWindow::ForgetAccountShown() {
  ForgetTypedLines();
  accountForgotten_ = true;
  // The toasts said the first account's lines and events; a link it was
  // asked to open came from its chat.
  if (manager) manager->ClearNotifications();
  if (!popupLink.empty()) CloseModalPopup();
  if (view) view->ForgetAccount();
}

void PalvestrineWindow::Notify(int level, const std::string& heading, const std::string& text, int milliseconds) {
  if (manager) manager->PushNotification(level, heading, text, static_cast<uint64_t>(milliseconds));
}

void PalvestrineWindow::SwitchToRoomPage() {
  focusField = FocusField::ChatInput;
  ShowPage(LobbyTab::Room);
  chatCaret = std::clamp(chatCaret, 0, static_cast<int>(chatInput.size()));
}
