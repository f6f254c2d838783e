#pragma once
// Static text: one or more lines inside the widget's rect, split at "\n" and
// optionally wrapped, over an optional fill and inside an optional outline.
// Takes no input and keeps no saved state. Owners and the theme write the
// public members after Init.

#include <memory>
#include <string>
#include <vector>

#include "framework/render/gl_color.h"
#include "framework/widgets/widget_support.h"
#include "framework/windows/gl_child_window.h"

// Where each line of a label goes: its text, anchor x (by `align`: 0 left
// edge, 1 centre, 2 right edge) and vertical centre, in NDC.
struct LabelLine {
  std::string text;
  double x = 0.0;
  double y = 0.0;
  int align = 0;
};
struct LabelLayout {
  int px = 0;  // font pixel size
  std::vector<LabelLine> lines;
};

class GLLabel : public GLChildWindow {
 public:
  GLLabel() = default;
  explicit GLLabel(int childId) : GLChildWindow(childId) {}
  ~GLLabel() override = default;

  // The three colours and the text "Label".
  bool Init() override;
  void Deinit() override;
  void Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) override;
  void Render(double offsetX, double offsetY) override;
  unsigned StateMask() const override { return 0; }
  void MouseProcessing() override {}

  // The lines and their places for a drawn box (NDC, top > bottom) on a
  // width x height window.
  LabelLayout Layout(double left, double top, double right, double bottom, int width, int height,
                     const widgets::CellMetrics& cells) const;

  std::string text;
  std::unique_ptr<GLColor> textColor;
  std::unique_ptr<GLColor> backgroundColor;
  std::unique_ptr<GLColor> borderColor;
  bool drawBackground = false;
  bool drawBorder = false;
  double borderWidth = 5.0;  // pixels
  double margin = 8.0;       // pixels
  int fontSize = 0;          // 0: from the height
  bool fitFontToHeight = true;
  bool wordWrap = false;
  int maxLines = 0;  // 0: as many as fit
  int hAlign = 0;    // 0 left, 1 centred, 2 right
  int vAlign = 0;    // 0 middle, 1 top, 2 bottom
};
