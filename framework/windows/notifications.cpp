/*
 * Adds toasts to a list, each stamped with SDL's millisecond tick count, and drops those older
 * than their duration. Both methods read the same clock, so a toast's age is a plain difference.
 */
#include <SDL2/SDL_timer.h>

#include <algorithm>

#include "framework/windows/ostrel.h"

void Ostrel::PushNotification(int level, const std::string& title, const std::string& text, uint64_t durationMs) {
  Notification entry;
  entry.number = nextNotificationNumber++;
  entry.level = level;
  entry.title = title;
  entry.text = text;
  entry.created = SDL_GetTicks64();
  entry.duration = std::max<uint64_t>(durationMs, 250);
  notifications.push_back(std::move(entry));
  // New toasts go in at the back, so a fifth one pushes out the first, the oldest.
  if (notifications.size() > 4) notifications.erase(notifications.begin(), notifications.end() - 4);
}

void Ostrel::ExpireNotifications() {
  const uint64_t now = SDL_GetTicks64();
  notifications.erase(std::remove_if(notifications.begin(), notifications.end(),
                                     [now](const Notification& n) {
                                       // The first test keeps the unsigned subtraction from
                                       // wrapping; a toast exactly as old as its duration still
                                       // stays.
                                       return now >= n.created && now - n.created > n.duration;
                                     }),
                      notifications.end());
}
