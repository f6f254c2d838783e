// The notification list and the placement of its toasts. A toast's text is
// wrapped to its width, never cut, while the screen has room.
#include "framework/windows/notification_list.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "framework/core/text_lines.h"
#include "framework/core/utf8_text.h"
#include "framework/render/rend.h"
#include "framework/render/ttf.h"

namespace {

// The first `n` characters.
std::string FirstCharacters(const std::string& text, size_t n) {
  return text.substr(0, utf8::ByteOffsetOfChar(text, n));
}

// A toast narrower than this would hardly hold a word a line: it may then
// reach over what the application keeps clear.
constexpr double kNarrowestToastPx = 280.0;
// A toast fades in over this many milliseconds.
constexpr uint64_t kFadeInMs = 140;
// The pixels between a toast and the box the application keeps clear.
constexpr double kClearGapPx = 12.0;

// The text whole when it fits `bytes`, else its beginning and "...".
std::string Bounded(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  return text.substr(0, utf8::FitPrefix(text, bytes - 3)) + "...";
}

// Ends a line that stands for more text with "...", within `limit` characters.
std::string EndWithEllipsis(const std::string& line, size_t limit) { return TruncateWithEllipsis(line + "...", limit); }

double ElapsedMs(const Notification& n, uint64_t nowMs) {
  return nowMs > n.created ? static_cast<double>(nowMs - n.created) : 0.0;
}

double RemainingMs(const Notification& n, uint64_t nowMs) {
  return std::max(static_cast<double>(n.duration) - ElapsedMs(n, nowMs), 0.0);
}

}  // namespace

std::string TruncateWithEllipsis(const std::string& text, size_t max) {
  if (utf8::CharCount(text) <= max) return text;
  if (max > 3) return FirstCharacters(text, max - 3) + "...";
  return FirstCharacters(text, max);
}

void NotificationList::Push(int level, const std::string& title, const std::string& text, uint64_t durationMs,
                            uint64_t nowMs) {
  Notification entry;
  entry.number = nextNumber_++;
  entry.level = level;
  entry.title = Bounded(title, kMaxNotificationTitleBytes);
  entry.text = Bounded(text, kMaxNotificationTextBytes);
  entry.created = nowMs;
  entry.duration = std::max<uint64_t>(durationMs, 250);
  entries_.push_back(std::move(entry));
  if (entries_.size() > kKeptNotifications)
    entries_.erase(entries_.begin(), entries_.end() - static_cast<std::ptrdiff_t>(kKeptNotifications));
}

bool NotificationList::Expire(uint64_t nowMs) {
  // A toast waiting for room beside the kept box keeps its time to be read.
  for (Notification& n : entries_)
    if (n.waiting && nowMs > n.created + kFadeInMs) n.created = nowMs - kFadeInMs;
  const size_t before = entries_.size();
  entries_.erase(
      std::remove_if(entries_.begin(), entries_.end(),
                     [nowMs](const Notification& n) { return nowMs >= n.created && nowMs - n.created > n.duration; }),
      entries_.end());
  return entries_.size() != before;
}

double NotificationList::MsUntilChange(uint64_t nowMs) const {
  double soonest = 0.0;
  bool any = false;
  for (const Notification& n : entries_) {
    const double elapsed = ElapsedMs(n, nowMs);
    const double remaining = RemainingMs(n, nowMs);
    // Fading in or out it changes every frame; in between, once the fade-out begins.
    const double ms = elapsed < kFadeInMs || remaining < 260.0 ? 0.0 : remaining - 260.0;
    soonest = any ? std::min(soonest, ms) : ms;
    any = true;
  }
  return soonest;
}

std::vector<NotificationPlacement> NotificationList::Place(uint64_t nowMs, const TTF& font, int screenWidth,
                                                           int screenHeight) const {
  std::vector<NotificationPlacement> placed;
  if (entries_.empty()) return placed;
  const double wp = screenWidth;
  const double hp = screenHeight;
  const int base = Rend::TextSizeSmall;
  const int ts = std::max(base, 14) + 2;
  const int bs = std::max(base, 16) - 2;
  const double aspect = base > 0 ? std::clamp(static_cast<double>(font.baseCellWidth) / base, 0.35, 1.0) : 0.56;
  const double right = wp - 18.0;
  double maxW = std::min(wp - 36.0, 1100.0);
  if (leftLimitPx_ > 0.0 && right - leftLimitPx_ >= kNarrowestToastPx) maxW = std::min(maxW, right - leftLimitPx_);
  const double minW = std::min({wp - 36.0, 560.0, maxW});
  const double room = maxW - 40.0 - 6.0 - 6.0;
  auto limit = [room, aspect](int size) {
    const double l = std::floor(room / std::max(size * aspect, 1.0));
    return l < 13.0 ? size_t{12} : static_cast<size_t>(l);
  };
  const size_t titleLimit = limit(ts);
  const size_t bodyLimit = limit(bs);
  const double advance = std::max(bs * aspect + 4.0, 1.0);
  const double lineStep = bs + 8.0;
  const double frame = 20.0 + ts + 8.0;

  // A toast's lines that fit from `top` down to `floor`, and its box; false
  // when not one line fits and `needsALine` (the newest toast shows at
  // least one line, wherever it goes).
  const auto shape = [&](NotificationPlacement& toast, double top, double floor, bool needsALine) {
    const double fitting = std::floor((top - floor - frame) / lineStep);
    if (fitting < 1.0 && needsALine) return false;
    const size_t most = fitting < 1.0 ? 1 : static_cast<size_t>(fitting);
    std::vector<std::string> lines = toast.entry->wrapped;
    if (lines.size() > most) {
      lines.resize(most);
      lines.back() = EndWithEllipsis(lines.back(), bodyLimit);
    }
    toast.title = TruncateWithEllipsis(toast.entry->title, titleLimit);
    size_t longest = utf8::CharCount(toast.title);
    for (const std::string& line : lines) longest = std::max(longest, utf8::CharCount(line));
    const double w = std::clamp(static_cast<double>(longest) * advance + 40.0 + 6.0 + 18.0, minW, maxW);
    toast.right = right;
    toast.left = right - w;
    toast.top = top;
    toast.bottom = top - (static_cast<double>(lines.size()) * lineStep + frame);
    toast.lines = std::move(lines);
    return true;
  };
  const Box& clear = keepClear_;
  const bool keepingClear = clear.right > clear.left && clear.top > clear.bottom;
  const auto reachesIntoClear = [&](const NotificationPlacement& toast) {
    return keepingClear && toast.left < clear.right + kClearGapPx && toast.right > clear.left - kClearGapPx &&
           toast.bottom < clear.top + kClearGapPx && toast.top > clear.bottom - kClearGapPx;
  };

  for (const Notification& n : entries_) n.waiting = false;
  double top = hp - 18.0;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    const Notification& n = *it;
    const double elapsed = ElapsedMs(n, nowMs);
    const double alpha = std::min({1.0, RemainingMs(n, nowMs) / 260.0, elapsed / kFadeInMs});
    if (alpha <= 0.0) continue;
    if (n.wrappedAt != bodyLimit) {
      n.wrapped = text_lines::WrapLines(n.text, static_cast<int>(bodyLimit));
      n.wrappedAt = bodyLimit;
    }
    NotificationPlacement toast;
    toast.entry = &n;
    toast.alpha = alpha;
    // Down to the screen's bottom margin; an older toast that has no room
    // for a line there is left out, and waits.
    if (!shape(toast, top, 18.0, !placed.empty())) break;
    if (reachesIntoClear(toast)) {
      // Below the kept box when a line has room there, else above it; with
      // room on neither side the toast waits for the box to go.
      const double below = std::min(top, clear.bottom - kClearGapPx);
      if (!shape(toast, below, 18.0, true) && !shape(toast, top, clear.top + kClearGapPx, true)) {
        n.waiting = true;
        continue;
      }
    }
    top = toast.bottom - 12.0;
    placed.push_back(std::move(toast));
    if (top < 18.0) break;
  }
  HoldUnread(placed, nowMs, hp - 18.0);
  return placed;
}

void NotificationList::HoldUnread(const std::vector<NotificationPlacement>& placed, uint64_t nowMs,
                                  double screenTop) const {
  // The first toast at the screen's top that is cut is cut by the screen's
  // height alone: no wait would show it whole.
  const auto cutByTheScreen = [&](const NotificationPlacement& toast) {
    return &toast == &placed.front() && toast.top == screenTop;
  };
  for (const Notification& n : entries_) {
    if (n.waiting || RemainingMs(n, nowMs) <= 0.0) continue;
    const auto shown = std::find_if(placed.begin(), placed.end(),
                                    [&n](const NotificationPlacement& toast) { return toast.entry == &n; });
    n.waiting = shown == placed.end() || (shown->lines.size() < n.wrapped.size() && !cutByTheScreen(*shown));
  }
}
