#pragma once
// The loading screen: a dark background, a spinning progress ring, a progress
// bar, the framework's name, the status text and the percentage.

#include <vector>

class Core;
class GLColor;

// Sizes of the loading screen for a window of width x height pixels (each at
// least 1), in NDC unless the name says pixels.
struct LoadingLayout {
  double ringRadiusPx = 0.0;
  double ringRadius = 0.0;
  double barWidthPx = 0.0;
  double barHeightPx = 0.0;
  double barLeft = 0.0;
  double barRight = 0.0;
  double barTop = -0.36;
  double barBottom = 0.0;
  int titleSize = 0;
  int textSize = 0;
};
LoadingLayout ComputeLoadingLayout(int width, int height);

// Drains the SDL events (a quit ends the frame undrawn), sets the window
// title, draws one loading frame and presents it (tests may leave it in the
// back buffer to read it).
void DrawLoadingScreen(Core& core, bool present = true);

// One triangle list each, in one FillTriangles call inside a pass.
void DrawLoadingDisc(double cx, double cy, double radius, const GLColor* colour, int segments);
void DrawLoadingArc(double cx, double cy, double innerRadius, double outerRadius, double startAngle, double sweep,
                    const GLColor* colour, int segmentsPerTurn);
