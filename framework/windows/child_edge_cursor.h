#pragma once
// The cursor kind for ChildEdge bits (gl_window.h): move, a corner, an edge,
// else the arrow. Shared by the window's and the panel's transform drags.

int ChildEdgeCursor(int edges);
