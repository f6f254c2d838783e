#pragma once
// A headless lobby window for handler tests: a private home for its settings,
// a core with a window manager (for the log and the notifications), SDL audio
// on the dummy driver (for the chime) and a clock the test moves.

#include <SDL2/SDL.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/lobby_view/palvestrine_view.h"
#include "app/lobby_window/palvestrine_window.h"
#include "framework/core/log.h"
#include "lobby/session/password_digest.h"
#include "tests/support/headless_core.h"
#include "tests/support/lobby_home.h"
#include "tests/support/test_time.h"
#include "tests/support/write_file.h"

// Draws frames (so the window pumps its events) until `done` holds; false
// after 120 s (a hang guard: a flood of lines takes many frames under the
// sanitizers on a busy machine).
inline bool PumpUntil(PalvestrineWindow& window, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(120));
  while (std::chrono::steady_clock::now() < deadline) {
    window.Draw(0, 0);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// A window wired as the program wires it: the core's window manager (the log,
// the notifications, the frame) and the view's maker.
inline void WireLikeProgram(PalvestrineWindow& window, test::HeadlessCore& core) {
  window.manager = &core.ostrel();
  window.viewMaker = AttachLobbyView;
}

class LobbyWindowTest : public ::testing::Test {
 protected:
  LobbyWindowTest() : core(home.dir.path() / "framework") {
    // Tests run with SDL_AUDIODRIVER=dummy; the subsystem stays up for the
    // whole program (each window closes its own chime devices).
    static const bool audio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    audioUp = audio;
    WireLikeProgram(window, core);
    window.SetClock([this] { return now; });
    window.client.settings.username = "bob";
    palvestrine::SetPassword(window.client.settings, "hunter2");
  }

  // A window of a table case takes the fixture window's clock and settings.
  void LikeFixtureWindow(PalvestrineWindow& w) {
    WireLikeProgram(w, core);
    w.SetClock([this] { return now; });
    w.client.settings = window.client.settings;
  }
  void Feed(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) window.Run([&] { return window.client.HandleServerLine(line); });
  }
  // The window is connected and the server greeted it.
  void Greet() {
    window.client.lobbyState.connected = true;
    Feed({"TASSERVER 0.38 * 8201 0"});
  }
  // Connected, greeted and logged in as `name`; the lines sent so far are dropped.
  void LogIn(const std::string& name = "bob") {
    Greet();
    Feed({"ACCEPTED " + name});
    sentBefore = Sent().size();
  }
  std::vector<std::string> Sent() const { return window.client.connection.QueuedLines(); }
  // Lines queued since LogIn.
  std::vector<std::string> SentSinceLogin() const {
    const std::vector<std::string> all = Sent();
    return {all.begin() + static_cast<long>(std::min(sentBefore, all.size())), all.end()};
  }
  std::vector<std::string> Logged() const {
    std::vector<std::string> texts;
    for (const auto& m : window.client.lobbyState.protocolLog) texts.emplace_back(m.text);
    return texts;
  }
  bool LoggedLine(const std::string& text) const {
    for (const auto& m : window.client.lobbyState.protocolLog)
      if (m.text == text) return true;
    return false;
  }
  const std::vector<Ostrel::Notification>& Notes() { return core.ostrel().Notifications().Entries(); }
  // A battle sync that holds the window's download manager until it is
  // cancelled (or the window closes): its pr-downloader never ends.
  void HoldDownloadManager() {
    const std::filesystem::path prd = home.dir.path() / "held-prd.sh";
    test::WriteFile(prd, "#!/bin/sh\nexec /bin/sleep 600\n");
    ::chmod(prd.c_str(), 0755);
    palvestrine::Settings settings = window.client.settings;
    settings.pr_downloader_executable = prd.string();
    settings.content_paths = {home.dir.path() / "content"};
    palvestrine::BattleInfo battle;
    battle.id = 99;
    battle.engineLocal = battle.mapLocal = true;
    battle.gameName = "Held Game 1.0";
    battle.missingContent = {"game/mod: Held Game 1.0"};
    std::string message;
    bool queued = false;
    window.client.contentDownloads.Manager().QueueMissingContent(battle, settings, message, &queued);
    ASSERT_TRUE(queued) << message;
  }
  static std::string LoginLine(const std::string& name, const std::string& password) {
    return "LOGIN " + name + " " + palvestrine::PasswordDigest(password) + " 0 * Marvolund 0.1\t0\tu sp";
  }

  test::LobbyHome home;
  test::HeadlessCore core;
  bool audioUp = false;
  double now = 100.0;
  size_t sentBefore = 0;
  PalvestrineWindow window;
};
