#pragma once
// A gallery widget drawn with the GL's fixed-function pipeline (the debug
// drawing's scene, the text pad, the curve). Draw fills the background as any
// widget does; then, when the widget is shown with an area and there is a
// renderer, Scene gives this frame's drawing, which the renderer runs in its
// place in the frame with both matrices saved and reset to identity around
// it. Each frame is a new picture (the draw's key is the frame number).

#include <functional>

#include "framework/windows/gl_child_window.h"

class Rend;

class FixedFunctionWidget : public GLChildWindow {
 public:
  using GLChildWindow::GLChildWindow;

  void Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) final;

 protected:
  // The widget's rect moved by the drawing offset (NDC) and the window's size in pixels.
  struct Area {
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    double width = 1.0, height = 1.0;
  };
  // This frame's drawing; an empty function draws nothing.
  virtual std::function<void()> Scene(Rend& rend, const Area& area) = 0;
  Rend* Renderer() const;
};
