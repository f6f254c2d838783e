#pragma once
// The services of a client for a concern tested alone: what it sends and
// logs is kept, its clock, the user's name and login are the test's.

#include <string>
#include <utility>
#include <vector>

#include "lobby/client/services/client_services.h"

namespace palvestrine::test {

struct RecordingServices : ClientServices {
  std::vector<std::string> sent;
  // Also what a const check logs.
  mutable std::vector<std::string> logged;
  std::vector<ClientNotice> notices;
  double now = 0.0;
  std::string ownName;
  LobbyTab shown = LobbyTab::Login;
  bool loggedIn = true;

  void Log(const std::string& text) override { logged.push_back(text); }
  void Send(const std::string& line) override { sent.push_back(line); }
  void SendInLoginBurst(const std::string& line) override { sent.push_back(line); }
  void SendNewest(const std::string& line) override { sent.push_back(line); }
  void Notify(int level, const std::string& title, const std::string& text, int milliseconds) override {
    ClientNotice notice;
    notice.level = level;
    notice.title = title;
    notice.text = text;
    notice.milliseconds = milliseconds;
    notices.push_back(std::move(notice));
  }
  void Post(ClientNotice notice) override { notices.push_back(std::move(notice)); }
  void ShowPage(LobbyTab page) override { shown = page; }
  LobbyTab ShownPage() const override { return shown; }
  void EnterRoomPage() override { shown = LobbyTab::Room; }
  bool StoreSettings() override { return true; }
  double Now() const override { return now; }
  std::string OwnName() const override { return ownName; }
  bool IsSelf(const std::string& name) const override { return !ownName.empty() && name == ownName; }
  bool RequireLoggedIn(const std::string& action) const override {
    if (!loggedIn) logged.push_back(action + " blocked: not logged in");
    return loggedIn;
  }
};

}  // namespace palvestrine::test
