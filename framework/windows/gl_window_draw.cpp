// Drawing a window: background, title bar with caption and buttons, footer
// with its segments, border, the children clipped to the window, and the
// debug frame.
#include <SDL2/SDL_opengl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/core/utf8_text.h"
#include "framework/render/rend.h"
#include "framework/render/ttf.h"
#include "framework/render/ui_scale.h"
#include "framework/windows/gl_state_scope.h"
#include "framework/windows/gl_window.h"
#include "framework/windows/ostrel.h"

namespace {

float F(double v) { return static_cast<float>(v); }

// A missing colour counts as fully transparent, so Fill, Line and DrawRectOutline accept null and
// draw nothing.
bool Shows(const GLColor* color) { return color && color->a > 0.0f; }

void Fill(Rend* rend, double l, double t, double r, double b, const GLColor* color) {
  if (rend && Shows(color)) rend->FillRect(F(l), F(t), F(r), F(b), color);
}

void Line(Rend* rend, double ax, double ay, double bx, double by, const GLColor* color, double width) {
  if (rend && Shows(color)) rend->DrawLine(F(ax), F(ay), F(bx), F(by), color, F(width));
}

// An outline whose wide lines get their outer corner notches filled.
void DrawRectOutline(Rend* rend, int w, int h, double l, double t, double r, double b, const GLColor* color,
                     double width) {
  if (!rend || !Shows(color)) return;
  Line(rend, l, t, r, t, color, width);
  Line(rend, r, t, r, b, color, width);
  Line(rend, r, b, l, b, color, width);
  Line(rend, l, b, l, t, color, width);
  // u/w and u/h are half the side of the corner patch, in NDC, where one pixel is 2/w by 2/h.
  // Widths below about 3.3 use half a pixel, width 5 gives u = 1.5 (0.75 pixel), and from about
  // 8.3 upwards it stays at 2.5 (1.25 pixels).
  const double u = width * 0.15 < 0.5 ? 1.0 : 2.0 * std::min(width * 0.15, 1.25);
  const double sx = u / w;
  const double sy = u / h;
  // Four triangles, one per corner, three points each. Each has its right angle at the outermost
  // point and covers the outer half of a small square centred on the corner.
  const std::vector<Point2f> corners = {
      {F(l - sx), F(t + sy)}, {F(l + sx), F(t + sy)}, {F(l - sx), F(t - sy)}, {F(r - sx), F(t + sy)},
      {F(r + sx), F(t + sy)}, {F(r + sx), F(t - sy)}, {F(r + sx), F(b + sy)}, {F(r + sx), F(b - sy)},
      {F(r - sx), F(b - sy)}, {F(l - sx), F(b + sy)}, {F(l - sx), F(b - sy)}, {F(l + sx), F(b - sy)},
  };
  rend->FillTriangles(corners, color);
}

// At most three lines, cut at newlines; empty pieces kept.
std::vector<std::string> SplitTextLines(const std::string& text) {
  // Starting with one line means empty text yields one empty line. A third newline ends the loop,
  // so "a\nb\nc\nd" keeps a, b and c and drops the rest.
  std::vector<std::string> lines(1);
  for (const char c : text) {
    if (c == '\n') {
      if (lines.size() == 3) break;
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

// Joins one region's segments with " | " before cutting at newlines, so the three-line limit
// applies to the joined text and each line is shortened separately. A room of 0.39 with cells of
// 0.02 allows 19 characters. Below 5 the limit is 4, even if that is wider than the room; the clip
// set in DrawFooter cuts the excess.
std::string FormatFooterSegments(const std::vector<const TitleSegment*>& list, double cellWidth, double maxWidth) {
  if (list.empty()) return "";
  size_t n = static_cast<size_t>(std::floor(std::max(maxWidth, 0.0) / std::max(cellWidth, 1e-9)));
  if (n < 5) n = 4;
  std::string joined = list.front()->text;
  for (size_t i = 1; i < list.size(); ++i) joined += " | " + list[i]->text;
  std::string out;
  const std::vector<std::string> lines = SplitTextLines(joined);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += TruncateWithEllipsis(lines[i], n);
  }
  return out;
}

// Caption size: the largest that fits the bar's height and the caption area.
int CaptionSize(TTF& font, double barPx, double areaPx, size_t length) {
  // Starts at 54% of the bar height and steps down until both the height and the width fit. A
  // 40-pixel bar starts at 22; with a 300-pixel area the caption may use 300 - 2 * 7.2 = 285.6
  // pixels. If nothing down to 9 fits, the result is 8, whether or not that fits.
  const long s0 = std::min(std::lround(0.54 * barPx), 256L);
  if (s0 < 9) return 8;
  const double q = std::max(std::max(areaPx, 24.0) - 2.0 * std::max(0.18 * barPx, 6.0), 24.0);
  for (long s = s0; s >= 9; --s) {
    const int size = static_cast<int>(s);
    if (0.82 * barPx >= std::max(font.GetCellHeight(size), 1) &&
        q >= static_cast<double>(length) * std::max(font.GetCellWidth(size), 1))
      return size;
  }
  return 8;
}

}  // namespace

// UpdateAutoClose must run before DrawFrame, which reads borderShown. The pan is added here once,
// so the helpers take the summed offset and must not add it again. The debug frame comes last to
// lie over the children.
void GLWindow::Draw(double offsetX, double offsetY) {
  if (!visible) return;
  UpdateAutoClose();
  const double ox = offsetX + (manager ? manager->View().panX : 0.0);
  const double oy = offsetY + (manager ? manager->View().panY : 0.0);
  DrawFrame(ox, oy);
  if (!iconified) DrawChildren(ox, oy);
  if (debugOverlay) DrawDebugFrame(ox, oy);
}

void GLWindow::DrawFrame(double ox, double oy) {
  Rend* rend = Renderer();
  if (!rend) return;
  const int w = ScreenWidth();
  const int h = ScreenHeight();
  const double border = GetBorderPx();
  const double ix = GetBorderInsetX();
  const double iy = GetBorderInsetY();
  const double t = GetTitleBarHeight();

  // Background, title bar and the footer's own box are clipped to the window rect widened by the
  // border inset. For an iconified window the clip ends one border width below the title strip.
  rend->SetStencilTest(true);
  if (iconified) {
    rend->SetStencilClip(F(x1 - ix + ox), F(y1 + iy + oy), F(x2 + ix + ox), F(y1 - t - 2.0 * border / h + oy));
    if (t != 0.0 && x1 != x2) Fill(rend, x1 + ox, y1 + oy, x2 + ox, y1 - t + oy, backgroundColor.get());
  } else {
    rend->SetStencilClip(F(x1 - ix + ox), F(y1 + iy + oy), F(x2 + ix + ox), F(y2 - iy + oy));
    if (x1 != x2 && y1 != y2) Fill(rend, x1 + ox, y1 + oy, x2 + ox, y2 + oy, backgroundColor.get());
  }

  if (titleBar) {
    const double left = x1 + ix + ox, top = y1 - iy + oy, right = x2 - ix + ox, bottom = y1 - iy - t + oy;
    if (top != bottom && left != right) Fill(rend, left, top, right, bottom, titleBarColor.get());
    double mx1, my1, mx2, my2, cx1, cy1, cx2, cy2, wx1, wy1, wx2, wy2;
    const bool hasMax = GetChromeButtonRect(ChromeMaximize, mx1, my1, mx2, my2);
    const bool hasClose = GetChromeButtonRect(ChromeClose, cx1, cy1, cx2, cy2);
    const bool hasWindowed = GetChromeButtonRect(ChromeWindowed, wx1, wy1, wx2, wy2);
    if (rend->Font && !name.empty()) {
      // The screen height spans 2 NDC units, hence the halving: a bar of 0.0675 on an 800-pixel
      // screen is 27 pixels.
      const double barPx = h * t / 2.0;
      const double xl = x1 + ix;
      // The caption may reach up to the maximize button, or to the right border inset when there
      // is none. Button rects carry no offset, so ox is added only when drawing.
      const double xr = hasMax ? mx1 : x2 - ix;
      const int size = CaptionSize(*rend->Font, barPx, (xr - xl) * w / 2.0, utf8::CharCount(name));
      rend->Font->DrawTextCentered(name.c_str(), F((xl + xr) / 2.0 + ox), F(y1 - iy - t / 2.0 + oy), 0.0f, size,
                                   captionColor.get());
    }
    glLineWidth(5.0f);
    if (hasClose && hasMax) {
      // Repaints the strip behind the buttons in the title bar colour. A caption too long even at
      // the smallest size would otherwise show through the glyphs, so this has to follow the
      // caption and precede them.
      const double sl = mx1 + ox, sr = cx2 + ox, st = y1 - iy + oy, sb = y1 - t - iy + oy;
      if (st != sb && sl != sr) Fill(rend, sl, st, sr, sb, titleBarColor.get());
    }
    struct Glyph {
      int button;
      bool has;
      double bx1, by1, bx2, by2;
    };
    const Glyph glyphs[3] = {{ChromeClose, hasClose, cx1, cy1, cx2, cy2},
                             {ChromeWindowed, hasWindowed, wx1, wy1, wx2, wy2},
                             {ChromeMaximize, hasMax, mx1, my1, mx2, my2}};
    for (const Glyph& g : glyphs) {
      if (!g.has) continue;
      // The hover flags belong to the manager's pointer state, which is shared by its windows.
      // Without the id test, the same button would light up in other windows too.
      const bool hot = manager && manager->Pointer().chromeHover[g.button] && manager->Pointer().currentWindowId == id;
      const GLColor* color = hot ? focusColor.get() : borderColor.get();
      // A 16% margin on each side leaves the glyph the middle 68% of the button.
      const double dx = 0.16 * (g.bx2 - g.bx1);
      const double dy = 0.16 * (g.by1 - g.by2);
      const double l = g.bx1 + dx + ox, tp = g.by1 - dy + oy, r = g.bx2 - dx + ox, b = g.by2 + dy + oy;
      if (g.button == ChromeClose) {
        Line(rend, l, tp, r, b, color, 5.0);
        Line(rend, r, tp, l, b, color, 5.0);
      } else if (g.button == ChromeWindowed) {
        DrawRectOutline(rend, w, h, l, tp, r, b, color, 5.0);
      } else {
        // An upward caret: y grows upwards, so the middle point at cy + len is the tip.
        const double cx = (l + r) / 2.0, cy = (tp + b) / 2.0, len = 0.24 * (tp - b);
        Line(rend, l, cy - len, cx, cy + len, color, 5.0);
        Line(rend, cx, cy + len, r, cy - len, color, 5.0);
      }
    }
  }
  // DrawFooter sets clips of its own and may leave the stencil test off, so it has to be the last
  // step that relies on the frame's clip.
  if (!iconified) DrawFooter(ox, oy);
  rend->SetStencilTest(false);

  if (borderShown) {
    // border / h is half the border width in NDC, so an iconified window's lower border line runs
    // half a border below its title strip. It is drawn after the stencil test goes off, so the
    // clip does not cut it.
    const double b = iconified ? y1 - t - border / h : y2;
    DrawRectOutline(rend, w, h, x1 + ox, y1 + oy, x2 + ox, b + oy, focused ? focusColor.get() : borderColor.get(),
                    border);
  }
}

void GLWindow::DrawFooter(double x, double y) {
  Rend* rend = Renderer();
  double fx1, ft, fx2, fb;
  if (!rend || !GetFooterRect(fx1, ft, fx2, fb)) return;
  fx1 += x;
  ft += y;
  fx2 += x;
  fb += y;
  const int w = ScreenWidth();
  const int h = ScreenHeight();
  if (ft != fb && fx1 != fx2) Fill(rend, fx1, ft, fx2, fb, footerColor.get());
  DrawRectOutline(rend, w, h, fx1, ft, fx2, fb, focused ? focusColor.get() : footerOutlineColor.get(),
                  GetFooterOutlinePx());
  if (!rend->Font) return;
  TTF& font = *rend->Font;
  // Without a fixed size the text takes 60% of the footer's pixel height: a height of 0.055 on an
  // 800-pixel screen is 22 pixels, giving 13.
  const int s = footerTextSize >= 1 ? footerTextSize : static_cast<int>(std::floor(h * std::fabs(ft - fb) / 2.0 * 0.6));
  const int size = UIScale::ScalePx(s, 8, 256);
  const double p = GetFooterPaddingPx() / w;
  const double lh = 2.0 / h * std::max(font.GetCellHeight(size), 1) * 1.15;
  const GLColor* color = footerTextColor.get();

  // Clips each region separately, so long text cannot spill into the rest of the footer. It
  // switches the stencil test off when done, so each call sets its own clip again.
  auto drawLines = [&](const std::string& text, double left, double right, int align) {
    if (text.empty()) return;
    rend->SetStencilTest(true);
    rend->SetStencilClip(F(left), F(ft), F(right), F(fb));
    const std::vector<std::string> lines = SplitTextLines(text);
    const double n = static_cast<double>(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      // Centres the block of lines on the footer's middle, first line on top: three lines sit at
      // +lh, 0 and -lh, two at +lh/2 and -lh/2.
      const float ly = F((ft + fb) / 2.0 + ((n - 1.0) / 2.0 - static_cast<double>(i)) * lh);
      if (align == 2)
        font.DrawTextRight(lines[i].c_str(), F(right - p), ly, 0.0f, size, color);
      else if (align == 1)
        font.DrawTextCentered(lines[i].c_str(), F((left + right) / 2.0), ly, 0.0f, size, color);
      else
        font.DrawText(lines[i].c_str(), F(left), ly, 0.0f, size, color);
    }
    rend->SetStencilTest(false);
  };

  // One entry is enough to take this path, even a hidden one. The plain title below is drawn only
  // when the map is empty, as after SetTitle with a multi-line text and no other segments.
  if (!titleSegments.empty()) {
    std::vector<const TitleSegment*> lists[3];
    for (const auto& [key, segment] : titleSegments) {
      if (!segment.shown || segment.text.empty()) continue;
      // Alignments other than 1 and 2 fall to the left region.
      lists[segment.alignment == 1 ? 1 : segment.alignment == 2 ? 2 : 0].push_back(&segment);
    }
    for (auto& list : lists)
      std::stable_sort(list.begin(), list.end(), [](const TitleSegment* a, const TitleSegment* b) {
        // Keys are unique in the map, so equal priorities still give one fixed order from frame to
        // frame.
        return a->priority != b->priority ? a->priority < b->priority : a->key < b->key;
      });
    const double cw = 2.0 / w * std::max(font.GetCellWidth(size), 1);
    const double l = fx1 + p, r = fx2 - p;
    const double room = std::max(r - l, 0.0);
    // With a room of 1.0 the left region covers 0 to 0.38, the centre 0.24 to 0.76 and the right
    // 0.62 to 1. The centre overlaps each side by 0.14, and the right region is drawn last.
    const double j = 0.38 * room, k = 0.24 * room;
    drawLines(FormatFooterSegments(lists[0], cw, j - p), l, l + j, 0);
    drawLines(FormatFooterSegments(lists[1], cw, (r - k) - (l + k) - 2 * p), l + k, r - k, 1);
    drawLines(FormatFooterSegments(lists[2], cw, j - p), r - j, r, 2);
    return;
  }
  if (title.empty()) return;
  rend->SetStencilTest(true);
  rend->SetStencilClip(F(fx1), F(ft), F(fx2), F(fb));
  const double tx = fx1 + p, yc = (ft + fb) / 2.0;
  // A title ending in exactly "REC" gets that suffix drawn as a separate, blinking mark after the
  // prefix.
  if (title.size() >= 3 && title.compare(title.size() - 3, 3, "REC") == 0) {
    const std::string prefix = title.substr(0, title.size() - 3);
    if (!prefix.empty()) font.DrawText(prefix.c_str(), F(tx), F(yc), 0.0f, size, color);
    static const GLColor kRecOn(1.0f, 0.14f, 0.14f, 1.0f);
    static const GLColor kRecOff(0.02f, 0.02f, 0.02f, 1.0f);
    // The mark is red for 24 frames and near black for the next 24. The redraw request keeps
    // frames coming, since the blink advances only with the frame counter.
    const bool off = (rend->frameCounter / 24) % 2 != 0;
    rend->RedrawInMs(0);
    // TextWidth is turned from pixels into NDC, so the mark starts where the prefix ends.
    const double markX = tx + 2.0 * font.TextWidth(prefix, size) / w;
    font.DrawText("REC", F(markX), F(yc), 0.0f, size, off ? &kRecOff : &kRecOn);
  } else {
    const std::vector<std::string> lines = SplitTextLines(title);
    const double n = static_cast<double>(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
      font.DrawText(lines[i].c_str(), F(tx), F(yc + ((n - 1.0) / 2.0 - static_cast<double>(i)) * lh), 0.0f, size,
                    color);
  }
  rend->SetStencilTest(false);
}

// Works in two passes so that a top layer, such as one reaching beyond the window, lies over every
// sibling's normal drawing. Both passes follow ascending child id and skip hidden children and
// those with an empty rect.
void GLWindow::DrawChildren(double x, double y) {
  Rend* rend = Renderer();
  if (!rend) return;
  for (auto& [childId, child] : children) {
    if (!child || !child->visible) continue;
    // Set again for each child, because the test is switched off after the previous one.
    rend->SetStencilTest(true);
    rend->SetStencilClip(F(x1 + x), F(y1 + y), F(x2 + x), F(y2 + y));
    double cx1, cy1, cx2, cy2;
    GetChildRect(child.get(), cx1, cy1, cx2, cy2);
    if (cx1 < cx2 && cy1 > cy2) {
      child->Draw(cx1, cy1, cx2, cy2, x, y);
      // The window's debug flag is lent to the child for this one call and then taken back. Left
      // set, it would outlive the window's flag and be written by the child's SaveState.
      const bool forced = debugOverlay && !child->debugOverlay;
      if (forced) child->debugOverlay = true;
      child->DrawDebugOverlay(cx1, cy1, cx2, cy2, x, y);
      if (forced) child->debugOverlay = false;
    }
    rend->SetStencilTest(false);
  }
  for (auto& [childId, child] : children) {
    if (!child || !child->visible) continue;
    double cx1, cy1, cx2, cy2;
    GetChildRect(child.get(), cx1, cy1, cx2, cy2);
    if (cx1 < cx2 && cy1 > cy2) child->DrawTopLayer(cx1, cy1, cx2, cy2, x, y);
  }
}

void GLWindow::DrawDebugFrame(double ox, double oy) {
  Rend* rend = Renderer();
  if (!rend) return;
  const int w = ScreenWidth();
  const int h = ScreenHeight();
  // The destructor turns depth testing back on at every exit, including the early return below.
  // With false, blending is left as it is.
  OverlayGLState state(false);
  // Yellow for focused and hovered, green for focused only, cyan for hovered only, magenta for
  // neither.
  GLColor color = focused && hovered ? GLColor(1.0f, 0.9f, 0.2f, 1.0f)
                  : focused          ? GLColor(0.2f, 1.0f, 0.35f, 1.0f)
                  : hovered          ? GLColor(0.2f, 1.0f, 1.0f, 1.0f)
                                     : GLColor(1.0f, 0.1f, 1.0f, 1.0f);
  const double b = iconified ? y1 - GetTitleBarHeight() - GetBorderPx() / h : y2;
  // 5.0 / w is 2.5 pixels, which moves the outline inside the window's edges. A window too small
  // for that gets no debug frame.
  const double left = x1 + ox + 5.0 / w, right = x2 + ox - 5.0 / w;
  const double top = y1 + oy - 5.0 / h, bottom = b + oy + 5.0 / h;
  if (!(right > left && top > bottom)) return;
  DrawRectOutline(rend, w, h, left, top, right, bottom, &color, 4.0);
  // A thin, nearly white second outline, another 1.5 pixels further in.
  const double il = left + 3.0 / w, ir = right - 3.0 / w, it = top - 3.0 / h, ib = bottom + 3.0 / h;
  static const GLColor kInner(1.0f, 1.0f, 1.0f, 0.95f);
  if (ir > il && it > ib) DrawRectOutline(rend, w, h, il, it, ir, ib, &kInner, 1.6);
  if (rend->Font) {
    static const GLColor kWhite(1.0f, 1.0f, 1.0f, 1.0f);
    const std::string text = "DBG W" + std::to_string(id);
    rend->Font->DrawText(text.c_str(), F(left + 5.0 / w), F(top - 12.5 / h), 0.0f, Rend::TextSizeSmall, &kWhite);
  }
}
