// The frame-rate overlay of the full-window mode: the measured rate, the cap
// and the two buttons that step the cap.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/palvestrine_view.h"
#include "framework/render/gl_color.h"
#include "lobby/client/lobby_client.h"

namespace draw = palvestrine::view_draw;
using palvestrine::ViewAction;

void PalvestrineView::DrawRateOverlay(double right, double bottom) {
  const palvestrine::LobbyFrame& frame = draw::Frame();
  if (!windowShown.fullWindow || !frame.manager || !draw::Font() || draw::ScreenWidth() <= 0) return;
  // The frames drawn a second, counted over at least 200 ms, by a frame
  // drawn anyway. A new figure is shown by the next frame collected, which
  // it does not ask for (a frame of its own would be counted by the next
  // figure, and an idle caret's blink would cost two): the frame that took
  // it was drawn for something else (a hover after a pause) and keeps to
  // that change, and the next one, a blink's or the recheck's within a
  // second, shows it in a box of its own.
  const unsigned long long now = draw::ClockMs();
  if (rate.hasPending) {
    rate.shown = rate.pending;
    rate.hasPending = false;
  }
  if (!rate.sampleValid || now < rate.sampleTicks || frame.framesDrawn < rate.sampleFrames) {
    rate.shown = 0.0;
    rate.sampleTicks = now;
    rate.sampleFrames = frame.framesDrawn;
    rate.sampleValid = true;
  } else if (now - rate.sampleTicks >= 200) {
    const double figure = static_cast<double>(frame.framesDrawn - rate.sampleFrames) * 1000.0 /
                          static_cast<double>(now - rate.sampleTicks);
    rate.sampleTicks = now;
    rate.sampleFrames = frame.framesDrawn;
    if (std::lround(figure * 10.0) != std::lround(rate.shown * 10.0)) {
      rate.pending = figure;
      rate.hasPending = true;
    }
  }
  const double x = right - 0.016;
  const double y = bottom + 0.018;
  const double panelTop = RateOverlayTop(bottom);
  const auto& pal = palvestrine::Palette();
  char text[64];
  std::snprintf(text, sizeof text, "FPS %.1f | Rate %d", rate.shown, static_cast<int>(std::lround(frame.rate)));
  // Right-aligned: the font is monospaced, so its left edge is known. The
  // panel widens to hold it.
  const int pixels = controls.TextPixels(22);
  const double textRight = x - 0.102;
  const double textLeft = textRight - controls.CellWidthAtPixels(pixels) * static_cast<double>(std::strlen(text));
  const double panelLeft = std::min(x - 0.41, textLeft - 0.01);
  controls.MarkDumpArea("rate", panelLeft, panelTop, x, y);
  draw::FillRect(panelLeft, panelTop, x, y, pal.overlays.rateFill);
  draw::Line(panelLeft, panelTop, x, panelTop, pal.overlays.rateLine, 1.0);
  draw::Line(panelLeft, y, x, y, pal.overlays.rateLine, 1.0);
  draw::Line(x - 0.094, panelTop + 0.004, x - 0.094, y - 0.004, pal.overlays.rateLine, 1.0);
  const GLColor* colour = pal.overlays.rateText;
  // Centred in the panel, which a text of the design's size fills.
  controls.DrawTextPixels(text, textLeft, (panelTop + y) / 2, pixels, colour);
  controls.AddButton("-", x - 0.088, panelTop - 0.008, x - 0.054, panelTop - 0.038, ViewAction::RateDown, 0);
  controls.AddButton("+", x - 0.044, panelTop - 0.008, x - 0.01, panelTop - 0.038, ViewAction::RateUp, 0);
}

double PalvestrineView::RateOverlayTop(double bottom) { return bottom + 0.018 + 0.046; }

ViewAction PalvestrineView::RateButtonUnderPointer() const {
  const palvestrine::ViewHitRegion* hit =
      palvestrine::TopmostRegion(hitRegions, lastPointer.x, lastPointer.y, [](const palvestrine::ViewHitRegion& r) {
        return r.action == ViewAction::RateDown || r.action == ViewAction::RateUp;
      });
  return hit ? hit->action.view : ViewAction::None;
}
