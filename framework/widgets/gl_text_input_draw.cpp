// The one-line text field: drawing and the pointer.

#include <algorithm>
#include <cmath>

#include "framework/core/input_devices.h"
#include "framework/core/utf8_text.h"
#include "framework/render/rend.h"
#include "framework/render/ttf.h"
#include "framework/widgets/gl_text_input.h"
#include "framework/widgets/widget_support.h"
#include "framework/windows/ostrel.h"

namespace {
// Draws the field and turns pointer positions into caret positions. Both directions share one
// layout: text starts at the left edge plus the margin, the prefix comes first, and each character
// takes one cell. CaretIndexFromX and Draw must therefore change together, or clicks land beside
// the drawn caret. Coordinates are NDC with y upwards, so top is greater than bottom. The text
// does not scroll; what passes the right edge is clipped.
float F(double v) { return static_cast<float>(v); }

// The cell a byte offset of the text starts at: every character takes one.
double Column(const std::string& text, int at) {
  const size_t bytes = static_cast<size_t>(std::clamp(at, 0, static_cast<int>(text.size())));
  return static_cast<double>(utf8::CharCount(std::string_view(text).substr(0, bytes)));
}
}  // namespace

int GLTextInput::FontPx() const {
  // Half the NDC height times the screen height gives pixels, and the font takes 62% of that. A
  // field 0.1 high on a 1000 pixel screen is 50 pixels, so the size is 31. An explicit fontSize is
  // clamped too.
  const int size =
      fontSize > 0 ? fontSize : static_cast<int>(std::floor(widgets::ScreenH(*this) * std::fabs(y1 - y2) * 0.5 * 0.62));
  return std::clamp(size, 8, 220);
}

int GLTextInput::CaretIndexFromX(double x) const {
  double l, t, r, b;
  GetScreenRect(l, t, r, b);
  if (!(r > l && t > b)) return 0;
  const double cw = std::max(CharWidthNdc(FontPx()), 1e-9);
  const double start = l + margin / widgets::ScreenW(*this) + static_cast<double>(utf8::CharCount(prefix)) * cw;
  // Rounding picks the nearer cell edge: 2.4 cells gives character 2 and 2.6 gives 3. Points left
  // of the text give 0. The character number then becomes a byte index.
  const long long i = std::max(std::llround((x - start) / cw), 0LL);
  return static_cast<int>(utf8::ByteOffsetOfChar(text, static_cast<size_t>(i)));
}

void GLTextInput::PlaceCaretFromPointer(double x) {
  const int index = CaretIndexFromX(x);
  if (widgets::ShiftHeld(*this)) {
    MoveCaret(index, true);
  } else {
    cursorPos = selectionAnchor = selectionEnd = index;
  }
  dragSelecting = true;
  ShowCaret();
}

void GLTextInput::EventMouseOut() { hovered = false; }

void GLTextInput::EventMouseClick(int button, double x, double y) {
  if (button != 0) return;
  GLChildWindow::EventMouseClick(button, x, y);
  PlaceCaretFromPointer(x);
}

// A drag begins with a press inside the field but goes on outside it while the button is held,
// because the drag step does not test the hit. Releasing the button ends it anywhere.
void GLTextInput::MouseProcessing() {
  if (!active || !visible || !(x2 > x1 && y1 > y2)) return;
  Ostrel* o = Manager();
  const Mouse* m = o ? o->Services().mouse : nullptr;
  if (!m) return;
  const bool held = m->buttons[0];
  const bool over = HitTest(m->posX, m->posY);
  if (held && !m->prevButtons[0] && over) {
    PlaceCaretFromPointer(m->posX);
    o->ConsumeInput();
  }
  if (dragSelecting && held) {
    const int i = CaretIndexFromX(m->posX);
    if (i != cursorPos) {
      // Without an anchor the old caret becomes one, so this must come before cursorPos changes.
      if (selectionAnchor < 0) selectionAnchor = cursorPos;
      cursorPos = selectionEnd = i;
    }
    o->ConsumeInput();
  }
  if (!held) dragSelecting = false;
  if (over && held) o->ConsumeInput();
}

void GLTextInput::Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) {
  const widgets::DrawArea area = widgets::BeginDraw(*this, rx1, ry1, rx2, ry2, offsetX, offsetY);
  // Runs on every draw, before the renderer check, because the public fields may have been changed
  // since the last one.
  Normalize();
  Rend* rend = area.rend;
  if (!rend) return;
  const double left = area.left, top = area.top, right = area.right, bottom = area.bottom;
  const double W = area.W, H = area.H;
  if (backgroundColor) rend->FillRect(F(left), F(top), F(right), F(bottom), backgroundColor.get());
  if (drawBorder)
    widgets::Outline(rend, left, top, right, bottom, focused ? focusBorderColor.get() : borderColor.get(), borderWidth);
  if (TTF* font = rend->Font) {
    widgets::ClipTo(rend, left, top, right, bottom);
    const int px = FontPx();
    const double cw = std::max(CharWidthNdc(px), 1e-9);
    const double tx = left + margin / W;
    const double limit = right - margin / W;
    const double shift = static_cast<double>(utf8::CharCount(prefix));
    if (HasSelection() && selectionColor) {
      int s, e;
      GetSelectionRange(s, e);
      // The inner max keeps the upper bound from falling below the lower when the field is
      // narrower than its margins, which std::clamp does not allow. The highlight is drawn before
      // the text so that the letters stay on top.
      const double a = std::clamp(tx + cw * (shift + Column(text, s)), tx, std::max(tx, limit));
      const double b = std::clamp(tx + cw * (shift + Column(text, e)), tx, std::max(tx, limit));
      if (b > a) rend->FillRect(F(a), F(top - 3 / H), F(b), F(bottom + 3 / H), selectionColor.get());
    }
    const double cy = (top + bottom) / 2;
    if (!text.empty()) {
      const std::string shown = prefix + DisplayText() + suffix;
      font->DrawText(shown.c_str(), F(tx), F(cy), 0.0f, px, textColor.get());
    } else {
      // The placeholder appears without prefix or suffix.
      font->DrawText(placeholder.c_str(), F(tx), F(cy), 0.0f, px, placeholderColor.get());
    }
    if (focused && CaretPhase(caretBlinks)) {
      // With prefix "$ " and the caret at byte 3 of "aéb", the column is 2 + 2 = 4 cells. For
      // overlong text the caret stops at the right margin.
      const double cx = std::clamp(tx + cw * (shift + Column(text, cursorPos)), tx, std::max(tx, limit));
      rend->DrawLine(F(cx), F(top - 3 / H), F(cx), F(bottom + 3 / H), caretColor.get(), 2.0f);
    }
    widgets::ClipOff(rend);
  }
}

void GLTextInput::Render(double offsetX, double offsetY) {
  double l, t, r, b;
  if (visible && widgets::RenderRect(*this, -1, l, t, r, b)) Draw(l, t, r, b, offsetX, offsetY);
}
