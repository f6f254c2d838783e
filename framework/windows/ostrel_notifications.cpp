// Notifications: pushed by anyone on the main thread, dropped when their
// time is up, drawn as toasts in the top-right corner over everything. A
// toast's text is wrapped to its width, never cut, while the screen has room.
#include <algorithm>
#include <cmath>

#include "framework/core/text_lines.h"
#include "framework/core/utf8_text.h"
#include "framework/render/rend.h"
#include "framework/render/ttf.h"
#include "framework/windows/gl_state_scope.h"
#include "framework/windows/ostrel.h"

namespace {

GLColor AccentOf(int level) {
  switch (level) {
    case NotifySuccess: return {0.22f, 0.8f, 0.46f, 1.0f};
    case NotifyWarning: return {0.95f, 0.7f, 0.18f, 1.0f};
    case NotifyError: return {0.92f, 0.3f, 0.3f, 1.0f};
    default: return {0.28f, 0.62f, 0.96f, 1.0f};
  }
}

GLColor BackgroundOf(int level) {
  switch (level) {
    case NotifySuccess: return {0.08f, 0.14f, 0.11f, 1.0f};
    case NotifyWarning: return {0.17f, 0.12f, 0.05f, 1.0f};
    case NotifyError: return {0.18f, 0.08f, 0.08f, 1.0f};
    default: return {0.08f, 0.11f, 0.16f, 1.0f};
  }
}

// The first `n` characters.
std::string FirstCharacters(const std::string& text, size_t n) {
  return text.substr(0, utf8::ByteOffsetOfChar(text, n));
}

}  // namespace

std::string TruncateWithEllipsis(const std::string& text, size_t max) {
  if (utf8::CharCount(text) <= max) return text;
  if (max > 3) return FirstCharacters(text, max - 3) + "...";
  return FirstCharacters(text, max);
}

void Ostrel::PushNotification(int level, const std::string& title, const std::string& text, uint64_t durationMs) {
  Notification entry;
  entry.number = nextNotificationNumber++;
  entry.level = level;
  entry.title = title;
  entry.text = text;
  entry.created = NowMs();
  entry.duration = std::max<uint64_t>(durationMs, 250);
  notifications.push_back(std::move(entry));
  if (services_.rend) services_.rend->RequestFrame();
  if (notifications.size() > 4) notifications.erase(notifications.begin(), notifications.end() - 4);
}

void Ostrel::ExpireNotifications() {
  const uint64_t now = NowMs();
  const size_t before = notifications.size();
  notifications.erase(
      std::remove_if(notifications.begin(), notifications.end(),
                     [now](const Notification& n) { return now >= n.created && now - n.created > n.duration; }),
      notifications.end());
  if (notifications.size() != before && services_.rend) services_.rend->RequestFrame();
}

namespace {

// A toast narrower than this would hardly hold a word a line: it may then
// reach over what the application keeps clear.
constexpr double kNarrowestToastPx = 280.0;

// Ends a line that stands for more text with "...", within `limit` characters.
std::string EndWithEllipsis(const std::string& line, size_t limit) { return TruncateWithEllipsis(line + "...", limit); }

}  // namespace

std::vector<Ostrel::NotificationPlacement> Ostrel::PlaceNotifications(uint64_t nowMs) const {
  std::vector<NotificationPlacement> placed;
  const Rend* rend = services_.rend;
  if (notifications.empty() || !rend || !rend->Font || !services_.sdl) return placed;
  const TTF& font = *rend->Font;
  const double wp = ScreenWidth();
  const double hp = ScreenHeight();
  const int base = Rend::TextSizeSmall;
  const int ts = std::max(base, 14) + 2;
  const int bs = std::max(base, 16) - 2;
  const double aspect = base > 0 ? std::clamp(static_cast<double>(font.baseCellWidth) / base, 0.35, 1.0) : 0.56;
  const double right = wp - 18.0;
  double maxW = std::min(wp - 36.0, 1100.0);
  if (notificationLeftLimitPx > 0.0 && right - notificationLeftLimitPx >= kNarrowestToastPx)
    maxW = std::min(maxW, right - notificationLeftLimitPx);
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

  double top = hp - 18.0;
  for (auto it = notifications.rbegin(); it != notifications.rend(); ++it) {
    const Notification& n = *it;
    const double elapsed = nowMs > n.created ? static_cast<double>(nowMs - n.created) : 0.0;
    const double remaining = std::max(static_cast<double>(n.duration) - elapsed, 0.0);
    const double alpha = std::min({1.0, remaining / 260.0, elapsed / 140.0});
    if (alpha <= 0.0) continue;
    std::vector<std::string> lines = text_lines::WrapLines(n.text, static_cast<int>(bodyLimit));
    // The lines that fit above the screen's bottom margin; the newest toast
    // shows at least one, an older one that has no room for one is left out.
    const double fitting = std::floor((top - 18.0 - frame) / lineStep);
    if (fitting < 1.0 && !placed.empty()) break;
    const size_t most = fitting < 1.0 ? 1 : static_cast<size_t>(fitting);
    if (lines.size() > most) {
      lines.resize(most);
      lines.back() = EndWithEllipsis(lines.back(), bodyLimit);
    }
    NotificationPlacement toast;
    toast.entry = &n;
    toast.alpha = alpha;
    toast.title = TruncateWithEllipsis(n.title, titleLimit);
    size_t longest = utf8::CharCount(toast.title);
    for (const std::string& line : lines) longest = std::max(longest, utf8::CharCount(line));
    const double w = std::clamp(static_cast<double>(longest) * advance + 40.0 + 6.0 + 18.0, minW, maxW);
    toast.right = right;
    toast.left = right - w;
    toast.top = top;
    toast.bottom = top - (static_cast<double>(lines.size()) * lineStep + frame);
    toast.lines = std::move(lines);
    top = toast.bottom - 12.0;
    placed.push_back(std::move(toast));
    if (top < 18.0) break;
  }
  return placed;
}

void Ostrel::DrawNotifications() {
  Rend* rend = services_.rend;
  if (notifications.empty() || !rend || !rend->Font || !services_.sdl) return;
  TTF& font = *rend->Font;
  const float wp = static_cast<float>(ScreenWidth());
  const float hp = static_cast<float>(ScreenHeight());
  auto nx = [wp](double p) { return static_cast<float>(2.0 * p / wp - 1.0); };
  auto ny = [hp](double p) { return static_cast<float>(2.0 * p / hp - 1.0); };
  const int base = Rend::TextSizeSmall;
  const int ts = std::max(base, 14) + 2;
  const int bs = std::max(base, 16) - 2;

  const uint64_t now = NowMs();
  for (const Notification& n : notifications) {
    const double elapsed = now > n.created ? static_cast<double>(now - n.created) : 0.0;
    const double remaining = std::max(static_cast<double>(n.duration) - elapsed, 0.0);
    // Fading in or out it changes every frame; in between, once the fade-out begins.
    rend->RedrawInMs(elapsed < 140.0 || remaining < 260.0 ? 0.0 : remaining - 260.0);
  }
  OverlayGLState state(true);
  for (const NotificationPlacement& toast : PlaceNotifications(now)) {
    const double left = toast.left, right = toast.right, top = toast.top, bottom = toast.bottom;
    const float a = static_cast<float>(toast.alpha);
    const int level = toast.entry->level;

    const GLColor shadow(0.0f, 0.0f, 0.0f, 0.22f * a);
    rend->FillRect(nx(left + 3), ny(top - 3), nx(right + 3), ny(bottom - 3), &shadow);
    GLColor panel = BackgroundOf(level);
    panel.a = 0.98f * a;
    rend->FillRect(nx(left), ny(top), nx(right), ny(bottom), &panel);
    GLColor accent = AccentOf(level);
    accent.a = a;
    rend->FillRect(nx(left), ny(top), nx(left + 6), ny(bottom), &accent);
    const GLColor outline(0.85f, 0.9f, 0.98f, 0.88f * a);
    const bool opened = rend->BeginPass();
    const float ol = nx(left + 0.5), orr = nx(right - 0.5), ob = ny(bottom + 0.5), ot = ny(top - 0.5);
    rend->DrawLine(ol, ob, orr, ob, &outline, 1.0f);
    rend->DrawLine(orr, ob, orr, ot, &outline, 1.0f);
    rend->DrawLine(orr, ot, ol, ot, &outline, 1.0f);
    rend->DrawLine(ol, ot, ol, ob, &outline, 1.0f);
    if (opened) rend->EndPass();

    const float textX = static_cast<float>(left + 20 + 6 + 4);
    const GLColor titleColor(0.98f, 0.98f, 1.0f, a);
    font.DrawTextPx(toast.title.c_str(), textX, static_cast<float>(top - 10), ts, &titleColor);
    const GLColor bodyColor(0.86f, 0.89f, 0.96f, a);
    for (size_t i = 0; i < toast.lines.size(); ++i) {
      if (toast.lines[i].empty()) continue;
      const double y = top - 10 - (ts + 8) - static_cast<double>(i) * (bs + 8);
      font.DrawTextPx(toast.lines[i].c_str(), textX, static_cast<float>(y), bs, &bodyColor);
    }
  }
}
