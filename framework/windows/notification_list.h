#pragma once
// The notifications: short messages shown over all windows for a while, the
// newest four kept, and where their toasts go on the screen.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TTF;

// Notification levels; 0 and any unknown value are info.
enum NotificationLevel : int { NotifyInfo = 0, NotifySuccess = 1, NotifyWarning = 2, NotifyError = 3 };

// The first `max` characters (cells) of a text that is longer, the last three
// of them replaced by "..." (no ellipsis when max <= 3). A cut never ends
// inside a UTF-8 sequence.
std::string TruncateWithEllipsis(const std::string& text, size_t max);

// The toasts the list keeps, the newest; whoever raises toasts in bursts
// bounds a burst by this, so its first toast is still there at its last.
inline constexpr size_t kKeptNotifications = 4;

// A toast's title and text are cut to these (and end in "...") when pushed:
// far more than a screen of toasts shows, and a toast's cost stays what a
// short one's is however long the text it was handed.
inline constexpr size_t kMaxNotificationTitleBytes = 256;
inline constexpr size_t kMaxNotificationTextBytes = 4096;

struct Notification {
  uint64_t number = 0;
  int level = 0;  // NotificationLevel
  std::string title;
  std::string text;          // newlines separate its lines
  uint64_t created = 0;      // milliseconds on the manager's clock
  uint64_t duration = 5000;  // milliseconds
  // The text wrapped at `wrappedAt` characters a line: a toast is laid out
  // once, not in every frame that shows it.
  mutable std::vector<std::string> wrapped;
  mutable size_t wrappedAt = 0;
  // The last placement left it out or cut it for the room the kept box or
  // newer toasts take: its time does not run while it waits.
  mutable bool waiting = false;
};

// A toast as it is drawn: its box in window pixels (origin bottom-left, y
// up), its opacity, and its title and body lines as shown.
struct NotificationPlacement {
  const Notification* entry = nullptr;
  double left = 0.0;
  double bottom = 0.0;
  double right = 0.0;
  double top = 0.0;
  double alpha = 0.0;
  std::string title;
  std::vector<std::string> lines;
};

class NotificationList {
 public:
  // Keeps the newest kKeptNotifications; a duration below 250 ms is raised to 250; the
  // title and text are cut to their bounds.
  void Push(int level, const std::string& title, const std::string& text, uint64_t durationMs, uint64_t nowMs);
  // Drops those whose duration has passed; true when any went.
  bool Expire(uint64_t nowMs);
  void Clear() { entries_.clear(); }
  // Oldest first.
  const std::vector<Notification>& Entries() const { return entries_; }

  // Toasts keep right of this x (window pixels from the left edge), so that
  // the application's tabs and toolbars stay in sight; 0: no limit.
  void SetLeftLimitPx(double px) { leftLimitPx_ = px; }
  // A box the toasts keep off (a dialog the player must read), in window
  // pixels with the origin bottom-left; an empty box: none. A toast that
  // would reach into it goes below it, or above it when there is no room
  // below, or waits while neither side has room for a line.
  void SetKeepClearPx(double left, double bottom, double right, double top) { keepClear_ = {left, bottom, right, top}; }

  // Where the toasts shown at `nowMs` go on a screen of the given pixels,
  // newest first: in the top-right corner, right of the left limit where that
  // leaves room, the body wrapped to the toast's width.
  std::vector<NotificationPlacement> Place(uint64_t nowMs, const TTF& font, int screenWidth, int screenHeight) const;
  // Milliseconds until the toasts next change on screen (0 while one fades).
  double MsUntilChange(uint64_t nowMs) const;

 private:
  // Marks the toasts `placed` leaves out, or cuts for the room of others or
  // of the kept box, as waiting: a toast's time runs only while it can be read.
  void HoldUnread(const std::vector<NotificationPlacement>& placed, uint64_t nowMs, double screenTop) const;

  std::vector<Notification> entries_;
  uint64_t nextNumber_ = 1;
  double leftLimitPx_ = 0.0;
  struct Box {
    double left = 0.0, bottom = 0.0, right = 0.0, top = 0.0;
  } keepClear_;
};
