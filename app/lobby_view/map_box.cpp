// The battle map's box, shared by the side panel and the room column: the
// 3D preview when it is ready, else why it is not.
#include <algorithm>

#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/palvestrine_view.h"
#include "framework/render/rend.h"
#include "lobby/client/lobby_client.h"

namespace draw = palvestrine::view_draw;

bool PalvestrineView::EnsureMapViewer(const palvestrine::BattleInfo& battle) {
  return preview.map.Ensure(battle, client.localContent.Database().maps, draw::Frame().jobs);
}

void PalvestrineView::DrawMapViewer(double left, double top, double right, double bottom,
                                    const palvestrine::BattleInfo& battle) {
  const palvestrine::PreviewRect rect{left, top, right, bottom};
  const int w = draw::ScreenWidth();
  const int h = draw::ScreenHeight();
  Rend* rend = draw::Renderer();
  if (!rend) return;
  // Drawn in its place when the frame is submitted: with what it shows now.
  const uint64_t key = preview.map.PictureKey(rect, w, h, battle, client.room.StartRects(),
                                              client.room.JoinedBattleId(), preview.hovered);
  rend->DrawCustom(
      key, [this, rect, w, h, battle, boxes = client.room.StartRects(), boxesBattle = client.room.JoinedBattleId(),
            hovered = preview.hovered] { preview.map.Draw(rect, w, h, battle, boxes, boxesBattle, hovered); });
}

void PalvestrineView::DrawMapBox(const palvestrine::BattleInfo& battle, double left, double top, double right,
                                 double bottom, double panelLeft, double panelRight) {
  const auto& pal = palvestrine::Palette();
  preview.rect = {left, top, right, bottom};
  preview.hovered = controls.Hovered(left, top, right, bottom);
  const bool ready = EnsureMapViewer(battle);
  // Installed a slice per frame: the next slice needs the next frame.
  if (preview.map.IsPending()) draw::RedrawInMs(0);
  if (ready) {
    DrawMapViewer(left, top, right, bottom, battle);
    if (preview.hovered)
      controls.DrawText("Drag to orbit. Middle-drag to pan. Wheel to zoom.", left + 0.01, bottom + 0.02, 12,
                        pal.brightText);
  } else {
    draw::FillRect(panelLeft + 0.02, top - 0.03, panelRight - 0.02, bottom + 0.03, pal.room.previewNote);
    const double x = panelLeft + 0.025;
    const double width = std::max(panelRight - panelLeft - 0.05, 0.05);
    const bool local = battle.mapLocal;
    const std::string& previewStatus = preview.map.Status();
    const std::string status = !previewStatus.empty() ? previewStatus
                               : local                ? "map viewer unavailable"
                                                      : "missing local map";
    // Four lines: a refused archive's reason must fit, not just its first words.
    double y = controls.WrapText(status, x, top - 0.06, width, 12, local ? pal.highlight : pal.alert, 4);
    y = controls.WrapText(battle.mapName, x, y - 0.012, width, 14, local ? pal.brightText : pal.alert, 2);
    controls.WrapText(local ? "local map detected" : "missing local map", x, std::max(bottom + 0.04, y - 0.012), width,
                      12, local ? pal.text : pal.alert, 1);
  }
  draw::Outline(left, top, right, bottom, preview.hovered ? pal.highlight : pal.accent, 1.1);
}
