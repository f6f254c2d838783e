// The push button: colours, image, frame, bevel, caption and events.
#include "framework/widgets/gl_button.h"
#include "framework/core/utf8_text.h"

#include <SDL2/SDL_keycode.h>

#include <algorithm>
#include <cmath>

#include "framework/core/core.h"
#include "framework/core/text_lines.h"
#include "framework/render/image_decode.h"
#include "framework/render/rend.h"
#include "framework/render/texture.h"
#include "framework/render/theme.h"
#include "framework/render/ttf.h"
#include "framework/render/ui_scale.h"

using widgets::Invoke;
using widgets::MakeColor;

namespace {

// Paints a push button and turns mouse and key events into its callbacks. Render works out the
// rectangle and passes it through Draw to DrawButton, which lays fill, image, frame, bevel and
// caption over one another in that order. The event methods set pressed and hovered, and the next
// draw picks its colours from them. Positions span two units across the screen with y growing
// upwards, so pixel sizes are converted with 2 / W and 2 / H. The button owns its texture, from
// SetImage until ClearImage.
float F(double v) { return static_cast<float>(v); }

// Channels stop at 1, so 0.95 becomes 1.0, and alpha is kept.
GLColor Lightened(const GLColor& c) {
  return GLColor(std::min(c.r + 0.08f, 1.0f), std::min(c.g + 0.08f, 1.0f), std::min(c.b + 0.08f, 1.0f), c.a);
}

void Fill(Rend* rend, double l, double t, double r, double b, const GLColor* c) {
  if (c) rend->FillRect(F(l), F(t), F(r), F(b), c);
}

}  // namespace

GLButton::~GLButton() {
  // A texture still held (Deinit not run) belongs to a context that may be gone; only forget it.
  texture = 0;
}

bool GLButton::Init() {
  GLChildWindow::Init();
  borderColor = MakeColor(0.5f, 0.5f, 0.5f, 1.0f);
  hoverBorderColor = std::make_unique<GLColor>(Theme::FocusColor());
  pressedBorderColor = MakeColor(1.0f, 1.0f, 0.0f, 1.0f);
  textColor = MakeColor(0.0f, 0.0f, 0.0f, 1.0f);
  backgroundColor = MakeColor(0.6f, 0.3f, 0.0f, 1.0f);
  hoverBackgroundColor = MakeColor(0.68f, 0.38f, 0.02f, 1.0f);
  pressedBackgroundColor = MakeColor(0.8f, 0.8f, 0.0f, 1.0f);
  bevelLightColor = MakeColor(1.0f, 1.0f, 1.0f, 1.0f);
  bevelDarkColor = MakeColor(0.0f, 0.0f, 0.0f, 1.0f);
  // Overwrites the caption, as the lines above do the colours, so a caller must set its own after
  // Init.
  caption = "ButtonID = " + std::to_string(static_cast<long>(id));
  if (!imagePath.empty()) SetImage(std::string(imagePath));
  return true;
}

void GLButton::ClearImage() {
  // Needs the GL context that owns the texture to be current, which is why the destructor does not
  // come through here.
  if (texture != 0) glDeleteTextures(1, &texture);
  texture = 0;
  imageWidth = imageHeight = 0;
  imageLoaded = imageShown = false;
  imagePath.clear();
}

void GLButton::Deinit() {
  // The texture is released before the base class shuts down. With the colours reset as well,
  // DrawButton stops at its backgroundColor test if it is still called.
  ClearImage();
  GLChildWindow::Deinit();
  for (auto* c : {&borderColor, &hoverBorderColor, &pressedBorderColor, &textColor, &backgroundColor,
                  &hoverBackgroundColor, &pressedBackgroundColor, &bevelLightColor, &bevelDarkColor})
    c->reset();
}

bool GLButton::SetImage(const std::string& path) {
  const std::string requested = path;  // the argument may be imagePath itself
  if (requested.empty()) {
    ClearImage();
    return false;
  }
  // The old image goes before the new one is read, so a failed load leaves the button without
  // image or path and not with the previous picture.
  ClearImage();
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  std::string error;
  if (!LoadImageRGBA(requested, pixels, w, h, &error)) {
    CorePrint("<Error> GLButton::SetImage() - Could not load image '%s' (%s)\n", requested.c_str(), error.c_str());
    imageLoaded = imageShown = false;
    return false;
  }
  texture = CreateTextureRGBA(pixels.data(), w, h, linearFilter ? GL_LINEAR : GL_NEAREST);
  imageWidth = w;
  imageHeight = h;
  imagePath = requested;
  imageLoaded = imageShown = true;
  return true;
}

// Pressed wins over hovered, and hovered over focused. Focus lightens the fill just when
// useHoverColor is off. A missing pressed colour falls through to the next case.
GLColor GLButton::CurrentFill() const {
  if (!backgroundColor) return GLColor();
  if (pressed && pressedBackgroundColor) return *pressedBackgroundColor;
  if (hovered) return useHoverColor && hoverBackgroundColor ? *hoverBackgroundColor : Lightened(*backgroundColor);
  if (focused && !useHoverColor) return Lightened(*backgroundColor);
  return *backgroundColor;
}

ButtonCaptionLayout GLButton::LayoutCaption(double rx1, double ry1, double rx2, double ry2, int width, int height,
                                            const widgets::CellMetrics& cells) const {
  ButtonCaptionLayout out;
  const double W = std::max(width, 1), H = std::max(height, 1);
  // Half the screen height times the extent in units gives pixels: a button 0.2 units high on a
  // 600-pixel screen is 60 pixels high.
  const double h = height * std::fabs(ry1 - ry2) / 2;
  int s = 0;
  if (fontSize <= 0) {
    // Without a set font size, the size follows the button's height. At 60 pixels a caption of up
    // to ten bytes gets floor(33.6) = 33, a longer one 28 and a wrapped one 22.
    const double f = wordWrap ? 0.38 : (caption.size() <= 10 ? 0.56 : 0.48);
    s = static_cast<int>(std::floor(f * h));
  } else if (fitFontToHeight) {
    // The ratio is held between 0.5 and 4, so a font size of 12 can become anything from 6 to 48
    // before UI scaling.
    const double r = std::clamp(h / std::max(1.2 * Rend::TextSize, 1.0), 0.5, 4.0);
    s = static_cast<int>(std::lround(fontSize * r));
  } else {
    s = fontSize;
  }
  s = UIScale::ScalePx(s, 8, 256);
  // Dividing by W without the factor 2 makes the margin a total for both sides: a button 100
  // pixels wide with margin 3 leaves 97 for text.
  const double p = margin / W;
  const double aw = std::max(width * std::fabs((rx2 - p) - (rx1 + p)) / 2, 1.0);
  if (wordWrap) {
    int n = static_cast<int>(std::floor(aw / cells.Width(s)));
    // Fewer than five columns are treated as four, so a very narrow button never asks for a wrap
    // width of zero.
    if (n < 5) n = 4;
    out.lines = text_lines::WrapLines(caption, n);
  } else {
    out.lines = text_lines::SplitLines(caption);
  }
  // Without maxLines, as many lines are kept as fit at 1.15 cell heights each, but at least one:
  // 60 pixels and a cell height of 20 give floor(60 / 23) = 2. Further lines are dropped without a
  // mark.
  const int limit =
      maxLines > 0
          ? maxLines
          : std::max(static_cast<int>(std::floor(std::max(h, 1.0) / std::max(1.15 * cells.Height(s), 1.0))), 1);
  if (static_cast<int>(out.lines.size()) > limit) out.lines.resize(static_cast<size_t>(limit));
  size_t longest = 1;
  for (const std::string& line : out.lines) longest = std::max(longest, utf8::CharCount(line));
  const double count = static_cast<double>(out.lines.size());
  // Shrinks a pixel at a time until the longest line takes at most 92% of the width and the block
  // 90% of the height. The line breaks stay those of the starting size. At 8 the loop ends even if
  // the text is still too big, and the clip cuts it.
  while (s > 8) {
    const bool fits =
        static_cast<double>(longest) * cells.Width(s) <= 0.92 * aw && count * cells.Height(s) * 1.15 <= 0.9 * h;
    if (fits) break;
    s = s <= 9 ? 8 : s - 1;
  }
  out.size = s;
  out.step = 2.0 * cells.Height(s) * 1.15 / H;
  // The first line sits half the block above the centre, and DrawButton subtracts one step per
  // line: three lines start one step up and end one step down.
  out.firstY = (count - 1) / 2 * out.step + (ry1 + ry2) / 2;
  // Long captions go left whatever the alignment says, so that clipping costs their end and not
  // their beginning.
  out.leftAligned = textAlign == 1 || longest > 16;
  out.x = out.leftAligned ? std::min(rx1, rx2) + p : (rx1 + rx2) / 2;
  return out;
}

void GLButton::Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) {
  DrawButton(rx1, ry1, rx2, ry2, offsetX, offsetY, true);
}

void GLButton::DrawButton(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY,
                          bool withCaption) {
  if (!visible) return;
  // A button keeps the box it was drawn in, corners in order, offset included.
  const widgets::DrawArea area = widgets::AreaOf(*this, std::min(rx1, rx2), std::max(ry1, ry2), std::max(rx1, rx2),
                                                 std::min(ry1, ry2), offsetX, offsetY);
  x1 = area.left;
  y1 = area.top;
  x2 = area.right;
  y2 = area.bottom;
  Rend* rend = area.rend;
  // The box has been stored by this point, so it stays current even when nothing can be drawn.
  if (!rend || !backgroundColor) return;
  const double left = area.left, top = area.top, right = area.right, bottom = area.bottom;
  const GLColor fill = CurrentFill();
  Fill(rend, left, top, right, bottom, &fill);
  // Comes before the clip is set because DrawImage keeps within the rectangle by itself: it crops
  // through the texture coordinates or shrinks the quad.
  if (imageLoaded && imageShown && texture != 0) DrawImage(rx1 + offsetX, ry1 + offsetY, rx2 + offsetX, ry2 + offsetY);
  widgets::ClipTo(rend, left, top, right, bottom);
  // A null colour for the current state means no frame at all; the normal border colour does not
  // step in.
  const GLColor* frame = pressed ? pressedBorderColor.get() : hovered ? hoverBorderColor.get() : borderColor.get();
  if (frame) {
    const float w = F(borderWidth);
    rend->DrawLine(F(left), F(top), F(right), F(top), frame, w);
    rend->DrawLine(F(right), F(top), F(right), F(bottom), frame, w);
    rend->DrawLine(F(right), F(bottom), F(left), F(bottom), frame, w);
    rend->DrawLine(F(left), F(bottom), F(left), F(top), frame, w);
  }
  if (bevel) DrawBevel(left, top, right, bottom);
  TTF* font = rend->Font;
  if (withCaption && font && textColor) {
    const ButtonCaptionLayout layout =
        LayoutCaption(rx1, ry1, rx2, ry2, static_cast<int>(area.W), static_cast<int>(area.H), widgets::FontCells(font));
    for (size_t i = 0; i < layout.lines.size(); ++i) {
      const double y = layout.firstY - static_cast<double>(i) * layout.step + offsetY;
      const char* text = layout.lines[i].c_str();
      if (layout.leftAligned)
        font->DrawText(text, F(layout.x + offsetX), F(y), 0.0f, layout.size, textColor.get());
      else
        font->DrawTextCentered(text, F(layout.x + offsetX), F(y), 0.0f, layout.size, textColor.get());
    }
  }
  widgets::ClipOff(rend);
}

void GLButton::DrawImage(double rx1, double ry1, double rx2, double ry2) {
  Rend* rend = widgets::RendererOf(*this);
  if (!rend) return;
  const double a = imageHeight < 1 ? 1.0 : static_cast<double>(imageWidth) / imageHeight;
  const double rw = std::fabs(rx2 - rx1), rh = std::fabs(ry2 - ry1);
  const double r = std::max(rw, 1e-9) / std::max(rh, 1e-9);
  double qx1 = rx1, qy1 = ry1, qx2 = rx2, qy2 = ry2;
  double u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  // Fit 2 fills the rectangle and crops the image evenly on two sides. With a rectangle ratio r of
  // 1 and an image ratio a of 2, u runs from 0.25 to 0.75, the middle half.
  if (imageFit == 2) {
    if (r <= a) {
      u0 = (1 - r / a) / 2;
      u1 = 1 - u0;
    } else {
      v0 = (1 - a / r) / 2;
      v1 = 1 - v0;
    }
  } else if (imageFit == 1) {
    // Fit 1 shows the whole image, centred, with bars left free. With r = 1 and a = 2 the quad
    // keeps its width and takes half the height. Other fit values stretch the image over the
    // rectangle.
    const double cx = (rx1 + rx2) / 2, cy = (ry1 + ry2) / 2;
    if (r <= a) {
      const double hh = rw / a / 2;
      qy1 = cy + hh;
      qy2 = cy - hh;
    } else {
      const double hw = rh * a / 2;
      qx1 = cx - hw;
      qx2 = cx + hw;
    }
  }
  static const GLColor kWhite(1.0f, 1.0f, 1.0f, 1.0f);
  // The first texture row at the top edge.
  rend->DrawTexturedQuad(texture, F(std::min(qx1, qx2)), F(std::max(qy1, qy2)), F(std::max(qx1, qx2)),
                         F(std::min(qy1, qy2)), F(u0), F(v0), F(u1), F(v1), &kWhite, 0.0f, false);
}

void GLButton::DrawBevel(double left, double top, double right, double bottom) {
  Rend* rend = widgets::RendererOf(*this);
  if (!rend || !bevelLightColor || !bevelDarkColor) return;
  const double W = widgets::ScreenW(*this), H = widgets::ScreenH(*this);
  const double wpx = W * std::fabs(right - left) / 2, hpx = H * std::fabs(top - bottom) / 2;
  // When the shorter side is under 44 pixels, the bevel is at most 2 pixels thick and the inner
  // decoration of each style is left out.
  const bool small = std::min(wpx, hpx) < 44;
  const double m = std::max(small ? std::min(bevelWidth, 2.0) : bevelWidth, 1.0);
  const double k = std::max(bevelInset, 0.5);
  const double L = left + 2 * k / W, T = top - 2 * k / H, R = right - 2 * k / W, B = bottom + 2 * k / H;
  const double bw = 2 * m / W, bh = 2 * m / H;
  const GLColor* light = bevelLightColor.get();
  const GLColor* dark = bevelDarkColor.get();
  // The first colour goes to the top and left, the second to the bottom and right, so swapping
  // them turns a raised edge into a sunken one, as style 1 does. The second pair is painted later
  // and takes the corners where bands meet.
  auto bands = [&](const GLColor* c1, const GLColor* c2) {
    Fill(rend, L, T, R, T - bh, c1);
    Fill(rend, L, T, L + bw, B, c1);
    Fill(rend, L, B + bh, R, B, c2);
    Fill(rend, R - bw, T, R, B, c2);
  };
  // Here f is the distance from the bevel's outer edge, counted in band thicknesses.
  auto inner = [&](double f, const GLColor* c) {
    widgets::Outline(rend, L + f * bw, T - f * bh, R - f * bw, B + f * bh, c, std::max(0.65 * m, 1.0));
  };
  switch (bevelStyle) {
    case 1:
      bands(dark, light);
      if (!small) inner(2, light);
      break;
    case 2:
      bands(light, dark);
      if (!small) {
        const double mid = (T + B) / 2;
        // A strip two bands high below the middle. As y grows upwards, max keeps it from passing
        // the bottom edge.
        Fill(rend, L + bw, mid, R - bw, std::max(mid - 2 * bh, B), dark);
        inner(2.2, light);
      }
      break;
    case 3:
      bands(light, dark);
      if (!small) {
        // The corner triangles reach five bands at most, and less on small buttons: 22% of the
        // width and 36% of the height.
        const double D = std::min(0.22 * (R - L), 5 * bw), U = std::min(0.36 * (T - B), 5 * bh);
        const double l = L + bw, t = T - bh, r = R - bw, b = B + bh;
        rend->FillTriangles({{F(l), F(t)}, {F(l + D), F(t)}, {F(l), F(t - U)}}, light);
        rend->FillTriangles({{F(r), F(b)}, {F(r - D), F(b)}, {F(r), F(b + U)}}, dark);
      }
      break;
    case 4:
      bands(light, dark);
      if (!small) {
        inner(2, dark);
        inner(3.3, light);
      }
      break;
    default: bands(light, dark); break;
  }
}

void GLButton::Render(double offsetX, double offsetY) {
  double l, t, r, b;
  if (visible && widgets::RenderRect(*this, -1, l, t, r, b)) Draw(l, t, r, b, offsetX, offsetY);
}

void GLButton::EventMouseOver() {
  // The callback runs before the flag is set, so it still sees the button as not hovered.
  Invoke(onHover);
  hovered = true;
}

void GLButton::EventMouseOut() {
  CorePrint("GLButton::EventMouseOut(), ChildWindowID = %ld\n", static_cast<long>(id));
  Invoke(onLeave);
  // Leaving with the mouse button held also ends the pressed look, and onRelease is not called for
  // it.
  pressed = false;
  hovered = false;
}

void GLButton::EventMouseClick(int button, double x, double y) {
  CorePrint("GLButton::EventMouseClick(), ChildWindowID = %ld\n", static_cast<long>(id));
  GLChildWindow::EventMouseClick(button, x, y);
  if (button == 2) {
    Invoke(onRightClick);
  } else if (button == 0) {
    // The click fires when the button goes down, not when it comes up, and pressed is set once the
    // callbacks have returned.
    Invoke(onClick);
    pressed = true;
  }
}

void GLButton::EventMouseRelease(int button, double /*x*/, double /*y*/) {
  CorePrint("GLButton::EventMouseRelease(), ChildWindowID = %ld\n", static_cast<long>(id));
  if (button != 0) return;
  Invoke(onRelease);
  pressed = false;
}

void GLButton::EventMouseDoubleClick(int /*button*/) {
  CorePrint("GLButton::EventMouseDoubleClick(), ChildWindowID = %ld\n", static_cast<long>(id));
  Invoke(onDoubleClick);
}

namespace widgets {

bool IsActivationKey(int key, bool ctrl, bool alt) {
  return !ctrl && !alt && (key == SDLK_RETURN || key == SDLK_SPACE || key == SDLK_KP_ENTER);
}

}  // namespace widgets

bool GLButton::EventKeyPressed(int key, bool /*shift*/, bool ctrl, bool alt) {
  // Shift is ignored, so Shift+Enter activates the button too. A false result leaves the key for
  // others to handle.
  if (!active || !visible || !focused || !widgets::IsActivationKey(key, ctrl, alt)) return false;
  Invoke(onClick);
  // One key press counts as a full click and release, so pressed is never set and the button does
  // not flash.
  Invoke(onRelease);
  return true;
}
