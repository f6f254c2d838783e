// The toggle button: checked state, palette, check box, caption and state.

#include <algorithm>
#include <cmath>

#include "framework/core/core.h"
#include "framework/core/utf8_text.h"
#include "framework/render/rend.h"
#include "framework/render/ttf.h"
#include "framework/render/ui_scale.h"
#include "framework/widgets/gl_button.h"

using widgets::Invoke;
using widgets::MakeColor;

namespace {

// Adds a checked state to a button and draws it through colours, an optional box with a cross, and
// a caption. State changes from the mouse, the keyboard and saved state meet in SetChecked, which
// also updates the caption and decides whether onToggle is called. Draw copies the palette entry
// for the current state into the base button's colours, lets DrawButton paint with them, then adds
// box and caption on top. A momentary button is checked while held; otherwise each completed click
// flips the state.
float F(double v) { return static_cast<float>(v); }

}  // namespace

bool GLToggleButton::Init() {
  GLButton::Init();
  palette[PaletteChecked] = MakeColor(0.10f, 0.55f, 0.25f, 1.0f);
  palette[PaletteUnchecked] = MakeColor(0.45f, 0.20f, 0.20f, 1.0f);
  palette[PaletteCheckedHover] = MakeColor(0.16f, 0.68f, 0.32f, 1.0f);
  palette[PaletteUncheckedHover] = MakeColor(0.58f, 0.28f, 0.28f, 1.0f);
  palette[PaletteBoxChecked] = MakeColor(0.20f, 0.95f, 0.35f, 1.0f);
  palette[PaletteBoxUnchecked] = MakeColor(0.85f, 0.30f, 0.30f, 1.0f);
  palette[PaletteMark] = MakeColor(0.0f, 0.0f, 0.0f, 1.0f);
  RefreshCaption();
  return true;
}

void GLToggleButton::Deinit() {
  GLButton::Deinit();
  for (auto& c : palette) c.reset();
}

// With captionsFollowState off, the caption stays whatever the caller set.
void GLToggleButton::RefreshCaption() {
  if (captionsFollowState) caption = checked ? onCaption : offCaption;
}

void GLToggleButton::SetChecked(bool value, bool notify) {
  if (value == checked) {
    // The caption is refreshed even without a change of state, because onCaption or offCaption may
    // have been replaced. onToggle is not called here.
    RefreshCaption();
    return;
  }
  // State and caption are set before the callback, so a listener that reads the button sees the
  // new values.
  checked = value;
  RefreshCaption();
  if (notify) Invoke(onToggle, value);
}

// Starts at 54% of the height, scaled for the UI and held within 8 to 160, then shrinks step by
// step until the caption fits the width and 82% of the height. For 50 pixels that is 27 before
// scaling, with a height limit of 41. It stops at 8 even if the caption is still too wide, and the
// clip in Draw cuts the rest.
int GLToggleButton::CaptionSize(double heightPx, double spanPx, const widgets::CellMetrics& cells) const {
  int s = UIScale::ScalePx(static_cast<int>(std::floor(0.54 * heightPx)), 8, 160);
  const double length = static_cast<double>(utf8::CharCount(caption));
  while (s > 8 && !(length * cells.Width(s) <= spanPx && cells.Height(s) <= 0.82 * heightPx)) s = s <= 9 ? 8 : s - 1;
  return s;
}

void GLToggleButton::Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) {
  // The index is computed, so the first four palette entries must stay in the order checked,
  // unchecked, checked hover, unchecked hover. Hovered and unchecked gives 2 + 1 = 3. The pressed
  // colour is the same one with 0.12 added to each channel, up to 1.
  const GLColor* base = palette[static_cast<size_t>(2 * (hovered ? 1 : 0) + (checked ? 0 : 1))].get();
  if (base && backgroundColor && pressedBackgroundColor) {
    *backgroundColor = *base;
    *pressedBackgroundColor = GLColor(std::clamp(base->r + 0.12f, 0.0f, 1.0f), std::clamp(base->g + 0.12f, 0.0f, 1.0f),
                                      std::clamp(base->b + 0.12f, 0.0f, 1.0f), base->a);
  }
  DrawButton(rx1, ry1, rx2, ry2, offsetX, offsetY, false);
  // The corners are sorted first, since callers may pass them in either order; y points up, so top
  // is the larger value.
  const widgets::DrawArea area = widgets::AreaOf(*this, std::min(rx1, rx2), std::max(ry1, ry2), std::max(rx1, rx2),
                                                 std::min(ry1, ry2), offsetX, offsetY);
  Rend* rend = area.rend;
  if (!rend) return;
  const double W = area.W, H = area.H;
  const double L = area.left, R = area.right, T = area.top, Bm = area.bottom;
  double boxRight = L;
  if (showBox) {
    const double bl = L + 4 / W;
    // The box takes its fraction of the width but not less than 10 / W, and stops 4 / W before the
    // right edge so that it stays inside a narrow button.
    boxRight = std::min(R - 4 / W, L + std::max(10 / W, (R - L) * boxWidthFraction));
    const double bt = T - 4 / H, bb = Bm + 4 / H;
    const GLColor* fill = palette[checked ? PaletteBoxChecked : PaletteBoxUnchecked].get();
    if (fill) rend->FillRect(F(bl), F(bt), F(boxRight), F(bb), fill);
    static const GLColor kBoxLine(1.0f, 1.0f, 1.0f, 0.9f);
    rend->DrawLine(F(bl), F(bt), F(boxRight), F(bt), &kBoxLine, 2.0f);
    rend->DrawLine(F(boxRight), F(bt), F(boxRight), F(bb), &kBoxLine, 2.0f);
    rend->DrawLine(F(boxRight), F(bb), F(bl), F(bb), &kBoxLine, 2.0f);
    rend->DrawLine(F(bl), F(bb), F(bl), F(bt), &kBoxLine, 2.0f);
    const GLColor* mark = palette[PaletteMark].get();
    if (checked && showMark && mark) {
      const double bw = boxRight - bl, bh = bt - bb;
      // Two diagonals, each inset by 18% of the box: in a box 100 wide they run from 18 to 82.
      rend->DrawLine(F(bl + 0.18 * bw), F(bt - 0.18 * bh), F(boxRight - 0.18 * bw), F(bb + 0.18 * bh), mark, 3.0f);
      rend->DrawLine(F(boxRight - 0.18 * bw), F(bt - 0.18 * bh), F(bl + 0.18 * bw), F(bb + 0.18 * bh), mark, 3.0f);
    }
  }
  TTF* font = rend->Font;
  if (caption.empty() || !font || !textColor) return;
  const double d = 6 / W;
  const double textRight = R - d;
  // The min keeps the start from passing the end when the box fills the button; the next check
  // then skips the caption before any clip is set.
  const double textLeft = showBox ? std::min(boxRight + d, textRight) : L + d;
  if (textRight <= textLeft) return;
  widgets::ClipTo(rend, textLeft, T, textRight, Bm);
  // NDC spans 2 over the screen, so halving gives pixels: a height of 0.1 on 1000 pixels is 50.
  // The width passed to CaptionSize is converted the same way.
  const double h = H * std::fabs(T - Bm) / 2;
  const int s = CaptionSize(h, (textRight - textLeft) * W / 2, widgets::FontCells(font));
  if (showBox)
    font->DrawText(caption.c_str(), F(textLeft), F((T + Bm) / 2), 0.0f, s, textColor.get());
  else
    font->DrawTextCentered(caption.c_str(), F((textLeft + textRight) / 2), F((T + Bm) / 2), 0.0f, s, textColor.get());
  widgets::ClipOff(rend);
}

void GLToggleButton::EventMouseClick(int button, double x, double y) {
  if (button != 0) return;
  GLButton::EventMouseClick(button, x, y);
  if (momentary) SetChecked(true, true);
}

void GLToggleButton::EventMouseRelease(int button, double x, double y) {
  if (button != 0) return;
  // Read before the base handler runs, as that may clear pressed.
  const bool wasPressed = pressed;
  GLButton::EventMouseRelease(button, x, y);
  if (momentary) {
    // A momentary button lets go even if the pointer has left it, or it would stay checked. The
    // other kind flips only if the pointer is still over it, so dragging off cancels the click.
    if (wasPressed) SetChecked(false, true);
  } else if (wasPressed && hovered) {
    SetChecked(!checked, true);
  }
}

// One key press stands for both press and release, so onClick and onRelease both fire. A momentary
// button keeps its state here, as there is no held phase.
bool GLToggleButton::EventKeyPressed(int key, bool /*shift*/, bool ctrl, bool alt) {
  if (!active || !visible || !focused || !widgets::IsActivationKey(key, ctrl, alt)) return false;
  Invoke(onClick);
  if (!momentary) SetChecked(!checked, true);
  Invoke(onRelease);
  return true;
}

void GLToggleButton::SaveWidgetState(nlohmann::json& out) { out["checked"] = checked; }

// Restoring does not call onToggle. A value that is not a boolean is logged and leaves the state
// alone, and a missing one is passed over silently. Each path refreshes the caption, the
// successful one inside SetChecked.
void GLToggleButton::ApplyWidgetState(const nlohmann::json& state) {
  if (state.is_object()) {
    const auto it = state.find("checked");
    if (it != state.end() && it->is_boolean()) {
      SetChecked(it->get<bool>(), false);
      return;
    }
    if (it != state.end())
      CorePrint("(WW) GLToggleButton::ApplyWidgetState() ignored \"checked\" of type %s, id=%ld\n", it->type_name(),
                static_cast<long>(id));
  }
  RefreshCaption();
}
