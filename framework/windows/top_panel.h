#pragma once
// The top panel's geometry (metrics, layout, start-menu items) and the drawing
// helpers of its meters and clock. Lengths are window pixels with the origin
// at the bottom-left corner, y up.

#include <ctime>
#include <string>
#include <vector>

#include "framework/render/gl_color.h"

class Rend;
class TTF;

// Whether the panel is there and takes input, its rows and its start menu.
struct TopPanelState {
  bool shown = true;
  bool inputOn = true;
  int rows = 3;  // 1..6
  bool startMenuOpen = false;
};

struct PanelRect {
  double x1 = 0.0;
  double y1 = 0.0;
  double x2 = 0.0;
  double y2 = 0.0;

  // Between both x values and both y values, edges included.
  bool Contains(double x, double y) const;
  // An area that was never placed.
  bool IsZero() const { return x1 == 0.0 && y1 == 0.0 && x2 == 0.0 && y2 == 0.0; }
  double Width() const { return x2 - x1; }
  double Height() const { return y2 - y1; }
};

// The fixed sizes of the panel and the text sizes that follow the UI base scale.
struct TopPanelMetrics {
  // Width, height, row count and panel height of the current screen; `font`
  // may be null (text widths are then estimated).
  static TopPanelMetrics Compute(int width, int height, int rowCount, double panelHeight, TTF* font);

  // Width of n characters at a size, and a text's height.
  double TextWidth(size_t chars, int size) const;
  double TextHeight(int size) const;
  // The widths the memory and frame-rate areas need.
  double MemMeterWidth() const;
  double FpsMeterWidth() const;

  double screenWidth = 1.0;
  double screenHeight = 1.0;
  double outerMargin = 4.0;
  double edge = 7.0;
  double rowGap = 6.0;
  double itemGap = 6.0;
  double rowHeight = 28.0;
  double panelHeight = 0.0;
  double startButtonWidth = 94.0;
  double taskButtonMinWidth = 100.0;
  double taskButtonMaxWidth = 320.0;
  double menuOffset = 8.0;
  double menuInset = 10.0;
  double cpuBarWidth = 8.0;
  double cpuBarGap = 2.0;
  double areaInset = 6.0;
  double clockWidth = 250.0;
  double clockMargin = 10.0;
  int rows = 1;
  int smallTextSize = 19;
  int menuTextSize = 19;
  int timeTextSize = 27;
  int dateTextSize = 20;
  TTF* font = nullptr;
};

struct TopPanelButton {
  PanelRect rect;
  std::string label;
  int windowId = 0;
};

struct PanelMenuItem {
  std::string id;
  std::string label;
  bool separator = false;
};

struct PanelMenuEntry {
  PanelRect rect;
  PanelMenuItem item;
};

struct TopPanelLayout {
  PanelRect panel;
  PanelRect startButton;
  PanelRect memoryArea;
  PanelRect fpsArea;
  PanelRect cpuArea;
  PanelRect clockArea;
  std::vector<TopPanelButton> firstRowButtons;
  std::vector<TopPanelButton> moreRowButtons;
  PanelRect menu;
  std::vector<PanelMenuEntry> menuEntries;
};

// The largest size from max(largest, smallest) down to smallest at which the
// text fits the rect less the insets.
int FitTextSize(const std::string& text, const PanelRect& rect, int largest, int smallest, double insetX, double insetY,
                const TopPanelMetrics& metrics);

// "9:05:03 PM" and "14/12/2026" of the local time now, or of a given time.
std::string FormatClockTime();
std::string FormatClockDate();
std::string FormatClockTime(const std::tm& local);
std::string FormatClockDate(const std::tm& local);

// The leading run of digits and colons, and every later character but spaces.
void SplitClockText(const std::string& text, std::string& figure, std::string& suffix);
// The segments of a digit, bit 0 top .. bit 6 middle; 0 for any other character.
unsigned SevenSegmentBits(char c);

// Drawing in panel pixels; each primitive in its own renderer pass.
class PanelPainter {
 public:
  PanelPainter(Rend* rend, const TopPanelMetrics& metrics) : rend_(rend), metrics_(metrics) {}

  void Fill(const PanelRect& r, const GLColor& color) const;
  // A closed outline through the corners moved half a pixel inwards.
  void Outline(const PanelRect& r, const GLColor& color) const;
  void Line(double x1, double y1, double x2, double y2, const GLColor& color) const;
  // Centred in the rect (shifted by dx, dy) and left-aligned at x.
  void TextCentred(const std::string& text, const PanelRect& r, int size, const GLColor& color, double dx = 0,
                   double dy = 0) const;
  void TextLeft(const std::string& text, double x, const PanelRect& r, int size, const GLColor& color) const;
  void FillPixelDisc(double cx, double cy, double r, const GLColor& color) const;
  void FillPixelPie(double cx, double cy, double r, double start, double sweep, const GLColor& color) const;
  void StrokePixelCircle(double cx, double cy, double r, const GLColor& color) const;
  void DrawSevenSegmentClock(const std::string& text, const PanelRect& rect) const;
  void DrawSevenSegmentDigit(char c, const PanelRect& rect, double thickness, const GLColor& color) const;

  const TopPanelMetrics& Metrics() const { return metrics_; }

 private:
  float Nx(double x) const;
  float Ny(double y) const;

  Rend* rend_;
  const TopPanelMetrics& metrics_;
};
