#pragma once
// How many of the server's announcements (its messages, message boxes and
// broadcasts) come up as notifications: a server that sends thousands must
// not stack a toast each, nor keep a notice each waiting for the window.

#include <cstddef>
#include <deque>

#include "framework/windows/notification_list.h"

namespace palvestrine {

class Announcements {
 public:
  // At most kShown in any kSeconds come up; past them one notification says
  // the rest are on the Log page, once until the window has room again. The
  // shown ones and that one fit the toasts the window keeps, so the first of
  // a flood is still there when the rest are said to be logged.
  static constexpr size_t kShown = kKeptNotifications - 1;
  static constexpr double kSeconds = 10.0;

  enum class Turn {
    // Shown as it is.
    Shown,
    // The first held back: the notification that says more are logged.
    FirstHeld,
    // Held back: only logged.
    Held,
  };
  Turn Admit(double now);

 private:
  // The times of the announcements shown in the last kSeconds, oldest first.
  std::deque<double> shown_;
  bool heldSaid_ = false;
};

}  // namespace palvestrine
