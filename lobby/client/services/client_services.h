#pragma once
// What every concern of the client shares, handed to each once when the
// client is made: the log, a line to the server, what the player must see
// (notifications, pages and the other notices), the settings' save, the
// clock, who the user is and whether the user is logged in. The client
// provides it; a concern tested alone is handed a recording one.

#include <string>

#include "lobby/client/services/client_notice.h"
#include "lobby/client/services/lobby_tab.h"

namespace palvestrine {

class ClientServices {
 public:
  virtual ~ClientServices() = default;

  // How long a notification shows when its caller does not say.
  static constexpr int kNotifyMilliseconds = 7000;

  // To the protocol log and the console.
  virtual void Log(const std::string& text) = 0;
  // A line to the lobby server.
  virtual void Send(const std::string& line) = 0;
  // A line of a login's burst sent after the server's answer to the login
  // (a room joined again once its host is back): it goes in order with the
  // rest of the burst, paced under the flood limit, and is never dropped.
  virtual void SendInLoginBurst(const std::string& line) = 0;
  // A line of which only the newest counts (the own status in the room):
  // sent at once unless a few of its command went at once within the last
  // second; then it waits, paced under the flood limit, in place of any of
  // its command still waiting. A server asking for it on every line gets
  // the first answers at once and never one line per line.
  virtual void SendNewest(const std::string& line) = 0;
  // A desktop notification.
  virtual void Notify(int level, const std::string& title, const std::string& text,
                      int milliseconds = kNotifyMilliseconds) = 0;
  // Any other notice for the window (a popup, the chime, the flash, stale
  // icons), in order with the rest.
  virtual void Post(ClientNotice notice) = 0;
  // The page the window shows next; the page it shows (one asked for and
  // not yet taken counts); the Room page of a room just entered, its
  // message field focused.
  virtual void ShowPage(LobbyTab page) = 0;
  virtual LobbyTab ShownPage() const = 0;
  virtual void EnterRoomPage() = 0;
  // What `page` showed went away (the room ended, ...): a player on it sees
  // `instead`; a player on any other page stays there. The server never
  // moves a player off a page it left alone.
  void LeavePage(LobbyTab page, LobbyTab instead) {
    if (ShownPage() == page) ShowPage(instead);
  }
  // Saves the settings; a failure is logged and said once per reason.
  virtual bool StoreSettings() = 0;
  // Seconds on the client's clock.
  virtual double Now() const = 0;
  // The login name of the session, else the stored user name; a name that
  // is the user's (the own name, or the stored one while logged out).
  virtual std::string OwnName() const = 0;
  virtual bool IsSelf(const std::string& name) const = 0;
  // True when connected and logged in; otherwise logs "<action> blocked: "
  // with the connection's status (a player's command that needs the login).
  virtual bool RequireLoggedIn(const std::string& action) const = 0;
};

}  // namespace palvestrine
