/*
 * Counts announcements in a sliding time window: expired times leave first, as do times later than
 * now, after a clock set back.
 */
#include "lobby/client/account/announcements.h"

namespace palvestrine {

Announcements::Turn Announcements::Admit(double now) {
  while (!shown_.empty() && (now - shown_.front() >= kSeconds || now < shown_.front())) shown_.pop_front();
  if (shown_.size() < kShown) {
    shown_.push_back(now);
    heldSaid_ = false;
    return Turn::Shown;
  }
  if (heldSaid_) return Turn::Held;
  heldSaid_ = true;
  return Turn::FirstHeld;
}

}  // namespace palvestrine
