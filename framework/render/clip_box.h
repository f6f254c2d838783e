#pragma once
// The clip rectangle carried out with the scissor box. A window has no
// stencil buffer: the pixels a clip lets through are those its rectangle's
// two triangles would have marked, and those form a box of whole pixels.
// Boxes are in window pixels: left, bottom, width, height.

// The pixels whose centres the rasteriser finds inside the rectangle (NDC,
// two opposite corners) on a `width` x `height` viewport at the origin: the
// window position in single precision as the viewport transform gives it,
// snapped to 1/256 pixel, a centre on a left or bottom edge inside and on a
// right or top edge outside. Empty (width or height 0) when a corner is not
// finite, as the rasteriser then draws nothing.
void ClipRectPixels(float x0, float y0, float x1, float y1, int width, int height, int box[4]);

// Cuts `box` to the pixels it shares with `other` (width or height 0 when none).
void IntersectPixelBox(int box[4], const int other[4]);

// What limits drawing at a point of a frame: the caller's own scissor, the
// last clip while the stencil test is on, and the box a partial frame is
// drawn in. Clips do not nest: each replaces the last.
class ClipState {
 public:
  // No scissor, no clip, the stencil test off; drawing kept to `only`
  // (null: nowhere kept).
  void Reset(const int* only);
  void SetStencilTest(bool on) { stencil_ = on; }
  void SetScissor(bool on, const int box[4]);
  // The clip's pixels (ClipRectPixels). A clip's mark could only be written
  // inside the scissor in force when it is set: it is cut to that.
  void SetClip(const int pixels[4]);
  // The box drawing is kept to now; false when nothing keeps it.
  bool Effective(int box[4]) const;
  // The GL scissor test and box as Effective says.
  void Apply() const;

 private:
  bool stencil_ = false;
  bool scissorOn_ = false;
  bool clipSet_ = false;
  bool onlyOn_ = false;
  int scissor_[4] = {0, 0, 0, 0};
  int clip_[4] = {0, 0, 0, 0};
  int only_[4] = {0, 0, 0, 0};
};
