#pragma once
// How the desktop is shown: the global pan (the UI zoom is UIScale's) and the
// layout-edit mode.

struct DesktopView {
  // Added to every window when drawn and subtracted from the pointer (NDC).
  double panX = 0.0;
  double panY = 0.0;
  // Layout-edit mode: widgets move and resize, the footer and status-bar
  // heights drag, resizable windows are hit on their resize band too.
  bool transformEdit = false;
};
