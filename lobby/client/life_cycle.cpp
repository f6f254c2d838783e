// The client's life: opening on the stored settings, the first work, the
// per-frame pump, the close, and what follows a login.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "framework/core/printable_text.h"
#include "lobby/client/lobby_client.h"
#include "lobby/content/engine_files.h"
#include "lobby/content/unitsync_library.h"
#include "lobby/downloads/download_leftovers.h"
#include "lobby/downloads/stop_flag.h"
#include "lobby/mappreview/files/map_archive_extraction.h"
#include "lobby/mappreview/files/map_info_text.h"
#include "lobby/mappreview/files/map_preparation.h"
#include "lobby/mappreview/files/seven_zip_extract.h"
#include "lobby/session/windows_conventions.h"

using namespace palvestrine;

// Hands each concern its wiring: pointers to sibling members and callbacks that capture this. Some
// pointers name a member that may not be constructed yet, because members are built in the order
// the class declares them, not in the order of this list. A concern's constructor may therefore
// store its wiring but must not use it. The client must also stay at one address for as long as
// the concerns live.
LobbyClient::LobbyClient()
    : localContent({.services = this,
                    .settings = &settings,
                    .tookOver = [this] { ContentTakenOver(); },
                    .scanEnded = [this](bool scanned) { AfterScan(scanned); }}),
      engineRun({.services = this, .gameEnded = [this] { AfterGameEnded(); }}),
      autohost({.services = this,
                .editRefused = [this] { AfterEditRefused(); },
                .teamsBalanced = [this] { AfterTeamsBalanced(); },
                .optionLine = [this](const std::string& text) { AfterOptionLine(text); },
                .startBoxLine = [this](const std::string& text) { AfterStartBoxLine(text); },
                .spectatorAuthorized = [this] { AfterSpectatorAuthorized(); },
                .gameStarted = [this](bool requested, const std::string& text) { AfterGameStarted(requested, text); },
                .reconnectLaunch = [this] { AfterReconnectLaunch(); }}),
      room({.services = this,
            .session = &lobbyState,
            .model = &battleList,
            .settings = &settings,
            .autohost = &autohost,
            .content = &localContent,
            .chatNotice = [this](const ChatMessage& notice) { AddRoomNotice(notice); }}),
      chat({.services = this,
            .session = &lobbyState,
            .room = &room,
            .autohost = &autohost,
            .ownRoomLine = [this](const std::string& line) { AfterOwnRoomLine(line); }}),
      listing(
          {.services = this, .session = &lobbyState, .model = &battleList, .room = &room, .content = &localContent}),
      account({.services = this,
               .session = &lobbyState,
               .settings = &settings,
               .connection = &connection,
               .room = &room,
               .chat = &chat,
               .afterLogin = [this] { AfterLogin(); },
               .afterLogout = [this] { AfterLogout(); },
               .anotherAccount = [this] { ForgetAccount(); }}),
      rejoin({.services = this, .room = &room, .session = &lobbyState, .settings = &settings, .listing = &listing}),
      launch({.services = this,
              .settings = &settings,
              .session = &lobbyState,
              .room = &room,
              .autohost = &autohost,
              .engineRun = &engineRun,
              .localContent = &localContent,
              .listing = &listing}),
      contentDownloads(
          {.services = this, .settings = &settings, .content = &localContent, .listing = &listing, .room = &room}),
      choices({.services = this,
               .session = &lobbyState,
               .settings = &settings,
               .room = &room,
               .localContent = &localContent,
               .listing = &listing,
               .autohost = &autohost,
               .downloads = &contentDownloads}) {
  // The 7-Zip program is looked up at each read, not once here, and the reader captures nothing of
  // the client.
  localContent.SetMapInfoReader(
      [](const std::filesystem::path& archive) { return ReadArchiveMapInfo(archive, FindSevenZipExecutable()); });
  localContent.SetMapRefusalReader(
      [](const std::filesystem::path& archive) { return MapArchiveRefusal(archive.string()); });
  // A map that arrives is prepared as the preview would before any verdict
  // calls it here; the job's stop ends the preparation too.
  contentDownloads.Manager().SetMapArchiveCheck([](const std::filesystem::path& archive) {
    MapArchiveOptions options;
    // Handed over as a question, not as a value, so a stop raised while the check runs can still
    // be seen.
    options.cancelled = [] { return StopRequested(); };
    return CheckMapArchive(archive.string(), options);
  });
}

// Loads the settings first, since all that follows copies from them into the session, the autohost
// talk and the room. It has to run before Start, which reads the map mirror, the user name and the
// password from the same settings.
void LobbyClient::Open() {
  std::vector<std::string> settingsProblems;
  settings = LoadSettings(&settingsProblems);
  // Also on the Log page: an unreadable settings file is left alone this run.
  for (const std::string& problem : settingsProblems) AppendLog(problem, false);
  DropStoredEngineUnlessExecutable();
  lobbyState.serverHost = settings.server_host;
  lobbyState.serverPort = settings.server_port;
  lobbyState.loginName = settings.username;
  autohost.SetAutoLaunchOnStart(settings.auto_launch_on_start);
  room.SetLocalReady(settings.last_ready);
  room.SetLocalSpectator(settings.last_spectator);
}

void LobbyClient::Start() {
  // Before the first scan: what a killed download left is no content.
  RemoveDownloadLeftovers(settings);
  localContent.QueueScan();
  if (!settings.map_mirror_url.empty()) contentDownloads.RefreshMapMirrorIndex();
  if (!settings.username.empty() && HasPassword(settings)) account.AutoConnect();
}

void LobbyClient::DropStoredEngineUnlessExecutable() {
  // An empty path means that no engine is stored, so there is nothing to clear or to log.
  if (settings.engine_executable.empty() || IsExecutableFile(settings.engine_executable)) return;
  AppendLog(IsWindowsPlatform() ? "stored engine executable is not a Windows executable; clearing it"
                                : "stored engine executable is not an executable file; clearing it",
            false);
  settings.engine_executable.clear();
  StoreSettings();
}

void LobbyClient::Close() {
  // The last settings offered are on disk before the program ends.
  room.SaveHeldPassword(true);
  // Flushed after the held password, so that a save it offers is included. The outcome is taken
  // right here because no later Pump will report it.
  settingsSaver_.Flush();
  if (const std::optional<SettingsSaver::Outcome> outcome = settingsSaver_.TakeOutcome()) ReportSettingsSave(*outcome);
  // Ending the engine can report the game's end and so run AfterGameEnded, which is why it comes
  // before the disconnect.
  engineRun.End();
  connection.Disconnect();
  localContent.EndScan();
  // The client is the library's only user; this is the program's exit.
  UnloadUnitsyncLibrary();
}

// Runs one frame of the client and returns true when something was under way at its start, when
// jobs or content changed during it, or when notices wait.
bool LobbyClient::Pump(double now) {
  // Set before any other work, because Now falls back to this time and the timers below compare
  // against it.
  pumpNow_ = now;
  // Taken before the polls: an engine that ends in this frame has lost its pid by the return, yet
  // the frame still counts as busy.
  const bool busy = connection.QueuedEvents() > 0 || localContent.ScanRunning() || engineRun.Pid() > 0 ||
                    account.ReconnectDue() > 0 || autohost.ReconnectPending() || autohost.VotePromptOpen() ||
                    contentDownloads.Manager().State() == palvestrine::Running;
  // Compared again at the return: a jobs revision of 7 here and 8 there makes the result true even
  // if nothing was busy.
  const uint64_t jobs = contentDownloads.Manager().JobsRevision();
  const uint64_t content = localContent.Revision();
  localContent.PollScan();
  PollEngineProcess();
  PumpEvents();
  PumpSessionTimers();
  ExpireAutohostWaits();
  if (const std::optional<SettingsSaver::Outcome> outcome = settingsSaver_.TakeOutcome()) ReportSettingsSave(*outcome);
  return busy || jobs != contentDownloads.Manager().JobsRevision() || content != localContent.Revision() ||
         !notices_.empty();
}

void LobbyClient::PumpSessionTimers() {
  // The rank requests still waiting would bring nothing.
  if (account.RanksUnsupported()) connection.DropPacedLines();
  account.PumpReconnect();
  rejoin.Expire();
  room.SaveHeldPassword();
  if (account.TakeDueChannelList(Now(), lobbyState.loggedIn)) Send("CHANNELS");
}

// True means that no failure is known yet, not that the file is written: without an outcome from
// Offer the save is still open, and Pump or Close reports it later. A snapshot that cannot be
// taken is reported like a failed save, and nothing is offered.
bool LobbyClient::StoreSettings() {
  SettingsSnapshot snapshot;
  std::string error;
  if (!TakeSettingsSnapshot(settings, snapshot, &error)) return ReportSettingsSave({false, error});
  const std::optional<SettingsSaver::Outcome> outcome = settingsSaver_.Offer(std::move(snapshot));
  return !outcome || ReportSettingsSave(*outcome);
}

// Logs each failure but notifies only when the reason differs from the last one. The same reason
// twice gives two log lines and one notice; a success in between forgets the reason, so the next
// failure notifies again.
bool LobbyClient::ReportSettingsSave(const SettingsSaver::Outcome& outcome) {
  if (outcome.ok) {
    if (!settingsSaveProblem.empty()) AppendLog("settings saved again", false);
    settingsSaveProblem.clear();
    return true;
  }
  std::string error = outcome.error;
  // An empty settingsSaveProblem stands for no problem, so a failure without a text needs one, or
  // it would bring no notice and its recovery no log line.
  if (error.empty()) error = "settings not saved";
  AppendLog(error, false);
  // Said once per reason: every choice saves, and a full disk fails each.
  if (error != settingsSaveProblem) Notify(3, "Settings not saved", error, 12000);
  settingsSaveProblem = error;
  return false;
}

// Refuses only an empty list and keeps the old labels then. True means that the labels in use have
// changed; a failed save is reported by StoreSettings itself.
bool LobbyClient::SetLobbyTopButtons(std::vector<std::string> labels) {
  if (labels.empty()) {
    AppendLog("lobby top buttons unchanged: field is empty", false);
    return false;
  }
  settings.lobby_top_buttons = std::move(labels);
  StoreSettings();
  AppendLog("updated lobby top buttons", false);
  return true;
}

// Without a clock of its own the client uses the time given to the latest Pump, so time stands
// still between two frames.
double LobbyClient::Now() const { return clock_ ? clock_() : pumpNow_; }

void LobbyClient::AppendLog(std::string text, bool fromServer, size_t dropped) {
  // Server text may hold control bytes (terminal escapes on an echoed log):
  // both logs show them escaped. A server's overlong line is cut, and a text
  // of several lines (a sync's verdict) is logged a line at a time.
  const auto append = [&](std::string shown) {
    // The size is measured after escaping, which can lengthen a text. Bytes dropped earlier force
    // the cap even on a short line and count towards the full length passed on: 300 shown and 50
    // dropped give 350.
    if (shown.size() > kChatLineBytes || dropped > 0) shown = CapLineText(shown, shown.size() + dropped);
    // The printer comes first, as the next line moves the text away.
    if (logPrinter_) logPrinter_(shown);
    lobbyState.AppendProtocolLog(std::move(shown), fromServer);
  };
  if (text.find('\n') == std::string::npos) return append(EscapeControlText(std::move(text)));
  const std::string_view all = text;
  // The min turns a missing last line break into the end of the text, and empty lines are skipped:
  // "a\n\nb" logs "a" and "b". The view stays valid because text is moved only on the single-line
  // path above.
  for (size_t start = 0; start < all.size();) {
    const size_t end = std::min(all.find('\n', start), all.size());
    if (end > start) append(EscapeControlText(all.substr(start, end - start)));
    start = end + 1;
  }
}

// The session's login name wins over the stored user name; the result is empty when both are.
std::string LobbyClient::OwnName() const {
  return lobbyState.loginName.empty() ? settings.username : lobbyState.loginName;
}

bool LobbyClient::IsSelf(const std::string& name) const {
  const std::string own = OwnName();
  // Before the login the stored user name counts as well: with login name "alpha" and stored name
  // "beta" both are the user, and once logged in only "alpha" is. With no own name, nobody is.
  return !own.empty() && (name == own || (!lobbyState.loggedIn && name == settings.username));
}
