// Notifications: pushed by anyone on the main thread, dropped when their
// time is up, drawn as toasts in the top-right corner over everything.
#include <algorithm>
#include <cmath>

#include "framework/render/rend.h"
#include "framework/render/ttf.h"
#include "framework/windows/gl_state_scope.h"
#include "framework/windows/ostrel.h"

namespace {

// Paints toasts from the entries in notifications_ and asks for the frames they need. Pushing
// requests a frame at once, expiring requests one when Expire returns true, and drawing books the
// next redraw from MsUntilChange. Drawing then takes the placed toasts and paints each from back
// to front: shadow, panel, accent strip, outline, text. Colours follow the level, and a level
// without its own case gets the blue default.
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

}  // namespace

void Ostrel::PushNotification(int level, const std::string& title, const std::string& text, uint64_t durationMs) {
  notifications_.Push(level, title, text, durationMs, NowMs());
  if (services_.rend) services_.rend->RequestFrame();
}

void Ostrel::ExpireNotifications() {
  // Expire stands first in the test so that it still runs when there is no renderer.
  if (notifications_.Expire(NowMs()) && services_.rend) services_.rend->RequestFrame();
}

void Ostrel::DrawNotifications() {
  Rend* rend = services_.rend;
  if (notifications_.Entries().empty() || !rend || !rend->Font || !services_.sdl) return;
  TTF& font = *rend->Font;
  const float wp = static_cast<float>(ScreenWidth());
  const float hp = static_cast<float>(ScreenHeight());
  // Pixels map to -1..1, with y growing upwards: at a width of 800, pixel 600 gives 0.5.
  auto nx = [wp](double p) { return static_cast<float>(2.0 * p / wp - 1.0); };
  auto ny = [hp](double p) { return static_cast<float>(2.0 * p / hp - 1.0); };
  const int base = Rend::TextSizeSmall;
  // The title stays at least 2 larger than the body: a base of 12 gives 16 and 14, a base of 20
  // gives 22 and 18.
  const int ts = std::max(base, 14) + 2;
  const int bs = std::max(base, 16) - 2;

  const uint64_t now = NowMs();
  rend->RedrawInMs(notifications_.MsUntilChange(now));
  OverlayGLState state(true);
  for (const NotificationPlacement& toast : notifications_.Place(now, font, ScreenWidth(), ScreenHeight())) {
    const double left = toast.left, right = toast.right, top = toast.top, bottom = toast.bottom;
    const float a = static_cast<float>(toast.alpha);
    const int level = toast.entry->level;

    const GLColor shadow(0.0f, 0.0f, 0.0f, 0.22f * a);
    rend->FillRect(nx(left + 3), ny(top - 3), nx(right + 3), ny(bottom - 3), &shadow);
    GLColor panel = BackgroundOf(level);
    // Each part scales its own alpha by the toast's, so a toast fades as one piece.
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
      // A blank line draws nothing but keeps its row, since y comes from the index.
      if (toast.lines[i].empty()) continue;
      // With sizes 16 and 14 the first line starts 34 pixels below the toast's top and the next
      // one 22 lower.
      const double y = top - 10 - (ts + 8) - static_cast<double>(i) * (bs + 8);
      font.DrawTextPx(toast.lines[i].c_str(), textX, static_cast<float>(y), bs, &bodyColor);
    }
  }
}
