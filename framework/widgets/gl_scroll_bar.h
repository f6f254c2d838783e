#pragma once
// Scroll bars: one scroll position in 0..1 with a draggable thumb. They
// scroll nothing themselves: an owner writes position, pageStep and
// thumbFraction, calls ClampValues, and reads position back (or, for the
// horizontal bar, listens). GLScrollBarBase holds what both share.

#include <functional>
#include <memory>
#include <vector>

#include "framework/render/gl_color.h"
#include "framework/windows/gl_child_window.h"

class Ostrel;

class GLScrollBarBase : public GLChildWindow {
 public:
  GLScrollBarBase() = default;
  explicit GLScrollBarBase(int childId) : GLChildWindow(childId) {}

  // The five colours, then ClampValues.
  bool Init() override;
  void Deinit() override;
  void Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) override;
  void Render(double offsetX, double offsetY) override;

  // position: finite and not negative, else 0, capped at 1; pageStep 0..1;
  // thumbFraction 0.02..1 (a value that is not a number takes the lower limit).
  void ClampValues();
  // From the stored rect: left, top, right, bottom.
  virtual void GetTrackRect(double& tx1, double& ty1, double& tx2, double& ty2) const = 0;
  virtual void GetThumbRect(double& tx1, double& ty1, double& tx2, double& ty2) const = 0;

  std::unique_ptr<GLColor> trackColor;
  std::unique_ptr<GLColor> thumbColor;
  std::unique_ptr<GLColor> thumbHoverColor;
  std::unique_ptr<GLColor> borderColor;
  std::unique_ptr<GLColor> focusBorderColor;
  double position = 0.0;
  double pageStep = 0.1;
  double thumbFraction = 0.2;
  double borderWidth = 5.0;  // pixels
  bool dragging = false;
  bool thumbHovered = false;
  bool pressed = false;
  double grabOffset = 0.0;

 protected:
  // The horizontal bar outlines its thumb.
  virtual void DrawThumbOutline(double, double, double, double) {}
  // The stored rect (left, top, right, bottom) inset by ix / W and iy / H
  // on each side (half the values in pixels).
  void InsetRect(double ix, double iy, double& tx1, double& ty1, double& tx2, double& ty2) const;
  // The thumb's span along a track of `length` from `start` (NDC), on a
  // screen of `screenPx` pixels along it.
  void ThumbAlong(double start, double length, double screenPx, double& from, double& to) const;
  // What one pointer pass reads: the manager, the pointer and its left
  // button's edges, the thumb and the bar on screen (left, top, right,
  // bottom, with the parent's move offset), the vertical offset.
  struct PointerPass {
    Ostrel* manager = nullptr;
    double x = 0.0, y = 0.0, dy = 0.0;
    bool held = false, pressEdge = false, releaseEdge = false, inside = false;
    double thumb[4] = {};
    double screen[4] = {};
  };
  // Clamps, reads the pass, sets thumbHovered, and on a press over the bar
  // takes the pointer and the focus; false without a pointer.
  bool BeginPointerPass(PointerPass& p);
  // pressed while the button is held over the bar or dragging; all off once it is up.
  void EndPointerPass(const PointerPass& p);
  // One wheel step (button 3 up, 4 down) over the bar; true when one came.
  bool WheelOver(bool inside, int& direction) const;
};

class GLScrollBarV : public GLScrollBarBase {
 public:
  GLScrollBarV() = default;
  explicit GLScrollBarV(int childId) : GLScrollBarBase(childId) {}

  void GetTrackRect(double& tx1, double& ty1, double& tx2, double& ty2) const override;
  // position 0 puts the thumb at the bottom, 1 at the top.
  void GetThumbRect(double& tx1, double& ty1, double& tx2, double& ty2) const override;
  // Press on the thumb drags it; on the track pages toward the pointer;
  // the wheel steps a page (up raises the position).
  void MouseProcessing() override;
};

class GLScrollBarH : public GLScrollBarBase {
 public:
  using Listener = std::function<void(double)>;

  GLScrollBarH() = default;
  explicit GLScrollBarH(int childId) : GLScrollBarBase(childId) {}

  void GetTrackRect(double& tx1, double& ty1, double& tx2, double& ty2) const override;
  // position 0 puts the thumb at the left, 1 at the right.
  void GetThumbRect(double& tx1, double& ty1, double& tx2, double& ty2) const override;
  // Press on the thumb drags it; on the track the thumb jumps under the
  // pointer and drags from there; the wheel steps a page (up to the left).
  // onChange hears of every pass that moved the position.
  void MouseProcessing() override;

  std::vector<Listener> onChange;
  std::vector<Listener> onDragStart;
  std::vector<Listener> onDragEnd;

 protected:
  void DrawThumbOutline(double l, double t, double r, double b) override;
};
