// The view's life and its frame: background, inner panel, lobby panel, side
// panel, rate overlay and popup, in that order (the popup's regions topmost).
#include <algorithm>

#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/palvestrine_view.h"
#include "app/lobby_window/palvestrine_window.h"
#include "framework/windows/ostrel.h"

namespace draw = palvestrine::view_draw;

PalvestrineView::PalvestrineView(const palvestrine::ViewCommands& viewCommands, int widgetId)
    : LobbyWindowView(widgetId),
      commands(viewCommands),
      client(viewCommands.window.Model()),
      windowShown(viewCommands.window.Shown()) {
  BeginFrame();
}

PalvestrineView::~PalvestrineView() {
  if (&draw::Frame() == &frame_) draw::UseFrame(nullptr);
}

// The one place that sees the window whole: it hands the view its commands.
PalvestrineView* AttachLobbyView(PalvestrineWindow& window) {
  return window.AddChild<PalvestrineView>(0, window.Commands(), 52000);
}

bool PalvestrineView::EventTextInput(char c) { return commands.window.InsertFieldChar(c); }

bool PalvestrineView::CopySelection() { return selection.CopySelection(); }

void PalvestrineView::ForgetAccount() {
  selection.ClearSelection();
  // Until the next drawing, the rows drawn last are the first account's.
  selection.ClearLines();
}

void PalvestrineView::ClearFactionIconCache() { icons.ClearFactionCache(); }

void PalvestrineView::LoadRoomFactionIcons() {
  // The icons' textures need this frame's renderer.
  BeginFrame();
  icons.LoadRoomFactionIcons();
}

void PalvestrineView::BeginFrame() {
  frame_ = commands.window.FrameContext();
  draw::UseFrame(&frame_);
}

void PalvestrineView::Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) {
  // The widget's rectangle, which HitTest reads.
  x1 = rx1;
  y1 = ry1;
  x2 = rx2;
  y2 = ry2;
  hitRegions.clear();
  BeginFrame();
  draw::PointerPosition(lastPointer.x, lastPointer.y);
  const auto& pal = palvestrine::Palette();
  const double left = rx1 + offsetX;
  const double top = ry1 + offsetY;
  const double right = rx2 + offsetX;
  const double bottom = ry2 + offsetY;
  draw::FillRect(left, top, right, bottom, pal.background);
  const double innerLeft = left + 0.014;
  const double innerTop = top - 0.014;
  const double innerRight = right - 0.014;
  const double innerBottom = bottom + 0.014;
  draw::FillRect(innerLeft, innerTop, innerRight, innerBottom, pal.panel);
  draw::Line(innerLeft, innerTop, innerRight, innerTop, pal.accent, 1.4);

  const double contentLeft = innerLeft + 0.01;
  const double contentTop = innerTop - 0.012;
  const double contentRight = innerRight - 0.01;
  const double contentBottom = innerBottom + 0.012;
  // The rate overlay keeps its corner: what is drawn on the right ends above it.
  rightColumnBottom = windowShown.fullWindow ? RateOverlayTop(innerBottom) + 0.008 : contentBottom;
  if (windowShown.page == palvestrine::LobbyTab::Room) {
    DrawLobbyPanel(contentLeft, contentTop, contentRight, contentBottom);
  } else {
    const double sideWidth = std::clamp(0.27 * (innerRight - innerLeft), 0.3, 0.43);
    const double sideLeft = contentRight - sideWidth;
    controls.MarkDumpArea("side", sideLeft, contentTop, contentRight, rightColumnBottom);
    sidePanel.Draw(sideLeft, contentTop, contentRight, rightColumnBottom);
    DrawLobbyPanel(contentLeft, contentTop, sideLeft - 0.01, contentBottom);
  }
  if (windowShown.fullWindow) DrawRateOverlay(innerRight, innerBottom);
  if (windowShown.popupOpen) DrawModalPopup(innerLeft, innerTop, innerRight, innerBottom);
  KeepToastsClear();
  DumpRegionsIfAsked();
  mapBox.EndFrame();
  // A refused map is not here for any battle: the sync states hear of it now.
  if (const std::string refused = mapBox.State().map.TakeRefusedArchive(); !refused.empty()) {
    commands.content.NoteMapRefusal(refused);
    draw::RedrawInMs(0);
  }
}

void PalvestrineView::KeepToastsClear() {
  const double x = controls.TakeToastsRightOf();
  Ostrel* manager = draw::Frame().manager;
  if (!manager) return;
  // A small gap, in pixels, between what stays in sight and the toasts.
  const int width = draw::ScreenWidth();
  manager->SetNotificationLeftLimit(x <= -1.0 || width <= 0 ? 0.0 : (x + 1.0) / 2.0 * width + 8.0);
  // The popup is what the player must read and answer: toasts go around it.
  const int height = draw::ScreenHeight();
  const palvestrine::ViewRect& box = popup.box;
  if (windowShown.popupOpen && width > 0 && height > 0) {
    manager->SetNotificationKeepClear((box.left + 1.0) / 2.0 * width, (box.bottom + 1.0) / 2.0 * height,
                                      (box.right + 1.0) / 2.0 * width, (box.top + 1.0) / 2.0 * height);
  } else {
    manager->SetNotificationKeepClear(0.0, 0.0, 0.0, 0.0);
  }
}
