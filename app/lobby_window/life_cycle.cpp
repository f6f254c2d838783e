#include "app/lobby_window/palvestrine_window.h"

#include <SDL2/SDL_timer.h>

#include <algorithm>
#include <cmath>

#include "framework/core/core.h"
#include "framework/core/printable_text.h"
#include "framework/windows/ostrel.h"
#include "lobby/content/engine_files.h"
#include "lobby/content/unitsync_library.h"
#include "lobby/session/windows_conventions.h"

using namespace palvestrine;

PalvestrineWindow::PalvestrineWindow(int windowId) : GLWindow(windowId) {}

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
  std::vector<std::string> settingsProblems;
  settings = LoadSettings(&settingsProblems);
  // Read once; no child of ours (nor of a library) inherits it after this.
  WithdrawCredentialsFromEnvironment();
  // Also on the Log page: an unreadable settings file is left alone this run.
  for (const std::string& problem : settingsProblems) AppendLog(problem, false);
  DropStoredEngineUnlessExecutable();
  topButtonsText = JoinWithComma(settings.lobby_top_buttons);
  lobbyState.serverHost = settings.server_host;
  lobbyState.serverPort = settings.server_port;
  lobbyState.loginName = settings.username;
  autoLaunchOnStart = settings.auto_launch_on_start;
  localReady = settings.last_ready;
  localSpectator = settings.last_spectator;
  SetTitle("Marvolund: connect, login, scan local content, inspect battles, join/launch when synced.");
  AddView();
  QueueLocalContentScan();
  if (!settings.map_mirror_url.empty()) RefreshMapMirrorIndex();
  if (!settings.username.empty() && HasPassword(settings)) {
    loginPending = true;
    AppendLog("auto connecting as " + settings.username, false);
    connection.Connect(settings.server_host, settings.server_port);
  }
  return true;
}

void PalvestrineWindow::DropStoredEngineUnlessExecutable() {
  if (settings.engine_executable.empty() || IsExecutableFile(settings.engine_executable)) return;
  AppendLog(IsWindowsPlatform() ? "stored engine executable is not a Windows executable; clearing it"
                                : "stored engine executable is not an executable file; clearing it",
            false);
  settings.engine_executable.clear();
  SaveSettings(settings);
}

void PalvestrineWindow::Deinit() {
  if (shutDown) return;
  shutDown = true;
  EndEngineProcess();
  connection.Disconnect();
  scanTask.Wait();
  scanFollowUp = false;
  // Before SDL shuts down: no chime device outlives the program's audio.
  chime.CloseAll();
  // The window is the library's only user; this is the program's exit.
  UnloadUnitsyncLibrary();
  view = nullptr;
  GLWindow::Deinit();
}

void PalvestrineWindow::Draw(double offsetX, double offsetY) {
  PollLocalContentScan();
  PollEngineProcess();
  PumpEvents();
  const double now = Now();
  if (reconnectDue > 0 && now >= reconnectDue && !lobbyState.connected) {
    reconnectDue = 0.0;
    loginPending = true;
    handshakeSeen = false;
    AppendLog(pendingBattleId < 0 ? std::string("auto reconnecting to lobby server")
                                  : "auto reconnecting to rejoin battle " + std::to_string(pendingBattleId),
              false);
    connection.Connect(settings.server_host, settings.server_port);
  }
  ExpireAutohostWaits();
  chime.CloseFinished(now);
  if (now - lastTitleUpdate > 0.5) {
    lastTitleUpdate = now;
    SetTitle(StatusTitle());
  }
  GLWindow::Draw(offsetX, offsetY);
}

std::string PalvestrineWindow::StatusTitle() const {
  return ConnectionStatusText() + " | battles " + std::to_string(lobbyState.battles.size()) + " | engines " +
         std::to_string(localContent.engines.size()) + " maps " + std::to_string(localContent.maps.size()) +
         " games " + std::to_string(localContent.games.size());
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
  if (!g_core) return;
  g_core->Rate = std::clamp(g_core->Rate + delta, 1.0f, 1000.0f);
  g_core->ClampRates();
  AppendLog("rate set to " + std::to_string(std::lround(g_core->Rate)), false);
}

double PalvestrineWindow::Now() const {
  if (clock_) return clock_();
  return static_cast<double>(SDL_GetTicks64()) * 0.001;
}

void PalvestrineWindow::AppendLog(const std::string& text, bool fromServer) {
  // Server text may hold control bytes (terminal escapes on an echoed log):
  // both logs show them escaped.
  const std::string shown = EscapeControlText(text);
  lobbyState.AppendProtocolLog(shown, fromServer);
  if (g_core) g_core->Print("[Marvolund] %s\n", shown.c_str());
}

void PalvestrineWindow::Notify(int level, const std::string& title, const std::string& text, int milliseconds) {
  if (g_core && g_core->ostrel) g_core->ostrel->PushNotification(level, title, text, static_cast<uint64_t>(milliseconds));
}

std::string PalvestrineWindow::OwnName() const {
  return lobbyState.loginName.empty() ? settings.username : lobbyState.loginName;
}

void PalvestrineWindow::SwitchToRoomPage() {
  activeTab = LobbyTab::Room;
  focusField = FocusField::ChatInput;
  chatCaret = std::clamp(chatCaret, 0, static_cast<int>(chatInput.size()));
}

std::string PalvestrineWindow::ConnectionStatusText() const {
  if (reconnectDue > 0 && !lobbyState.connected) {
    const double left = std::max(0.0, reconnectDue - Now());
    // The smallest whole number of seconds not below the time left.
    std::string text = "reconnecting in " + std::to_string(static_cast<long long>(std::ceil(left))) + "s";
    if (pendingBattleId >= 0) text += " | will rejoin room " + std::to_string(pendingBattleId);
    return text;
  }
  if (!lobbyState.connected) return "disconnected";
  if (loginPending && !lobbyState.loggedIn) return "connected | waiting for login handshake";
  if (!lobbyState.loggedIn) return "connected | not logged in";
  std::string text = "connected | logged in";
  if (rejoinPending && pendingBattleId >= 0) {
    text += " | restoring room " + std::to_string(pendingBattleId);
  } else if (joinedBattleId >= 0) {
    text += " | room " + std::to_string(joinedBattleId);
  } else if (pendingBattleId >= 0) {
    text += " | joining room " + std::to_string(pendingBattleId);
  }
  return text;
}

bool PalvestrineWindow::RequireLoggedIn(const std::string& action) {
  if (lobbyState.connected && lobbyState.loggedIn) return true;
  AppendLog(action + " blocked: " + ConnectionStatusText(), false);
  return false;
}
